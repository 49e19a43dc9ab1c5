#pragma once

// The local verdict on a scanned box, without any network call: the CIP7 of a medicine code, an analysed
// prescription held in memory with the codes it accepts (`ActiveOrdo`, live 20 minutes), and the verdict of a box
// against the live prescriptions of the sale: "ok", "aucune_ordo" or "a_verifier". Codes compare as exact text.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::trevalix {

inline constexpr double ORDO_TTL_S = 1200.0;

inline constexpr const char* VERDICT_OK = "ok";
inline constexpr const char* VERDICT_NO_ORDO = "aucune_ordo";
inline constexpr const char* VERDICT_TO_CHECK = "a_verifier";

// Characters 5 to 11 of a 13-digit code, a 7-digit code itself, nothing for anything else.
std::optional<std::string> cip7_of(std::string_view code);

// The text form of a code the server sent: a text as it is, a whole number by its decimal digits; nothing for
// null, an empty text, 0 or another type.
std::optional<std::string> code_text(const nlohmann::json& value);

// One analysed prescription of the sale. Read-only once built, shared between threads without a lock.
class ActiveOrdo {
public:
    // Throws std::invalid_argument when `produits` is not a list of records or an `acceptance` is neither absent,
    // null nor a list of records.
    ActiveOrdo(nlohmann::json payload, std::shared_ptr<const core::Clock> clock);

    const nlohmann::json& payload() const { return payload_; }
    const std::string& client_id() const { return client_id_; }
    const nlohmann::json& produits() const { return produits_; }
    double since() const { return since_; }
    const std::set<std::string>& accept_cip7() const { return accept_cip7_; }
    const std::set<std::string>& accept_cip13() const { return accept_cip13_; }

    // More than ORDO_TTL_S since its creation, read afresh at each call.
    bool expired() const;
    bool accepts(std::string_view code) const;

private:
    nlohmann::json payload_;
    std::shared_ptr<const core::Clock> clock_;
    std::string client_id_;
    nlohmann::json produits_;
    double since_;
    std::set<std::string> accept_cip7_;
    std::set<std::string> accept_cip13_;
};

using ActiveOrdos = std::vector<std::shared_ptr<const ActiveOrdo>>;

std::string classify_local(std::string_view code, const std::shared_ptr<const ActiveOrdo>& ordo);
std::string classify_local_multi(std::string_view code, const ActiveOrdos& ordos);

} // namespace velmora::trevalix
