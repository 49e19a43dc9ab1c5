#include "identity/patient_ref.h"

#include <algorithm>
#include <iterator>

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include "identity/identity_normalise.h"

namespace velmora::identity {

namespace {

constexpr QLatin1StringView ACCOMP(":accomp:");

template <std::size_t N>
bool is_one_of(const QString& token, const std::array<std::string_view, N>& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&token](std::string_view word) { return token == QLatin1StringView(word); });
}

bool is_marker(const QString& token)
{
    return is_one_of(token, detail::LIENS);
}

std::vector<QString> without_markers(const std::vector<QString>& tokens)
{
    std::vector<QString> kept;
    std::copy_if(tokens.begin(), tokens.end(), std::back_inserter(kept),
                 [](const QString& token) { return !is_marker(token); });
    return kept;
}

QString genre_text(std::string_view genre)
{
    return QString::fromUtf8(genre.data(), static_cast<qsizetype>(genre.size()));
}

// "<P>:accomp:<identity text>|<D>" with D already in ISO form; nothing when either part is empty.
std::optional<QString> v1_text(const QString& num_pharma, const QString& nom, const QString& prenom,
                               const QString& iso_date)
{
    const QString identite = norm_ident(nom + u' ' + prenom);
    if (identite.isEmpty() || iso_date.isEmpty()) {
        return std::nullopt;
    }
    return num_pharma + ACCOMP + identite + u'|' + iso_date;
}

// Soundex code of a letter a-z; '\0' for a letter without code (vowels, "h", "w").
char soundex_code(QChar letter)
{
    switch (letter.unicode()) {
    case u'b': case u'f': case u'p': case u'v':
        return '1';
    case u'c': case u'g': case u'j': case u'k': case u'q': case u's': case u'x': case u'z':
        return '2';
    case u'd': case u't':
        return '3';
    case u'l':
        return '4';
    case u'm': case u'n':
        return '5';
    case u'r':
        return '6';
    default:
        return '\0';
    }
}

} // namespace

namespace detail {

std::vector<QString> _jetons(const QString& texte)
{
    std::vector<QString> raw;
    for (const QString& token : norm_ident(texte).split(u' ', Qt::SkipEmptyParts)) {
        if (!is_one_of(token, CIVILITES)) {
            raw.push_back(token);
        }
    }
    std::vector<QString> longer;
    std::copy_if(raw.begin(), raw.end(), std::back_inserter(longer),
                 [](const QString& token) { return token.size() > 1; });
    return longer.empty() ? raw : longer;
}

QString _ensemble(const std::vector<QString>& jetons)
{
    QStringList distinct(jetons.begin(), jetons.end());
    std::sort(distinct.begin(), distinct.end()); // tokens are ASCII: UTF-16 order is byte order
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return distinct.join(u' ');
}

QString _soundex(const QString& mot)
{
    QString word;
    for (const QChar c : norm_ident(mot)) {
        if (c >= u'a' && c <= u'z') {
            word.append(c);
        }
    }
    if (word.isEmpty()) {
        return {};
    }
    QString out(word[0]);
    char previous = soundex_code(word[0]);
    for (qsizetype i = 1; i < word.size(); ++i) {
        const QChar letter = word[i];
        const char code = soundex_code(letter);
        if (code != '\0' && code != previous) {
            out.append(QLatin1Char(code));
        }
        if (letter != u'h' && letter != u'w') {
            previous = code;
        }
    }
    return (out + QStringLiteral("000")).left(4);
}

QString _texte_hache(const QString& num_pharma, std::string_view genre, const QString& corps)
{
    return num_pharma + ACCOMP + genre_text(genre) + u':' + corps;
}

std::optional<QString> _texte_empreinte(const QString& num_pharma, const QString& nom, const QString& prenom,
                                        const QString& naissance)
{
    const Decomposition tokens = decomposer(nom, prenom);
    const QString date = norm_naissance(naissance);
    if (tokens.identite.empty() || date.isEmpty()) {
        return std::nullopt;
    }
    return _texte_hache(num_pharma, GENRE_V2, _ensemble(tokens.identite) + u'|' + date);
}

std::optional<QString> _texte_empreinte_v1(const QString& num_pharma, const QString& nom, const QString& prenom,
                                           const QString& naissance)
{
    return v1_text(num_pharma, nom, prenom, norm_naissance(naissance));
}

std::vector<AliasText> _textes_alias(const QString& num_pharma, const QString& nom, const QString& prenom,
                                     const QString& naissance, const QString& nir)
{
    std::vector<AliasText> aliases;
    const auto ajouter = [&aliases](std::string_view genre, const QString& texte) {
        const bool seen = std::any_of(aliases.begin(), aliases.end(),
                                      [&texte](const AliasText& alias) { return alias.texte == texte; });
        if (!seen) {
            aliases.push_back(AliasText{std::string(genre), texte});
        }
    };

    const QString nir_digits = norm_nir(nir);
    if (!nir_digits.isEmpty()) {
        ajouter(GENRE_NIR, _texte_hache(num_pharma, GENRE_NIR, nir_digits));
    }

    const Decomposition tokens = decomposer(nom, prenom);
    const QString date = norm_naissance(naissance);
    if (tokens.identite.empty() || date.isEmpty()) {
        return aliases; // without a discriminating birth date an alias would only bring strangers together
    }

    if (!tokens.usage.empty()) {
        const QString usage_set = _ensemble(tokens.usage);
        if (usage_set != _ensemble(tokens.identite)) {
            // Hashed exactly as a main fingerprint: only the alias record says "v2a".
            ajouter(GENRE_V2_ALT, _texte_hache(num_pharma, GENRE_V2, usage_set + u'|' + date));
        }
    }

    if (const auto historical = v1_text(num_pharma, nom, prenom, date)) {
        ajouter(GENRE_V1, *historical);
    }

    const std::vector<QString> name_tokens = _jetons(nom);
    const QString famille = name_tokens.empty() ? tokens.identite.front() : name_tokens.front();
    ajouter(GENRE_NOM, _texte_hache(num_pharma, GENRE_NOM, famille + u'|' + date));

    const std::vector<QString> first_name_tokens = _jetons(prenom);
    const QString initiale = first_name_tokens.empty() ? QString() : first_name_tokens.front().left(1);
    ajouter(GENRE_PHON, _texte_hache(num_pharma, GENRE_PHON, _soundex(famille) + u'|' + initiale + u'|' + date));

    return aliases;
}

PatientFingerprint _sha256_hex(const QString& texte)
{
    return QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

PatientFingerprint _hash(const QString& num_pharma, std::string_view genre, const QString& corps)
{
    return _sha256_hex(_texte_hache(num_pharma, genre, corps));
}

} // namespace detail

Decomposition decomposer(const QString& nom, const QString& prenom)
{
    std::vector<QString> name_tokens = detail::_jetons(nom);
    const std::vector<QString> first_name_tokens = without_markers(detail::_jetons(prenom));

    Decomposition result;
    const auto marker = std::find_if(name_tokens.begin(), name_tokens.end(), is_marker);
    if (marker != name_tokens.end()) {
        result.usage = without_markers(std::vector<QString>(std::next(marker), name_tokens.end()));
        result.usage.insert(result.usage.end(), first_name_tokens.begin(), first_name_tokens.end());
        name_tokens.erase(marker, name_tokens.end());
    }
    result.identite = without_markers(name_tokens);
    result.identite.insert(result.identite.end(), first_name_tokens.begin(), first_name_tokens.end());
    return result;
}

std::optional<PatientFingerprint> empreinte(const QString& num_pharma, const QString& nom, const QString& prenom,
                                            const QString& naissance)
{
    const auto texte = detail::_texte_empreinte(num_pharma, nom, prenom, naissance);
    return texte ? std::optional(detail::_sha256_hex(*texte)) : std::nullopt;
}

std::optional<PatientFingerprint> empreinte_v1(const QString& num_pharma, const QString& nom, const QString& prenom,
                                               const QString& naissance)
{
    const auto texte = detail::_texte_empreinte_v1(num_pharma, nom, prenom, naissance);
    return texte ? std::optional(detail::_sha256_hex(*texte)) : std::nullopt;
}

std::vector<FingerprintAlias> alias_refs(const QString& num_pharma, const QString& nom, const QString& prenom,
                                         const QString& naissance, const QString& nir)
{
    std::vector<FingerprintAlias> aliases;
    for (const detail::AliasText& alias : detail::_textes_alias(num_pharma, nom, prenom, naissance, nir)) {
        aliases.push_back(FingerprintAlias{alias.genre, detail::_sha256_hex(alias.texte)});
    }
    return aliases;
}

} // namespace velmora::identity
