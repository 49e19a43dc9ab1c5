#include "trevalix/sale_window.h"

#include <algorithm>
#include <set>

#include "core/unicode_text.h"
#include "core/values.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

SaleWindow::SaleWindow(SaleWindowOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , close_after_f7_s_(options.close_after_f7_s)
    , max_idle_s_(options.max_idle_s)
{
}

double SaleWindow::now() const
{
    return clock_->monotonic();
}

void SaleWindow::expire()
{
    if (!open_) {
        return;
    }
    const double at = now();
    if (f7_at_ && at - *f7_at_ > close_after_f7_s_) {
        close();
        trevalix_log()->info("vente fermée (F7 + {:.0f} s)", close_after_f7_s_);
    } else if (at - last_activity_ > max_idle_s_) {
        close();
        trevalix_log()->info("vente fermée (inactivité)");
    }
}

void SaleWindow::fresh()
{
    settle_captures();
    open_ = true;
    codes_.clear();
    results_.clear();
    f7_at_.reset();
    last_activity_ = now();
}

void SaleWindow::close()
{
    settle_captures();
    open_ = false;
    codes_.clear();
    results_.clear();
    f7_at_.reset();
    capture_at_.reset();
}

void SaleWindow::settle_captures()
{
    if (!open_ || en_attente_.empty()) {
        return;
    }
    const double at = now();
    std::vector<std::string> basket;
    for (const auto& code : codes_) {
        basket.push_back(code.cip);
    }
    if (!basket.empty()) {
        for (const auto& [client_id, captured_at] : en_attente_) {
            std::erase_if(orphelins_, [&](const auto& entry) { return entry.first == client_id; });
            orphelins_.emplace_back(client_id, Orphan{basket, at});
        }
        trevalix_log()->info("vente close avant son résultat : panier de {} boîte(s) gardé", basket.size());
    }
    en_attente_.clear();
    purge_orphans(at);
}

void SaleWindow::purge_orphans(double at)
{
    std::erase_if(orphelins_, [&](const auto& entry) { return at - entry.second.kept_at > ORPHELIN_TTL_S; });
    while (orphelins_.size() > MAX_ORPHELINS) {
        const auto oldest = std::min_element(orphelins_.begin(), orphelins_.end(), [](const auto& a, const auto& b) {
            return a.second.kept_at < b.second.kept_at;
        });
        orphelins_.erase(oldest);
    }
}

void SaleWindow::on_scan(const std::string& cip, const std::string& nom)
{
    const std::string code = core::python_trimmed_utf8(cip);
    if (code.empty()) {
        return;
    }
    const std::lock_guard lock(mutex_);
    expire();
    if (!open_) {
        fresh();
    }
    const auto held = std::find_if(codes_.begin(), codes_.end(), [&](const SaleCode& c) { return c.cip == code; });
    if (held != codes_.end()) {
        if (!nom.empty() && held->nom.empty()) {
            held->nom = nom;
        }
    } else {
        codes_.push_back({code, nom, now()});
    }
    last_activity_ = now();
}

void SaleWindow::set_result(SharedResult payload)
{
    const std::lock_guard lock(mutex_);
    expire();
    if (!open_) {
        fresh();
    }
    const std::string cid = core::py_text_if_truthy(*payload, "client_id");
    std::vector<SharedResult> others;
    for (const auto& held : results_) {
        if (core::py_text_if_truthy(*held, "client_id") != cid) {
            others.push_back(held);
        }
    }
    const std::size_t keep = std::min(others.size(), MAX_RESULTS - 1);
    results_.assign(others.end() - static_cast<std::ptrdiff_t>(keep), others.end());
    results_.push_back(std::move(payload));
    capture_at_.reset();
    std::erase_if(en_attente_, [&](const auto& entry) { return entry.first == cid; });
    last_activity_ = now();
}

void SaleWindow::on_capture(const std::optional<std::string>& client_id)
{
    const std::lock_guard lock(mutex_);
    const double at = now();
    capture_at_ = at;
    if (client_id && !client_id->empty()) {
        std::erase_if(en_attente_, [&](const auto& entry) { return entry.first == *client_id; });
        en_attente_.emplace_back(*client_id, at);
    }
}

std::optional<std::vector<std::string>> SaleWindow::panier_orphelin(const std::string& client_id)
{
    const std::lock_guard lock(mutex_);
    expire();
    purge_orphans(now());
    const auto it = std::find_if(orphelins_.begin(), orphelins_.end(),
                                 [&](const auto& entry) { return entry.first == client_id; });
    if (it == orphelins_.end()) {
        return std::nullopt;
    }
    std::vector<std::string> codes = std::move(it->second.codes);
    orphelins_.erase(it);
    return codes;
}

bool SaleWindow::lecture_en_cours() const
{
    const std::lock_guard lock(mutex_);
    return capture_at_ && now() - *capture_at_ < LECTURE_MAX_S;
}

SharedResult SaleWindow::result()
{
    const std::lock_guard lock(mutex_);
    expire();
    return open_ && !results_.empty() ? results_.back() : nullptr;
}

std::vector<SharedResult> SaleWindow::results()
{
    const std::lock_guard lock(mutex_);
    expire();
    return open_ ? results_ : std::vector<SharedResult>{};
}

nlohmann::json SaleWindow::produits()
{
    nlohmann::json products = nlohmann::json::array();
    std::set<std::string> seen;
    for (const auto& result : results()) {
        const auto& list = core::member_or_null(*result, "produits");
        if (!list.is_array()) {
            continue;
        }
        for (const auto& product : list) {
            std::string key = core::py_text_if_truthy(product, "cip13");
            if (key.empty()) {
                key = core::py_text_if_truthy(product, "label");
            }
            if (!key.empty() && !seen.insert(key).second) {
                continue;
            }
            products.push_back(product);
        }
    }
    return products;
}

std::vector<SaleCode> SaleWindow::codes()
{
    const std::lock_guard lock(mutex_);
    expire();
    return open_ ? codes_ : std::vector<SaleCode>{};
}

bool SaleWindow::is_open()
{
    const std::lock_guard lock(mutex_);
    expire();
    return open_;
}

void SaleWindow::on_identity(bool changed)
{
    const std::lock_guard lock(mutex_);
    if (changed) {
        fresh();
        trevalix_log()->info("vente ouverte (nouveau patient)");
        return;
    }
    expire();
    if (open_) {
        last_activity_ = now();
    }
}

void SaleWindow::on_identity_reset(const std::string& reason)
{
    bool was_open = false;
    {
        const std::lock_guard lock(mutex_);
        was_open = open_;
        close();
    }
    if (was_open) {
        trevalix_log()->info("vente fermée ({})", reason.empty() ? "identité perdue" : reason);
    }
}

void SaleWindow::on_f7()
{
    const std::lock_guard lock(mutex_);
    expire();
    if (open_ && !f7_at_) {
        f7_at_ = now();
    }
}

void SaleWindow::reset()
{
    const std::lock_guard lock(mutex_);
    close();
}

} // namespace velmora::trevalix
