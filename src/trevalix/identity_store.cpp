#include "trevalix/identity_store.h"

#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

bool is_identity_space(UChar32 c)
{
    return u_isUWhiteSpace(c) || (c >= 0x1C && c <= 0x1F);
}

std::vector<std::string> split_blanks(std::string_view text)
{
    std::vector<std::string> words;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                                                     static_cast<int32_t>(text.size())));
    icu::UnicodeString word;
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        const UChar32 c = unicode.char32At(i);
        if (is_identity_space(c)) {
            if (!word.isEmpty()) {
                std::string utf8;
                words.push_back(word.toUTF8String(utf8));
                word.remove();
            }
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty()) {
        std::string utf8;
        words.push_back(word.toUTF8String(utf8));
    }
    return words;
}

std::string without_blanks(std::string_view text)
{
    std::string joined;
    for (const auto& word : split_blanks(text)) {
        joined += word;
    }
    return joined;
}

std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        text += (i == from ? "" : " ") + words[i];
    }
    return text;
}

} // namespace

std::string normalize_identity(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfkd->normalize(source, status) : source;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (u_getCombiningClass(c) != 0) {
            continue;
        }
        kept.append(c == '-' || c == '\'' ? UChar32{' '} : c);
    }
    kept.foldCase(U_FOLD_CASE_DEFAULT);
    std::string folded;
    kept.toUTF8String(folded);
    const std::vector<std::string> words = split_blanks(folded);
    return joined(words, 0, words.size());
}

std::optional<std::pair<std::string, std::string>> split_label(std::string_view label, std::string_view nom)
{
    const std::vector<std::string> tokens = split_blanks(label);
    const std::string target = without_blanks(normalize_identity(nom));
    if (tokens.empty() || target.empty()) {
        return std::nullopt;
    }
    std::string accumulated;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        accumulated += without_blanks(normalize_identity(tokens[k]));
        if (accumulated == target) {
            return std::pair{joined(tokens, 0, k + 1), joined(tokens, k + 1, tokens.size())};
        }
        if (!target.starts_with(accumulated)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

IdentityStore::IdentityStore(double ttl_s, std::shared_ptr<const core::Clock> clock)
    : ttl_s_(ttl_s)
    , clock_(clock ? std::move(clock) : std::make_shared<const core::SystemClock>())
{
}

bool IdentityStore::alive_locked() const
{
    if (!held_) {
        return false;
    }
    if (clock_->monotonic() - held_->record.seen_at > ttl_s_) {
        held_.reset();
        return false;
    }
    return true;
}

bool IdentityStore::note(const std::string& nom, const std::string& prenom, const std::optional<std::string>& label,
                         const std::optional<std::string>& dob)
{
    std::pair key{normalize_identity(nom), normalize_identity(prenom)};
    if (key.first.empty() && key.second.empty()) {
        return false;
    }
    const double now = clock_->monotonic();
    {
        const std::lock_guard lock(mutex_);
        if (alive_locked() && held_->key == key) {
            held_->record.seen_at = now;
            if (label && !label->empty() && !held_->record.label) {
                held_->record.label = label;
            }
            if (dob && !dob->empty() && !held_->record.dob) {
                held_->record.dob = dob;
            }
            return false;
        }
        held_ = Held{{nom, prenom, label && !label->empty() ? label : std::nullopt,
                      dob && !dob->empty() ? dob : std::nullopt, now},
                     std::move(key)};
    }
    // No "key : value" form: the log guard would read "patient : ..." as an identity pair and hide it.
    trevalix_log()->info("identité patient — nouveau patient (TTL {:.0f} s)", ttl_s_);
    return true;
}

void IdentityStore::touch(const std::string& nom, const std::string& prenom)
{
    const std::pair key{normalize_identity(nom), normalize_identity(prenom)};
    const std::lock_guard lock(mutex_);
    if (alive_locked() && held_->key == key) {
        held_->record.seen_at = clock_->monotonic();
    }
}

void IdentityStore::reset(const std::string& reason)
{
    bool held = false;
    {
        const std::lock_guard lock(mutex_);
        held = held_.has_value();
        held_.reset();
    }
    if (held) {
        trevalix_log()->info("identité patient purgée ({})", reason.empty() ? "sans motif" : reason);
    }
}

std::optional<IdentityRecord> IdentityStore::current() const
{
    const std::lock_guard lock(mutex_);
    if (!alive_locked()) {
        return std::nullopt;
    }
    return held_->record;
}

DisplayNames IdentityStore::display_names() const
{
    const auto record = current();
    if (!record) {
        return {};
    }
    const std::string label = record->label.value_or("");
    if (label.empty()) {
        return {record->nom, record->prenom};
    }
    const auto split = split_label(label, record->nom);
    if (!split) {
        return {record->nom, record->prenom};
    }
    return {split->first, split->second.empty() ? record->prenom : split->second};
}

} // namespace velmora::trevalix
