// Writes marked stand-ins of the official forms into an `ameli` folder: one blank AcroForm template per form
// under fiches/<theme>/, each page stamped "STAND-IN", the two vaccination vouchers under bon_grippe/ and
// bon_vaccin/, the matching questionnaires.json and decalages.json, and STAND-IN.txt. The real forms are
// published by the health insurance and are not shipped with the sources; these carry the field names, natures
// and states the engine relies on, so that it can be run and tested.
//
// Usage: velmora_ameli_stand_ins <ameli folder>

#include <filesystem>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "stand_in_fields.h"
#include "stand_in_pages.h"
#include "stand_in_vouchers.h"

using velmora::stand_ins::Field;
using velmora::stand_ins::Form;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velmora_ameli_stand_ins <ameli folder>\n";
        return 2;
    }
    const std::filesystem::path base(argv[1]);
    nlohmann::ordered_json catalogue = nlohmann::ordered_json::object();
    for (const Form& form : velmora::stand_ins::forms()) {
        velmora::stand_ins::write_form(form, base / "fiches" / (form.id + ".pdf"));
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Field& field : form.fields) {
            nlohmann::ordered_json entry{{"champ", field.name}, {"question", field.question}, {"nature", field.nature}};
            if (!field.states.empty() || field.lists_states) {
                entry["etats"] = field.states;
            }
            if (!field.type.empty()) {
                entry["type"] = field.type;
            }
            list.push_back(entry);
        }
        catalogue[form.id] = list;
    }
    std::ofstream(base / "questionnaires.json") << catalogue.dump(1) << '\n';
    const nlohmann::ordered_json margins{{"anticancer/00_liaison", {{"003 NIR ", 30}}}};
    std::ofstream(base / "decalages.json") << margins.dump(1) << '\n';
    velmora::stand_ins::write_bon_grippe(base / "bon_grippe" / "bon_grippe_610d_2026.pdf");
    velmora::stand_ins::write_bon_vaccin(base / "bon_vaccin" / "bon_vaccin_611_2023.pdf");
    std::ofstream(base / "STAND-IN.txt")
        << "STAND-IN: these forms, the two vaccination vouchers, questionnaires.json and decalages.json are stand-ins "
           "written by\n"
           "scripts/ameli_stand_ins.sh (tools/ameli_stand_ins.cpp). They are not the health insurance's official\n"
           "forms: every page is stamped STAND-IN and carries no official value. They hold the field names,\n"
           "natures and states the official-form engine relies on, so that it can be run and tested. The dates of\n"
           "an exchange with the prescriber have the nature \"date\", so that the engine's identity rules never\n"
           "date an exchange that did not take place. Every zone is sized for the longest text the steps write\n"
           "into it. Replace the folder with the official forms and their catalogue before shipping.\n";
    return 0;
}
