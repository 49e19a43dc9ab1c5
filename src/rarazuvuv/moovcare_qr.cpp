#include "rarazuvuv/moovcare_qr.h"

#include <array>
#include <exception>
#include <typeinfo>

#include <QString>

#include "core/clock.h"
#include "core/exception_barrier.h"
#include "core/qr_matrix.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"

namespace velmora::rarazuvuv {

using nlohmann::json;

namespace {

// Fields of a history line that the QR-only card carries over, in this order.
constexpr std::array<const char*, 9> CARD_FIELDS = {"member_id", "member_label", "age", "rationale", "priority",
    "refusal_block_days", "last_dispensation", "is_self", "is_seed"};

constexpr int EXPECTED_STATUS = 200;
constexpr std::string_view ANSWER_SUCCESS = "success";
constexpr std::string_view QR_CIP13_PREFIX = "340";
constexpr qsizetype CIP13_LENGTH = 13;
constexpr qsizetype CIP7_START = 5;
constexpr qsizetype CIP7_LENGTH = 7;

const json& field(const json& e, const char* name)
{
    static const json absent;
    if (!e.is_object()) {
        return absent;
    }
    const auto it = e.find(name);
    return it == e.end() ? absent : *it;
}

bool is_other_member(const json& e)
{
    const json& is_self = field(e, "is_self");
    return is_self.is_boolean() && !is_self.get<bool>();
}

// The CIP7 of a 13-character code beginning with "340", counted in characters.
std::optional<std::string> cip7_key(const std::string& code)
{
    const QString text = QString::fromStdString(code);
    const std::u32string points = text.toStdU32String();
    if (points.size() != static_cast<std::size_t>(CIP13_LENGTH) || !text.startsWith(core::qstring(QR_CIP13_PREFIX))) {
        return std::nullopt;
    }
    return QString::fromStdU32String(points.substr(CIP7_START, CIP7_LENGTH)).toStdString();
}

class ReservationRelease {
public:
    ReservationRelease(std::mutex& lock, bool& en_cours)
        : lock_(lock)
        , en_cours_(en_cours)
    {
    }
    ~ReservationRelease()
    {
        const std::lock_guard guard(lock_);
        en_cours_ = false;
    }
    ReservationRelease(const ReservationRelease&) = delete;
    ReservationRelease& operator=(const ReservationRelease&) = delete;

private:
    std::mutex& lock_;
    bool& en_cours_;
};

} // namespace

json stat()
{
    return json{{"category", STAT_CATEGORY}, {"label", STAT_LABEL}};
}

nlohmann::ordered_json to_json(const MoovCareSettings& settings)
{
    if (settings.empty()) {
        return nlohmann::ordered_json::object();
    }
    return nlohmann::ordered_json{{"url", settings.url}, {"title", settings.title}, {"subtitle", settings.subtitle},
        {"entretien", settings.entretien}, {"codes_v", settings.codes_v}};
}

namespace {

std::string served_link(const json& bloc)
{
    return bloc.is_object() ? core::qt_trimmed_utf8(core::py_text_if_truthy(field(bloc, "url"))) : std::string();
}

} // namespace

std::optional<std::size_t> lien_trop_long(const json& bloc)
{
    const std::string url = served_link(bloc);
    return core::fits_qr_symbol(url) ? std::nullopt : std::optional<std::size_t>(url.size());
}

MoovCareSettings reglages(const json& bloc)
{
    std::string url = served_link(bloc);
    if (!url.starts_with(LINK_PREFIX) || !core::fits_qr_symbol(url)) {
        return {};
    }
    const json& entretien = field(bloc, "entretien");
    return MoovCareSettings{
        .url = std::move(url),
        .title = core::py_text_if_truthy(field(bloc, "title")),
        .subtitle = core::py_text_if_truthy(field(bloc, "subtitle")),
        .entretien = entretien.is_null() || core::switch_value(entretien),
        .codes_v = core::py_text_if_truthy(field(bloc, "codes_v")),
    };
}

bool est_anticancer(const json& e)
{
    if (!e.is_object()) {
        return false;
    }
    return QString::fromStdString(core::py_text_if_truthy(field(e, "category")))
        .toUpper()
        .startsWith(core::qstring(ANTICANCER_CATEGORY_PREFIX));
}

bool est_qr_seul(const json& e)
{
    const json& category = field(e, "category");
    return category.is_string() && category.get_ref<const std::string&>() == STAT_CATEGORY;
}

bool est_moovcare(const MoovCareSettings& regl, const json& e)
{
    if (regl.empty() || !e.is_object() || is_other_member(e)) {
        return false;
    }
    return est_anticancer(e) || est_qr_seul(e);
}

SplitLines separer_qr_seul(const MoovCareSettings& regl, const std::vector<json>& eligibilities, bool elig_poste)
{
    if (regl.empty() || (elig_poste && regl.entretien)) {
        return SplitLines{.kept = eligibilities, .qr_only = {}};
    }
    SplitLines split;
    for (const json& e : eligibilities) {
        (est_anticancer(e) ? split.qr_only : split.kept).push_back(e);
    }
    return split;
}

std::vector<json> cartes_qr_seul(const std::vector<json>& lignes)
{
    std::vector<const json*> kept;
    for (const json& e : lignes) {
        if (e.is_object() && !is_other_member(e)) {
            kept.push_back(&e);
        }
    }
    if (kept.empty()) {
        return {};
    }
    const json* chosen = kept.front();
    for (const json* e : kept) {
        if (core::py_text_if_truthy(field(*e, "member_id")).find(HOUSEHOLD_MEMBER_MARK) == std::string::npos) {
            chosen = e;
            break;
        }
    }
    json card = stat();
    for (const char* name : CARD_FIELDS) {
        const json& value = field(*chosen, name);
        if (!value.is_null()) {
            card[name] = value;
        }
    }
    return {std::move(card)};
}

bool historique_anticancer(const std::vector<json>& lignes)
{
    for (const json& e : lignes) {
        if (est_anticancer(e) && !is_other_member(e)) {
            return true;
        }
    }
    return false;
}

json carte_scan(const Champs& champs)
{
    json card = stat();
    card["rationale"] = RATIONALE_SCAN;
    card["priority"] = 1;
    for (const auto& [name, value] : champs) {
        if (!value.is_null()) {
            card[name] = value;
        }
    }
    return card;
}

// ---- Codes ------------------------------------------------------------------------------------------------

Codes::Codes()
    : index_(std::make_shared<const Index>())
{
}

void Codes::maj(const json& version, const json& codes)
{
    auto index = std::make_shared<Index>();
    if (codes.is_array()) {
        for (const json& entry : codes) {
            std::string code = core::qt_trimmed_utf8(core::py_text_if_truthy(entry));
            if (code.empty()) {
                continue;
            }
            if (auto cip7 = cip7_key(code)) {
                index->insert(std::move(*cip7));
            }
            index->insert(std::move(code));
        }
    }
    std::string version_text = core::py_text_if_truthy(version);
    const std::lock_guard guard(lock_);
    index_.store(std::move(index));
    version_ = std::move(version_text);
}

bool Codes::contient(std::string_view code) const
{
    const std::string key = core::qt_trimmed_utf8(code);
    if (key.empty()) {
        return false;
    }
    return index_.load()->contains(key);
}

std::size_t Codes::size() const
{
    return index_.load()->size();
}

std::string Codes::version() const
{
    const std::lock_guard guard(lock_);
    return version_;
}

bool Codes::a_tirer(std::string_view version)
{
    const std::lock_guard guard(lock_);
    if (version.empty() || version == version_ || en_cours_) {
        return false;
    }
    en_cours_ = true;
    return true;
}

bool Codes::tirer(const HttpGet& http_get, const std::string& base_url, const std::string& num_pharma,
                  const std::shared_ptr<spdlog::logger>& log)
{
    const ReservationRelease release(lock_, en_cours_);
    const auto unreachable = [&log](std::string_view kind) {
        if (log) {
            log->info("[MOOVCARE] codes injoignables : {}", kind);
        }
        return false;
    };
    try {
        std::string url = base_url;
        while (url.ends_with('/')) {
            url.pop_back();
        }
        url += CODES_URL;
        const core::HttpResponse response
            = http_get(url, QueryParams{{"num_pharma", num_pharma}, {"version", version()}}, CODES_TIMEOUTS);
        if (response.error != core::HttpErrorKind::None) {
            return unreachable(core::to_string(response.error));
        }
        if (response.status != EXPECTED_STATUS) {
            if (log) {
                log->info("[MOOVCARE] codes : HTTP {}", response.status);
            }
            return false;
        }
        const std::optional<json> answer = response.json();
        if (!answer) {
            return unreachable("invalid_json");
        }
        if (!answer->is_object()) {
            return unreachable("not_a_map");
        }
        const json& status = field(*answer, "status");
        if (!(status.is_string() && status.get_ref<const std::string&>() == ANSWER_SUCCESS)) {
            return true;
        }
        const json& codes = field(*answer, "codes");
        if (!codes.is_null() && !codes.is_array()) {
            // A list that cannot be read is not a new list: keep the one in service and its version, so that
            // the next settings poll asks again.
            return unreachable("codes_not_a_list");
        }
        maj(field(*answer, "version"), codes);
        if (log) {
            log->info("[MOOVCARE] {} codes anticancéreux (version {})", codes.is_array() ? codes.size() : 0,
                      core::capped_for_log(version()));
        }
        return true;
    } catch (const std::exception& error) {
        return unreachable(core::demangled_type_name(&typeid(error)));
    } catch (...) {
        return unreachable("unknown");
    }
}

// ---- Declencheur ------------------------------------------------------------------------------------------

Declencheur::Declencheur(double ttl, Horloge horloge)
    : ttl_(ttl)
    , horloge_(horloge ? std::move(horloge) : Horloge([] { return core::SystemClock{}.monotonic(); }))
{
}

void Declencheur::oublier()
{
    const std::lock_guard guard(lock_);
    carte_.reset();
    vu_ts_.reset();
    livree_.reset();
}

std::optional<json> Declencheur::armer(const std::optional<json>& carte)
{
    const std::lock_guard guard(lock_);
    const double now = horloge_();
    if (!carte) {
        carte_.reset();
        return std::nullopt;
    }
    if (livree_) {
        return livree_;
    }
    if (vu_ts_ && core::elapsed_seconds(*vu_ts_, now) <= ttl_) {
        carte_.reset();
        livree_ = carte;
        return carte;
    }
    carte_ = carte;
    arme_ts_ = now;
    return std::nullopt;
}

std::optional<json> Declencheur::scanner(bool anticancer)
{
    if (!anticancer) {
        return std::nullopt;
    }
    const std::lock_guard guard(lock_);
    const double now = horloge_();
    if (livree_) {
        return std::nullopt;
    }
    if (!carte_) {
        vu_ts_ = now;
        return std::nullopt;
    }
    if (core::elapsed_seconds(arme_ts_, now) > ttl_) {
        carte_.reset();
        vu_ts_ = now;
        return std::nullopt;
    }
    livree_ = std::move(carte_);
    carte_.reset();
    return livree_;
}

} // namespace velmora::rarazuvuv
