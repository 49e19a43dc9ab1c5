#include "core/latin1_text.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <QChar>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utypes.h>

#include "core/unicode_forms.h"
#include "core/unicode_text.h"

namespace velmora::core {

namespace {

constexpr UChar32 LATIN1_LAST = 0xFF;

bool is_mark(UChar32 c)
{
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// A letter (or a letter-like sign: a circled letter, a Roman numeral) or a digit: what a name may hold.
bool is_letter_or_number(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

bool is_latin_letter(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    return u_isalpha(c) && uscript_getScript(c, &status) == USCRIPT_LATIN && U_SUCCESS(status);
}

// A letter, a digit or a mark of a script other than Latin (Cyrillic, Greek, Arabic, Han...): spelled in Latin
// letters by ICU's transliteration of the whole run it stands in, since its spelling hangs on its neighbours.
bool is_of_another_script(UChar32 c)
{
    if (!is_letter_or_number(c) && !is_mark(c)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return U_SUCCESS(status) && script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED;
}

// ICU's tools for the letters beyond Latin-1, made when a text first needs them and kept for that text only, with
// the spellings already worked out for it.
class Latin1Speller {
public:
    // The Latin-1 spelling of one letter or digit beyond Latin-1; empty when it has none. Worked out once per
    // character of the text.
    const QString& spelled(UChar32 c)
    {
        const auto known = spelled_.find(c);
        if (known != spelled_.end()) {
            return known->second;
        }
        return spelled_.emplace(c, spelling_of(c)).first->second;
    }

    // A run of letters of other scripts in Latin letters (ICU's Any-Latin: Иван -> Ivan, Ελένη -> Elénē), still
    // to be reduced; the run as it is when ICU has no transliteration.
    QString romanized(const std::u32string& run)
    {
        icu::UnicodeString text;
        for (const char32_t c : run) {
            text.append(static_cast<UChar32>(c));
        }
        if (!any_latin_) {
            UErrorCode status = U_ZERO_ERROR;
            any_latin_.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                any_latin_.reset();
            }
        }
        if (any_latin_) {
            any_latin_->transliterate(text);
        }
        return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }

private:
    QString spelling_of(UChar32 c)
    {
        QString out;
        for (const char32_t code_point : compatibility_parts(c)) {
            const auto part = static_cast<UChar32>(code_point);
            if (is_mark(part)) {
                continue;
            }
            if (part <= LATIN1_LAST) {
                out.append(QChar(static_cast<char16_t>(part)));
            } else {
                append_latin1_of(transliterated(part), out);
            }
        }
        if (out.isEmpty() && is_latin_letter(c)) {
            if (const auto letter = collation_letter(c)) {
                out.append(QChar(static_cast<char16_t>(*letter)));
            }
        }
        return out;
    }

    // The character's compatibility decomposition (NFKD): a ligature as its letters, a fullwidth letter as the
    // letter, a letter with accents as its base letter followed by the accents.
    static std::u32string compatibility_parts(UChar32 c)
    {
        const char32_t code_point = static_cast<char32_t>(c);
        return normalized(QString::fromUcs4(&code_point, 1), QString::NormalizationForm_KD).toStdU32String();
    }

    static void append_latin1_of(const icu::UnicodeString& text, QString& out)
    {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            const UChar32 c = text.char32At(i);
            if (c <= LATIN1_LAST && !is_mark(c)) {
                out.append(QChar(static_cast<char16_t>(c)));
            }
        }
    }

    // ICU's Latin-ASCII transliteration of one character (Ł -> L, Ɛ -> E, ƒ -> f, Œ -> OE, ẞ -> SS, ʼ -> ').
    icu::UnicodeString transliterated(UChar32 c)
    {
        icu::UnicodeString text(c);
        if (!latin_ascii_) {
            UErrorCode status = U_ZERO_ERROR;
            latin_ascii_.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                latin_ascii_.reset();
            }
        }
        if (latin_ascii_) {
            latin_ascii_->transliterate(text);
        }
        return text;
    }

    // The ASCII letter that ICU's root collation sorts `c` with or after at the primary strength (the letter
    // itself is always a variant of it: Ɔ and ɔ sort after o, ə after e, ʃ after s), in `c`'s case; 'a' for a
    // letter before them all, 'z' for one after the alphabet (an ezh, a glottal stop, a click).
    std::optional<char> collation_letter(UChar32 c)
    {
        if (!root_collator_) {
            UErrorCode status = U_ZERO_ERROR;
            root_collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status) || !root_collator_) {
                root_collator_.reset();
                return std::nullopt;
            }
            root_collator_->setStrength(icu::Collator::PRIMARY);
        }
        // The last of a..z not sorted after the letter, by halves: the alphabet is in its collation order.
        const icu::UnicodeString letter(c);
        char low = 'a';
        char high = 'z';
        while (low < high) {
            const char middle = static_cast<char>(low + (high - low + 1) / 2);
            UErrorCode status = U_ZERO_ERROR;
            const UCollationResult order
                = root_collator_->compare(icu::UnicodeString(static_cast<UChar32>(middle)), letter, status);
            if (U_FAILURE(status) || order == UCOL_GREATER) {
                high = static_cast<char>(middle - 1);
            } else {
                low = middle;
            }
        }
        const char found = low;
        const bool capital = u_isupper(c) || u_istitle(c);
        return capital ? static_cast<char>(found - 'a' + 'A') : found;
    }

    std::unordered_map<UChar32, QString> spelled_;
    std::unique_ptr<icu::Transliterator> latin_ascii_;
    std::unique_ptr<icu::Transliterator> any_latin_;
    std::unique_ptr<icu::Collator> root_collator_;
};

// The longest run of another script romanized at once: longer than any word of a name, and short enough that
// ICU's cost, which grows faster than the run, stays small.
constexpr std::size_t MAX_RUN = 64;

// Appends the reduction of `composed` (a composed text) to `out`; a run of another script is romanized first, in
// pieces of at most MAX_RUN characters.
void append_reduced(const std::u32string& composed, std::optional<Latin1Speller>& speller, QString& out)
{
    std::u32string run;
    for (std::size_t i = 0; i <= composed.size(); ++i) {
        const auto code_point = i < composed.size() ? static_cast<UChar32>(composed[i]) : U_SENTINEL;
        const bool in_run = code_point > LATIN1_LAST && is_of_another_script(code_point);
        if (in_run && run.size() < MAX_RUN) {
            run.push_back(composed[i]);
            continue;
        }
        if (!run.empty()) {
            if (!speller) {
                speller.emplace();
            }
            // A letter ICU left in its own script is dropped.
            for (const char32_t c : speller->romanized(run).toStdU32String()) {
                const auto latin = static_cast<UChar32>(c);
                if (latin <= LATIN1_LAST) {
                    out.append(QChar(static_cast<char16_t>(latin)));
                } else if (is_letter_or_number(latin) && !is_of_another_script(latin)) {
                    out.append(speller->spelled(latin));
                }
            }
            run.clear();
        }
        if (in_run) {
            run.push_back(composed[i]);
            continue;
        }
        if (code_point == U_SENTINEL) {
            break;
        }
        if (code_point <= LATIN1_LAST) {
            out.append(QChar(static_cast<char16_t>(code_point)));
        } else if (is_letter_or_number(code_point)) {
            if (!speller) {
                speller.emplace();
            }
            out.append(speller->spelled(code_point));
        }
    }
}

} // namespace

QString latin1_reduced(const QString& text)
{
    QString out;
    out.reserve(text.size());
    std::optional<Latin1Speller> speller;
    append_reduced(normalized(text, QString::NormalizationForm_C).toStdU32String(), speller, out);
    return out;
}

std::string latin1_reduced_utf8(std::string_view utf8)
{
    return latin1_reduced(qstring(utf8)).toStdString();
}

std::string latin1_bytes(std::string_view utf8)
{
    return latin1_reduced(qstring(utf8)).toLatin1().toStdString();
}

} // namespace velmora::core
