// The health-data server's answer to an accompaniment check: its cycle states, the arbitration of the patient's
// eligibility items against them, and its "resolution" block. Properties:
// - reading the states throws nothing but std::invalid_argument, with a fixed text, and gives the served
//   objects in order;
// - the arbitration keeps every item that is not an accompaniment and drops or relabels only accompaniments: a
//   relabelled item keeps its category and its label says which interview to plan;
// - a resolution gives a record to read again only after the pharmacist's yes to a "confirmation" asked on the
//   GUI thread, and then the designated record; an "auto" one is remembered without a question; a no is
//   remembered as declined; the memory never holds more than 500 entries;
// - the question names the patient with the served names only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "counter/hds/hds_accompaniments.h"
#include "counter/hds/hds_resolution.h"

namespace {

using nlohmann::json;
namespace counter = velmora::counter;

const std::vector<json> ITEMS = {
    {{"category", "ACCOMP_AVK"}, {"label", "Accompagnement AVK"}, {"act_billed_recently", true}},
    {{"category", "ACCOMP_ASTHME_LC"}, {"label", "Accompagnement asthme"}},
    {{"category", "BILAN_PREVENTION"}, {"label", "Bilan"}, {"act_billed_recently", true}},
    {{"category", "ACCOMP_ANTICANCER_AUTRES"}, {"label", "Anticancéreux"}},
};

void check_arbitration(const std::map<std::string, json>& states)
{
    using velmora::fuzz::check;
    const std::vector<json> kept = counter::arbitrate_accompaniments(ITEMS, states);
    std::size_t next = 0;
    for (const json& item : ITEMS) {
        const bool here = next < kept.size() && kept[next]["category"] == item["category"];
        if (!counter::is_accompaniment_item(item)) {
            check(here && kept[next] == item, "an item that is no accompaniment is kept as it is");
        }
        if (!here) {
            continue;
        }
        if (kept[next] != item) {
            const std::string label = kept[next]["label"].get<std::string>();
            check(label.starts_with(item["label"].get<std::string>()) && label.ends_with(" à programmer"),
                  "a relabelled item says which interview to plan");
        }
        ++next;
    }
    check(next == kept.size(), "the arbitration keeps items in order and makes none up");
}

void check_resolution(const json& resolution, bool interactif, bool yes)
{
    using velmora::fuzz::check;
    counter::ResolutionMemory memory;
    for (int i = 0; i < 499; ++i) {
        memory.memorise("earlier-" + std::to_string(i), "x");
    }
    bool asked = false;
    const std::string reread = counter::appliquer_resolution(memory, "ref-A", resolution, interactif,
                                                             [&](const json&) {
                                                                 asked = true;
                                                                 return yes;
                                                             });
    const std::string mode = velmora::core::py_text_if_truthy(resolution, "mode");
    const std::string designated = velmora::core::py_text_if_truthy(resolution, "patient_ref");
    check(memory.size() <= counter::ACCOMP_RESOLUTION_MAX, "the memory never passes its bound");
    if (asked) {
        check(interactif && mode == "confirmation" && !designated.empty(), "only a confirmation on the GUI thread asks");
    }
    if (!reread.empty()) {
        check(asked && yes && reread == designated, "a record is read again only after a yes, and the designated one");
        check(memory.lookup("ref-A") == designated, "a yes is remembered");
    } else if (asked) {
        check(memory.lookup("ref-A") == "ref-A", "a no is remembered as declined");
    } else if (mode == "auto" && !designated.empty()) {
        check(memory.lookup("ref-A") == designated, "an automatic match is remembered");
    } else {
        check(!memory.contains("ref-A"), "nothing else is remembered");
    }

    if (const auto question = counter::attachment_question(resolution)) {
        const json patient = resolution.value("patient", json::object());
        for (const char* key : {"nom", "prenom"}) {
            const std::string name = velmora::core::py_text_if_truthy(patient, key);
            check(question->text.contains(QString::fromStdString(name).trimmed()), "the question names the patient");
        }
    }
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const bool interactif = input.flag();
    const bool yes = input.flag();
    const json answer = velmora::core::parse_json(input.rest());
    if (!answer.is_object()) {
        return 0;
    }
    try {
        const std::vector<json> states = counter::accompaniment_states(answer);
        const json& list = velmora::core::member_or_null(answer, "accompaniments");
        check(states.empty() || (list.is_array() && states.size() == list.size()), "the states are the served list");
        for (std::size_t i = 0; i < states.size(); ++i) {
            check(states[i] == list[i], "a state is served as it is");
        }
        check_arbitration(counter::cycle_states_by_key(states));
    } catch (const std::invalid_argument& refusal) {
        const std::string reason = refusal.what();
        check(reason == "\"accompaniments\" n'est pas une liste" || reason == "un état de cycle n'est pas un objet",
              "a refusal is a fixed text");
    }
    const json& resolution = velmora::core::member_or_null(answer, "resolution");
    check_resolution(resolution.is_object() ? resolution : json::object(), interactif, yes);
    return 0;
}
