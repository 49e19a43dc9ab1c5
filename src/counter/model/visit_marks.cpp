#include "counter/model/visit_marks.h"

#include <algorithm>

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include "core/values.h"

namespace velmora::counter {

namespace {

using nlohmann::json;

constexpr qsizetype VISIT_KEY_HEX_DIGITS = 16;
constexpr char UNIT_SEPARATOR = '\x1f';

QString visit_name_form(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text).trimmed().toUpper() : QString();
}

bool has_key(const std::optional<VisitKey>& cle)
{
    return cle.has_value() && !cle->empty();
}

bool is_live(double set_at, double now)
{
    return core::elapsed_seconds(set_at, now) < PASSAGE_S;
}

} // namespace

PassageSalt draw_passage_salt(QRandomGenerator& source)
{
    PassageSalt salt{};
    for (auto& byte : salt) {
        byte = static_cast<std::uint8_t>(source.bounded(256u));
    }
    return salt;
}

std::optional<VisitKey> passage_key(const PassageSalt& salt, const std::optional<std::string>& nom,
                                    const std::optional<std::string>& prenom)
{
    const QString name = visit_name_form(nom);
    const QString first_name = visit_name_form(prenom);
    if (name.isEmpty() || first_name.isEmpty()) {
        return std::nullopt;
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(salt.data()), static_cast<qsizetype>(salt.size())));
    digest.addData(name.toUtf8());
    digest.addData(QByteArrayView(&UNIT_SEPARATOR, 1));
    digest.addData(first_name.toUtf8());
    return digest.result().toHex().left(VISIT_KEY_HEX_DIGITS).toStdString();
}

std::string elig_item_key(const json& e)
{
    std::string member = core::py_text_if_truthy(e, "member_id");
    if (member.empty()) {
        member = core::py_text_if_truthy(e, "member_label");
    }
    return core::py_text_if_truthy(e, "category") + "|" + member;
}

json bilan_passage_item()
{
    return json{{"category", BILAN_PASSAGE_CATEGORY}};
}

BubbleFingerprint bubble_fingerprint(const EligibilityItems& eligibilities)
{
    BubbleFingerprint fingerprint;
    fingerprint.reserve(eligibilities.size());
    for (const auto& e : eligibilities) {
        fingerprint.push_back(elig_item_key(e));
    }
    return fingerprint;
}

VisitMarks::VisitMarks(const core::Clock& clock, const PassageSalt& salt)
    : clock_(clock)
    , passage_salt_(salt)
{
}

std::optional<VisitKey> VisitMarks::passage_key(const std::optional<std::string>& nom,
                                                const std::optional<std::string>& prenom) const
{
    return counter::passage_key(passage_salt_, nom, prenom);
}

double VisitMarks::now_or_clock(std::optional<double> now) const
{
    return now ? *now : clock_.monotonic();
}

void VisitMarks::passage_purge(double now)
{
    for (auto visit = passage_.begin(); visit != passage_.end();) {
        auto& items = visit->second;
        for (auto item = items.begin(); item != items.end();) {
            std::erase_if(item->second, [now](const auto& kind) { return !is_live(kind.second, now); });
            item = item->second.empty() ? items.erase(item) : std::next(item);
        }
        visit = items.empty() ? passage_.erase(visit) : std::next(visit);
    }
}

void VisitMarks::passage_mark(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities,
                              std::string_view kind, std::optional<double> now)
{
    if (!has_key(cle) || eligibilities.empty()) {
        return;
    }
    const double at = now_or_clock(now);
    const auto fingerprint = bubble_fingerprint(eligibilities);
    const std::lock_guard lock(passage_lock_);
    passage_purge(at);
    auto& items = passage_[*cle];
    for (const auto& item_key : fingerprint) {
        items[item_key].insert_or_assign(std::string(kind), at);
    }
}

void VisitMarks::passage_unmark(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities,
                                std::string_view kind)
{
    if (!has_key(cle) || eligibilities.empty()) {
        return;
    }
    const auto fingerprint = bubble_fingerprint(eligibilities);
    const std::lock_guard lock(passage_lock_);
    const auto visit = passage_.find(*cle);
    if (visit == passage_.end()) {
        return;
    }
    for (const auto& item_key : fingerprint) {
        const auto item = visit->second.find(item_key);
        if (item != visit->second.end()) {
            const auto marked = item->second.find(kind);
            if (marked != item->second.end()) {
                item->second.erase(marked);
            }
        }
    }
}

std::set<std::string> VisitMarks::passage_kinds(const std::optional<VisitKey>& cle, const json& e,
                                                std::optional<double> now) const
{
    if (!has_key(cle)) {
        return {};
    }
    const double at = now_or_clock(now);
    const auto item_key = elig_item_key(e);
    std::set<std::string> kinds;
    const std::lock_guard lock(passage_lock_);
    const auto visit = passage_.find(*cle);
    if (visit == passage_.end()) {
        return kinds;
    }
    const auto item = visit->second.find(item_key);
    if (item == visit->second.end()) {
        return kinds;
    }
    for (const auto& [kind, set_at] : item->second) {
        if (is_live(set_at, at)) {
            kinds.insert(kind);
        }
    }
    return kinds;
}

EligibilityItems VisitMarks::passage_not_proposed(const std::optional<VisitKey>& cle,
                                                  const EligibilityItems& eligibilities,
                                                  std::optional<double> now) const
{
    const double at = now_or_clock(now);
    EligibilityItems kept;
    for (const auto& e : eligibilities) {
        if (!passage_kinds(cle, e, at).contains(PASSAGE_KIND_PROPOSED)) {
            kept.push_back(e);
        }
    }
    return kept;
}

EligibilityItems VisitMarks::passage_never_shown(const std::optional<VisitKey>& cle,
                                                 const EligibilityItems& eligibilities,
                                                 std::optional<double> now) const
{
    const double at = now_or_clock(now);
    EligibilityItems kept;
    for (const auto& e : eligibilities) {
        if (passage_kinds(cle, e, at).empty()) {
            kept.push_back(e);
        }
    }
    return kept;
}

void VisitMarks::set_current_passage(const std::optional<VisitKey>& cle)
{
    if (!has_key(cle)) {
        return;
    }
    const std::lock_guard lock(current_passage_mutex_);
    current_passage_ = cle;
}

std::optional<VisitKey> VisitMarks::current_passage() const
{
    const std::lock_guard lock(current_passage_mutex_);
    return current_passage_;
}

bool VisitMarks::bilan_qr_deja_propose() const
{
    const auto current = current_passage();
    if (!current) {
        return false;
    }
    return passage_kinds(current, bilan_passage_item()).contains(PASSAGE_KIND_PROPOSED);
}

void VisitMarks::note_window_passage(const json& ordonnance_id, const std::optional<VisitKey>& cle)
{
    if (!has_key(cle)) {
        return;
    }
    std::string id = core::py_text_if_truthy(ordonnance_id);
    const std::lock_guard lock(passage_lock_);
    const auto noted = std::ranges::find(window_passage_, id, &std::pair<std::string, VisitKey>::first);
    if (noted != window_passage_.end()) {
        noted->second = *cle;
        return;
    }
    window_passage_.emplace_back(std::move(id), *cle);
    while (window_passage_.size() > WINDOW_PASSAGE_MAX) {
        window_passage_.erase(window_passage_.begin());
    }
}

std::optional<VisitKey> VisitMarks::window_passage_key(const json& ordonnance_id) const
{
    const std::string id = core::py_text_if_truthy(ordonnance_id);
    const std::lock_guard lock(passage_lock_);
    const auto noted = std::ranges::find(window_passage_, id, &std::pair<std::string, VisitKey>::first);
    if (noted == window_passage_.end()) {
        return std::nullopt;
    }
    return noted->second;
}

void VisitMarks::push_bubble_passage(const std::optional<VisitKey>& cle, const EligibilityItems& eligibilities)
{
    auto fingerprint = bubble_fingerprint(eligibilities);
    const std::lock_guard lock(bubble_mutex_);
    if (bubble_passage_fifo_.size() >= BUBBLE_PASSAGE_FIFO_MAX) {
        bubble_passage_fifo_.pop_front();
    }
    bubble_passage_fifo_.emplace_back(cle, std::move(fingerprint));
}

std::optional<VisitKey> VisitMarks::pop_bubble_passage(const EligibilityItems& eligibilities)
{
    const auto shown = bubble_fingerprint(eligibilities);
    std::pair<std::optional<VisitKey>, BubbleFingerprint> oldest;
    {
        const std::lock_guard lock(bubble_mutex_);
        if (bubble_passage_fifo_.empty()) {
            return std::nullopt;
        }
        oldest = std::move(bubble_passage_fifo_.front());
        bubble_passage_fifo_.pop_front();
    }
    if (oldest.second != shown) {
        return std::nullopt;
    }
    return oldest.first;
}

std::optional<VisitKey> basket_passage_key(const VisitMarks& marks, const PatientStateHolder& patient_state,
                                           const LastEligibilities& recall)
{
    const auto state = patient_state.get_patient_state();
    if (!state.eligibilities.empty()) {
        return marks.passage_key(state.nom, state.prenom);
    }
    const auto entry = recall.fresh_entry();
    if (!entry) {
        return std::nullopt;
    }
    return marks.passage_key(entry->nom, entry->prenom);
}

} // namespace velmora::counter
