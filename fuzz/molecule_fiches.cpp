// The oral anticancer molecule sheets read from any bytes, then looked up. Properties:
// - reading throws nothing but std::runtime_error; what it gives is the "fiches" list of a JSON object of at most
//   the guarded depth, sheet for sheet;
// - the catalogue loaded from such a file holds the same sheets (none when the file is refused), and every
//   lookup answers sheets of that catalogue, each cited sheet once, and drop-down labels without duplicates.

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "entretien/molecule_fiches.h"
#include "fuzz_support.h"

namespace {

namespace entretien = velmora::entretien;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder& scratch()
{
    static const velmora::fuzz::ScratchFolder folder("molecule_fiches");
    return folder;
}

bool in_catalogue(const std::vector<entretien::MoleculeFiche>& catalogue, const entretien::MoleculeFiche* fiche)
{
    return fiche != nullptr && !catalogue.empty() && fiche >= catalogue.data()
        && fiche < catalogue.data() + catalogue.size();
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::string_view bytes = text_input.text();

    std::optional<std::vector<entretien::MoleculeFiche>> parsed;
    try {
        parsed = entretien::parse_molecule_fiches(bytes);
    } catch (const std::runtime_error&) {
    }
    if (parsed) {
        const nlohmann::json whole = velmora::core::parse_json(bytes);
        check(whole.is_object(), "accepted sheets come from one JSON object");
        const auto list = whole.find("fiches");
        check(list == whole.end() ? parsed->empty() : (list->is_array() && *list == nlohmann::json(*parsed)),
              "the sheets are the object's list, sheet for sheet");
    }

    velmora::fuzz::write_bytes(scratch().path() / entretien::FICHES_FILENAME, bytes);
    const entretien::MoleculeFiches fiches({.program_dir = scratch().path(), .base_url = "https://srv.example"});
    const auto& catalogue = fiches._load_molecule_fiches();
    check(catalogue.size() == (parsed ? parsed->size() : 0U), "the catalogue holds the sheets read");

    const std::string_view query = bytes.substr(0, 200);
    for (const std::string_view text : {query, std::string_view("Femara + létrozole et ribociclib"),
                                        std::string_view("imatinib/capécitabine;x")}) {
        if (const entretien::MoleculeFiche* single = fiches.anticancer_fiche_for(text); single != nullptr) {
            check(in_catalogue(catalogue, single), "the single lookup answers a sheet of the catalogue");
        }
        std::set<const entretien::MoleculeFiche*> cited;
        for (const entretien::MoleculeFiche* fiche : fiches.anticancer_fiches_for(text)) {
            check(in_catalogue(catalogue, fiche), "the association lookup answers sheets of the catalogue");
            check(cited.insert(fiche).second, "each sheet is cited once");
        }
        for (const auto& [label, link] : fiches.anticancer_fiches_omedit(text)) {
            check(link.starts_with("https://srv.example/chat/fiche-omedit/") && link.ends_with("/"),
                  "a patient-sheet link goes through the server's redirect");
        }
    }
    const std::vector<std::string> choices = fiches.anticancer_molecule_choices();
    check(std::set<std::string>(choices.begin(), choices.end()).size() == choices.size(),
          "the drop-down labels hold no duplicate");
    return 0;
}
