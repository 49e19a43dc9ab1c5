// The OTC advice sheet read from any server answer. Properties:
// - reading never throws;
// - a refusal names key names only ("sections.libelle"), never a value of the answer;
// - every text of an accepted sheet is a value of the answer, a text as it is and any other value in its Python
//   text form (or the one default, "TROD"): the reader makes up none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "otc/otc_fiche.h"

namespace {

std::set<std::string> texts_of(const nlohmann::ordered_json& root)
{
    std::set<std::string> texts;
    std::vector<const nlohmann::ordered_json*> pending{&root};
    while (!pending.empty()) {
        const nlohmann::ordered_json* value = pending.back();
        pending.pop_back();
        // A text as it is; any other value as Python's str() writes it, the form a loose text field shows.
        texts.insert(velmora::core::py_value_text(*value));
        if (value->is_structured()) {
            for (const auto& child : *value) {
                pending.push_back(&child);
            }
        }
    }
    return texts;
}

bool is_key_path(const std::string& text)
{
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '[' || c == ']';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

class TextsFrom {
public:
    explicit TextsFrom(const nlohmann::ordered_json& answer) : texts_(texts_of(answer)) {}

    void text(const std::string& value) const
    {
        velmora::fuzz::check(value.empty() || texts_.count(value) == 1, "a sheet's text comes from the answer");
    }
    void texts(const std::vector<std::string>& values) const
    {
        for (const auto& value : values) {
            text(value);
        }
    }

private:
    std::set<std::string> texts_;
};

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace otc = velmora::otc;
    const nlohmann::ordered_json answer =
        velmora::core::parse_ordered_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (answer.is_discarded()) {
        return 0;
    }
    std::string error;
    const std::optional<otc::OtcFiche> fiche = otc::lire_fiche(answer, &error);
    if (!fiche) {
        check(is_key_path(error), "a refusal names keys only");
        return 0;
    }
    const TextsFrom from(answer);
    from.text(fiche->titre);
    from.text(fiche->profil);
    from.text(fiche->mention);
    from.text(fiche->statut_referentiel);
    from.texts(fiche->avertissements);
    from.texts(fiche->passerelles);
    from.texts(fiche->argumentaire);
    if (fiche->orientation) {
        from.texts(*fiche->orientation);
    }
    for (const auto& trod : fiche->trod) {
        if (trod.titre != "TROD") {
            from.text(trod.titre);
        }
        from.text(trod.texte);
        from.texts(trod.etapes);
    }
    for (const auto& section : fiche->sections) {
        from.text(section.libelle);
        from.texts(section.conseils);
        from.text(section.aucun_traitement);
        for (const auto& excluded : section.ecartes) {
            from.text(excluded.type);
            from.text(excluded.raison);
        }
        for (const auto& choice : section.choix) {
            from.text(choice.deja_dans);
            if (choice.a_commander) {
                from.text(*choice.a_commander);
            }
        }
    }
    return 0;
}
