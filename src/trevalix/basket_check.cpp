#include "trevalix/basket_check.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::trevalix {

namespace {

bool all_digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::string> cip7_of(std::string_view code)
{
    if (code.size() == 13 && all_digits(code)) {
        return std::string(code.substr(5, 7));
    }
    if (code.size() == 7 && all_digits(code)) {
        return std::string(code);
    }
    return std::nullopt;
}

std::optional<std::string> code_text(const nlohmann::json& value)
{
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    if (value.is_number_integer()) {
        return value == 0 ? std::nullopt : std::optional<std::string>(value.dump());
    }
    return std::nullopt;
}

ActiveOrdo::ActiveOrdo(nlohmann::json payload, std::shared_ptr<const core::Clock> clock)
    : payload_(std::move(payload))
    , clock_(std::move(clock))
    , since_(clock_->wall())
{
    if (payload_.is_object()) {
        if (const auto it = payload_.find("client_id"); it != payload_.end() && it->is_string()) {
            client_id_ = it->get<std::string>();
        }
        if (const auto it = payload_.find("produits"); it != payload_.end() && !it->is_null()) {
            produits_ = *it;
        }
    }
    if (produits_.is_null()) {
        produits_ = nlohmann::json::array();
    }
    if (!produits_.is_array()) {
        throw std::invalid_argument("produits n'est pas une liste");
    }
    for (const auto& produit : produits_) {
        if (!produit.is_object()) {
            throw std::invalid_argument("produit qui n'est pas un objet");
        }
        const auto acceptance = produit.find("acceptance");
        if (acceptance == produit.end() || acceptance->is_null()) {
            continue;
        }
        if (!acceptance->is_array()) {
            throw std::invalid_argument("acceptance n'est pas une liste");
        }
        for (const auto& entry : *acceptance) {
            if (!entry.is_object()) {
                throw std::invalid_argument("entrée d'acceptance qui n'est pas un objet");
            }
            if (const auto cip13 = entry.find("cip13"); cip13 != entry.end()) {
                if (auto text = code_text(*cip13)) {
                    accept_cip13_.insert(std::move(*text));
                }
            }
            if (const auto cip7 = entry.find("cip7"); cip7 != entry.end()) {
                if (auto text = code_text(*cip7)) {
                    accept_cip7_.insert(std::move(*text));
                }
            }
        }
    }
}

bool ActiveOrdo::expired() const
{
    return clock_->wall() - since_ > ORDO_TTL_S;
}

bool ActiveOrdo::accepts(std::string_view code) const
{
    if (accept_cip13_.contains(std::string(code))) {
        return true;
    }
    const auto cip7 = cip7_of(code);
    return cip7 && accept_cip7_.contains(*cip7);
}

std::string classify_local(std::string_view code, const std::shared_ptr<const ActiveOrdo>& ordo)
{
    if (!ordo || ordo->expired()) {
        return VERDICT_NO_ORDO;
    }
    return ordo->accepts(code) ? VERDICT_OK : VERDICT_TO_CHECK;
}

std::string classify_local_multi(std::string_view code, const ActiveOrdos& ordos)
{
    bool any_live = false;
    for (const auto& ordo : ordos) {
        if (!ordo || ordo->expired()) {
            continue;
        }
        any_live = true;
        if (ordo->accepts(code)) {
            return VERDICT_OK;
        }
    }
    return any_live ? VERDICT_TO_CHECK : VERDICT_NO_ORDO;
}

} // namespace velmora::trevalix
