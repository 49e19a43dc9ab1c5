#include "core/latin1_text.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// The words of the character's Unicode name ("LATIN SMALL LETTER EZH WITH CURL"), each between blanks.
std::string unicode_name_of(UChar32 c)
{
    std::array<char, 128> name {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, name.data(), static_cast<int32_t>(name.size()), &status);
    return U_SUCCESS(status) ? " " + std::string(name.data(), static_cast<std::size_t>(length)) + " " : std::string();
}

// Whether the letter is a glottal stop, written as an apostrophe wherever ICU's collation sorts it (the inverted
// glottal stop with stroke sorts among the t's).
bool is_glottal_stop(const std::string& name)
{
    return name.find(" GLOTTAL STOP ") != std::string::npos;
}

// Whether the letter is a z or an ezh (z with a swash tail, visigothic z, reversed ezh, ezh with a curl...), the
// letters sorted after the alphabet that are written z.
bool is_z_or_ezh(const std::string& name)
{
    return name.find(" Z ") != std::string::npos || name.find(" EZH ") != std::string::npos;
}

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

// One of ICU's transliterations, made at its first use; an ICU without it leaves every text as it is.
class Transliteration {
public:
    explicit Transliteration(const char* id) : id_(id) { }

    // Transliterates `text` in place; false, the text untouched, when ICU has no such transliteration.
    bool apply(icu::UnicodeString& text)
    {
        if (!tried_) {
            tried_ = true;
            UErrorCode status = U_ZERO_ERROR;
            transliterator_.reset(icu::Transliterator::createInstance(id_, UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                transliterator_.reset();
            }
        }
        if (!transliterator_) {
            return false;
        }
        transliterator_->transliterate(text);
        return true;
    }

private:
    const char* id_;
    bool tried_ = false;
    std::unique_ptr<icu::Transliterator> transliterator_;
};

// ICU's transliterations into Latin that spell letters Any-Latin leaves in their script, by the script they read,
// tried in this order, the first that spells a letter in Latin giving it: letters of the Cyrillic alphabets of
// Azerbaijani (Ү, Ө, Һ, Ҹ, Ҝ), Old Bulgarian (Ѣ, Ѫ), Kazakh (Ұ, Ң), Turkmen and Uzbek (Ҳ); of Pashto and other
// Arabic alphabets; the Canadian syllabics; Ethiopic; old Hangul initials; Thaana (Maldivian). A letter of
// another script tries none of them.
struct OtherLatinTransliteration {
    UScriptCode script;
    const char* id;
};
constexpr std::array<OtherLatinTransliteration, 11> OTHER_LATIN_TRANSLITERATIONS = {{
    {USCRIPT_ARABIC, "Arabic-Latin/BGN"},
    {USCRIPT_ARABIC, "Pashto-Latin/BGN"},
    {USCRIPT_CYRILLIC, "Azerbaijani-Latin/BGN"},
    {USCRIPT_CYRILLIC, "Bulgarian-Latin/BGN"},
    {USCRIPT_CYRILLIC, "Kazakh-Latin/BGN"},
    {USCRIPT_CYRILLIC, "Turkmen-Latin/BGN"},
    {USCRIPT_CYRILLIC, "Uzbek-Latin/BGN"},
    {USCRIPT_CANADIAN_ABORIGINAL, "CanadianAboriginal-Latin"},
    {USCRIPT_ETHIOPIC, "Ethiopic-Latin/ES3842"},
    {USCRIPT_HANGUL, "Korean-Latin/BGN"},
    {USCRIPT_THAANA, "Maldivian-Latin/BGN"},
}};

QString qstring_of(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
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
        any_latin_.apply(text);
        return qstring_of(text);
    }

    // One letter Any-Latin left in its script, in the Latin letters of the first of OTHER_LATIN_TRANSLITERATIONS
    // that spells it wholly in Latin, still to be reduced; empty when none does. Worked out once per character.
    const QString& spelled_otherwise(UChar32 c)
    {
        const auto known = otherwise_.find(c);
        if (known != otherwise_.end()) {
            return known->second;
        }
        QString found;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        for (std::size_t i = 0; i < OTHER_LATIN_TRANSLITERATIONS.size() && U_SUCCESS(status); ++i) {
            if (OTHER_LATIN_TRANSLITERATIONS[i].script != script) {
                continue;
            }
            icu::UnicodeString text(c);
            if (others_[i].apply(text) && wholly_latin(text)) {
                found = qstring_of(text);
                break;
            }
        }
        return otherwise_.emplace(c, std::move(found)).first->second;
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
            out = collation_spelling(c);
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

    // Whether the text has something and nothing of another script: a letter spelled.
    static bool wholly_latin(const icu::UnicodeString& text)
    {
        if (text.isEmpty()) {
            return false;
        }
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            if (is_of_another_script(text.char32At(i))) {
                return false;
            }
        }
        return true;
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
        latin_ascii_.apply(text);
        return text;
    }

    // The letter ICU's root collation sorts `c` with or after at the primary strength (the letter itself is always a
    // variant of it: Ɔ and ɔ sort after o, ə after e, ʃ after s), in `c`'s case; 'a' for a letter before them all.
    // A letter sorted after the alphabet has no ASCII letter of its own: a z or an ezh (by its Unicode name) is
    // written z; the others (glottal stops, saltillos, ains and clicks, the turned delta, and the rare wynn, tone
    // letters and medieval abbreviations) an apostrophe, the mark nearest to a glottal stop, which tells a letter
    // stood there without adding one the name does not have. A glottal stop is an apostrophe wherever it sorts.
    QString collation_spelling(UChar32 c)
    {
        if (!root_collator_) {
            UErrorCode status = U_ZERO_ERROR;
            root_collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status) || !root_collator_) {
                root_collator_.reset();
                return {};
            }
            root_collator_->setStrength(icu::Collator::PRIMARY);
        }
        const icu::UnicodeString letter(c);
        const auto sorted_before = [&](UChar32 first, const icu::UnicodeString& second) {
            UErrorCode status = U_ZERO_ERROR;
            const UCollationResult order = root_collator_->compare(icu::UnicodeString(first), second, status);
            return U_SUCCESS(status) && order == UCOL_LESS;
        };
        const std::string name = unicode_name_of(c);
        if (is_glottal_stop(name) || (sorted_before('z', letter) && !is_z_or_ezh(name))) {
            return QStringLiteral("'");
        }
        // The last of a..z not sorted after the letter, by halves: the alphabet is in its collation order.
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
        const bool capital = u_isupper(c) || u_istitle(c);
        return QString(QChar(static_cast<char16_t>(capital ? low - 'a' + 'A' : low)));
    }

    static std::vector<Transliteration> other_transliterations()
    {
        std::vector<Transliteration> made;
        for (const OtherLatinTransliteration& other : OTHER_LATIN_TRANSLITERATIONS) {
            made.emplace_back(other.id);
        }
        return made;
    }

    std::unordered_map<UChar32, QString> spelled_;
    std::unordered_map<UChar32, QString> otherwise_;
    Transliteration latin_ascii_ {"Latin-ASCII"};
    Transliteration any_latin_ {"Any-Latin"};
    std::vector<Transliteration> others_ = other_transliterations();
    std::unique_ptr<icu::Collator> root_collator_;
};

// The longest run of another script romanized at once: longer than any word of a name, and short enough that
// ICU's cost, which grows faster than the run, stays small.
constexpr std::size_t MAX_RUN = 64;

// Appends one character of a Latin spelling in its Latin-1 form: as it is within Latin-1, a letter or a digit as
// Latin1Speller spells it; anything else (a mark, a sign beyond Latin-1) is dropped.
void append_latin(UChar32 c, Latin1Speller& speller, QString& out)
{
    if (c <= LATIN1_LAST) {
        out.append(QChar(static_cast<char16_t>(c)));
    } else if (is_letter_or_number(c) && !is_of_another_script(c)) {
        out.append(speller.spelled(c));
    }
}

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
            // A letter Any-Latin left in its own script is spelled by another of ICU's transliterations, or dropped.
            for (const char32_t c : speller->romanized(run).toStdU32String()) {
                const auto latin = static_cast<UChar32>(c);
                if (!is_of_another_script(latin)) {
                    append_latin(latin, *speller, out);
                    continue;
                }
                for (const char32_t part : speller->spelled_otherwise(latin).toStdU32String()) {
                    append_latin(static_cast<UChar32>(part), *speller, out);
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
