#pragma once

// The sale being served at this counter as the prescription scan sees it: the boxes scanned, the analysed
// prescriptions that belong to it (at most 5), the captures whose analysis has not come back yet, and the baskets
// of sales that ended before such an analysis came back (kept 600 s, at most 10, handed out once). A sale opens
// at its first box, at a new patient or at an analysed prescription, and closes more than 60 s after its first
// delivery check, after more than 1800 s without activity, when the patient is gone, or on a reset. There is no
// timer: every operation first closes an expired sale. Memory only; no message carries a code, a name or an
// identity. One re-entrant lock guards everything; the monotonic clock is injected.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::trevalix {

inline constexpr double ORPHELIN_TTL_S = 600.0;
inline constexpr std::size_t MAX_ORPHELINS = 10;
inline constexpr std::size_t MAX_RESULTS = 5;
inline constexpr double LECTURE_MAX_S = 60.0;

struct SaleCode {
    std::string cip;
    std::string nom;
    double ts = 0.0;
    bool operator==(const SaleCode&) const = default;
};

using SharedResult = std::shared_ptr<const nlohmann::json>;

struct SaleWindowOptions {
    std::shared_ptr<const core::Clock> clock{};
    double close_after_f7_s = 60.0;
    double max_idle_s = 1800.0;
};

// The box line of the posology view for one scanned box.
nlohmann::ordered_json box_line(const SaleCode& code);

class SaleWindow {
public:
    explicit SaleWindow(SaleWindowOptions options = {});

    void on_scan(const std::string& cip, const std::string& nom = {});
    void set_result(SharedResult payload);
    void on_capture(const std::optional<std::string>& client_id = std::nullopt);
    std::optional<std::vector<std::string>> panier_orphelin(const std::string& client_id);
    bool lecture_en_cours() const;
    SharedResult result();
    std::vector<SharedResult> results();
    // The products of all prescriptions of the sale, without repeats by cip13, then by label.
    nlohmann::json produits();
    std::vector<SaleCode> codes();
    bool is_open();
    void on_identity(bool changed);
    void on_identity_reset(const std::string& reason = {});
    void on_f7();
    void reset();

    // The posology view: mode "vide", "panier" or "ordonnance", its lines, the boxes apart, whether a capture is
    // being read, and the prescriptions' patients. Throws std::invalid_argument on a product of the wrong shape.
    nlohmann::ordered_json vue();
    nlohmann::ordered_json lines();
    nlohmann::ordered_json boites_hors_ordonnance();

private:
    struct Orphan {
        std::vector<std::string> codes;
        double kept_at;
    };
    double now() const;
    void expire();
    void fresh();
    void close();
    void settle_captures();
    void purge_orphans(double at);

    const std::shared_ptr<const core::Clock> clock_;
    const double close_after_f7_s_;
    const double max_idle_s_;

    mutable std::recursive_mutex mutex_;
    bool open_ = false;
    std::vector<SaleCode> codes_;
    std::vector<SharedResult> results_;
    std::optional<double> f7_at_;
    double last_activity_ = 0.0;
    std::optional<double> capture_at_;
    std::vector<std::pair<std::string, double>> en_attente_;
    std::vector<std::pair<std::string, Orphan>> orphelins_;
};

} // namespace velmora::trevalix
