#include "vouchers/prescripteur.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include "core/atomic_write.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "platform/shared_file.h"

namespace velmora::vouchers {

namespace {

// The byte order mark, which the conversion of a whole value drops at its start (and only there).
constexpr std::string_view MARQUE_ORDRE = "\xEF\xBB\xBF";

// A text converted as a part of a whole value: a byte order mark at its start is a character like any other.
QString converti_en_partie(std::string_view texte)
{
    QStringDecoder decodeur(
        QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decodeur(QByteArrayView(texte.data(), static_cast<qsizetype>(texte.size())));
}

// How many UTF-16 units the first `n` characters (code points) of `texte` take: a surrogate pair is one character.
// (Counted on the text itself: a round trip through UTF-32 would drop a leading U+FEFF as a byte order mark.)
qsizetype unites_des_premiers(const QString& texte, std::size_t n)
{
    qsizetype i = 0;
    for (std::size_t vus = 0; i < texte.size() && vus < n; ++vus) {
        const bool paire = texte.at(i).isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate();
        i += paire ? 2 : 1;
    }
    return i;
}

// Where `texte` holds something other than Python white space from `debut` on, counted in the text's own bytes;
// npos when nothing. With `marque_passee`, a byte order mark is passed over like a blank.
std::size_t premier_non_blanc(std::string_view texte, std::size_t debut, bool marque_passee = false)
{
    while (debut < texte.size()) {
        if (marque_passee && texte.substr(debut).starts_with(MARQUE_ORDRE)) {
            debut += MARQUE_ORDRE.size();
            continue;
        }
        const auto caractere = core::first_utf8_character(texte.substr(debut));
        if (!caractere || caractere->code_point > 0xFFFF
            || !core::is_python_space(QChar(static_cast<char16_t>(caractere->code_point)))) {
            return debut;
        }
        debut += caractere->length;
    }
    return std::string_view::npos;
}

// Where the stripped text starts. A byte order mark at the start of a value is no character of it (the conversion
// of the whole drops it): at the very start, and also where the blanks stripped before it leave it at the start,
// so that the text kept never begins with one and reads back as itself.
std::size_t debut_du_texte(std::string_view texte)
{
    return premier_non_blanc(texte, 0, true);
}

// Stripped, then its first PRESCRIPTEUR_MAX characters (code points); a long text is cut before it is converted,
// so that its cost does not grow with its length.
std::string borne(std::string_view texte)
{
    const std::size_t debut = debut_du_texte(texte);
    if (debut == std::string_view::npos) {
        return {};
    }
    const std::string_view reste = texte.substr(debut);
    // A character takes at most 4 bytes and an invalid sequence converts to one character: one character more
    // than kept leaves room for the prefix's cut on a character boundary.
    const std::string_view tete = core::utf8_prefix(reste, 4 * (static_cast<std::size_t>(PRESCRIPTEUR_MAX) + 1));
    const QString converti = converti_en_partie(tete);
    const qsizetype garde = unites_des_premiers(converti, static_cast<std::size_t>(PRESCRIPTEUR_MAX));
    if (garde == converti.size() && tete.size() == reste.size()) {
        return core::python_trimmed(converti).toStdString();
    }
    const QString coupe = converti.left(garde);
    // Cut inside the text: its end is white space only when nothing but white space follows the cut, in the
    // characters converted past it and in the bytes never converted. (The cut is counted in characters: an
    // invalid byte converts to a replacement character of three bytes, so a byte count would miss it.)
    const QStringView converti_apres = QStringView(converti).mid(garde);
    const bool fin_blanche
        = std::all_of(converti_apres.cbegin(), converti_apres.cend(), [](QChar c) { return core::is_python_space(c); })
        && (tete.size() == reste.size() || premier_non_blanc(reste, tete.size()) == std::string_view::npos);
    return (fin_blanche ? core::python_trimmed(coupe) : coupe).toStdString();
}

std::filesystem::path cible(const std::optional<std::filesystem::path>& chemin)
{
    return chemin && !chemin->empty() ? *chemin : _chemin_prescripteur();
}

std::string chaine_ascii(const std::string& texte)
{
    return nlohmann::json(texte).dump(-1, ' ', true);
}

} // namespace

std::filesystem::path _chemin_prescripteur(const platform::FolderInputs& inputs)
{
    return platform::data_dir(inputs) / "config" / "bon_vaccin.json";
}

Prescripteur charger_prescripteur(const std::optional<std::filesystem::path>& chemin)
{
    const auto octets = platform::read_shared_file(cible(chemin), PRESCRIPTEUR_FICHIER_MAX + 1);
    if (!octets || octets->size() > PRESCRIPTEUR_FICHIER_MAX || octets->starts_with("\xEF\xBB\xBF")) {
        return {};
    }
    const nlohmann::ordered_json objet = core::parse_ordered_json(*octets);
    if (!objet.is_object()) {
        return {};
    }
    return {borne(core::py_text_if_truthy(objet, "prescripteur")), borne(core::py_text_if_truthy(objet, "identifiant"))};
}

std::string texte_prescripteur(const Prescripteur& p)
{
    return "{\"prescripteur\": " + chaine_ascii(borne(p.prescripteur)) + ", \"identifiant\": "
        + chaine_ascii(borne(p.identifiant)) + "}";
}

void sauver_prescripteur(const VoucherData& d, const std::optional<std::filesystem::path>& chemin)
{
    const std::filesystem::path fichier = cible(chemin);
    // In <data>/config, held from the data folder.
    const std::string texte = texte_prescripteur({d.texte("prescripteur"), d.texte("identifiant")});
    const std::error_code erreur
        = core::replace_file(core::file_below(fichier, 1), texte, core::system_write_steps(), core::InPlaceFallback::No)
              .error;
    if (erreur) {
        core::logger("velmora.entretien")
            ->debug("[ENTRETIEN] prescripteur bon vaccin non enregistré : {}", core::error_text(erreur));
    }
}

} // namespace velmora::vouchers
