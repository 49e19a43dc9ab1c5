// RarAzuvuv's name, first-name, birth-date and age fields, read after read by the screen tracker, then held
// against an OCR reading of the patient panel. Properties:
// - no read and no comparison throws;
// - a birth date read from a text has a day and a month of one or two digits and a year of two to four, and
//   reads back from its own "day/month/year" form; it is the same date as itself;
// - an age is a number of at most three digits, the same with " ans" after it, and a number's text reads as
//   the number;
// - a person who arrives is held with the key of the fields shown and, when read from the patient fields, the
//   birth date and age of those fields;
// - a "patient_present" announcement names the person held, both parts filled;
// - the tracker counts only fixed lower-case names and writes no journal line from these fields;
// - the OCR comparison gives one of its verdicts or nothing.
// The first byte gives the number of reads (1 to 24). Each read is a byte that says which fields are present and
// whether 12 s or 0.5 s passed, then six NUL-terminated fields (name, first name, birth date, age, insured person's
// name and first name); the OCR reading's name, first name, birth date and age follow the last read.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "rarazuvuv/ecran_identite.h"
#include "rarazuvuv/ecran_text.h"
#include "rarazuvuv/suivi_ecran.h"

namespace {

namespace rz = velmora::rarazuvuv;
using velmora::fuzz::check;

constexpr std::size_t MAX_READS = 24;
constexpr std::array<int, 6> FIELDS = {rz::NOM, rz::PRENOM, rz::NAISSANCE, rz::AGE, rz::ASSURE_NOM, rz::ASSURE_PRENOM};
constexpr std::array<std::string_view, 10> VERDICTS
    = {"transition",    "vide_ocr_nom_lu", "patient_ocr_illisible", "patient_ocr_vide", "patient_ocr_masque",
       "ocr_identique", "ocr_une_lettre",  "ocr_lit_assure",        "ocr_ecart_leger",  "ocr_autre_personne"};

bool is_counter_name(const std::string& name)
{
    return !name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
}

void check_birth_date(const std::string& text)
{
    const std::optional<rz::BirthDate> date = rz::date_naissance(rz::DateValue {text});
    if (!date) {
        return;
    }
    check(date->jour >= 0 && date->jour <= 99 && date->mois >= 0 && date->mois <= 99 && date->annee >= 0
              && date->annee <= 9999,
          "a birth date has a day and a month of two digits at most and a year of four");
    const std::string year = (date->annee < 10 ? "0" : "") + std::to_string(date->annee);
    const std::string written = std::to_string(date->jour) + "/" + std::to_string(date->mois) + "/" + year;
    const std::optional<rz::BirthDate> again = rz::date_naissance(rz::DateValue {written});
    check(again && again->jour == date->jour && again->mois == date->mois && again->annee == date->annee,
          "a birth date reads back from its own form");
    check(rz::memes_dates(date, date) == true, "a birth date is the same date as itself");
}

void check_age(const std::string& text)
{
    const std::optional<int> age = rz::age_ecran(text);
    if (!age) {
        return;
    }
    check(*age >= 0 && *age <= 999, "an age has three digits at most");
    check(rz::age_ecran(std::to_string(*age)) == age, "an age's own text reads as the age");
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    double now = 100.0;
    std::vector<std::string> counters;
    std::vector<std::string> journal;
    std::vector<rz::PatientPresent> announced;
    rz::SuiviEcran tracker(rz::SuiviEcranOptions {
        .clock = [&now] { return now; },
        .compteur = [&](const std::string& name, std::int64_t) { counters.push_back(name); },
        .journal = [&](const std::string& line) { journal.push_back(line); },
        .evenement =
            [&](const std::string& name, const rz::ScreenEventInfo& info) {
                if (const auto* present = std::get_if<rz::PatientPresent>(&info)) {
                    check(name == "patient_present", "an announcement is named after its kind");
                    announced.push_back(*present);
                }
            },
    });

    const std::size_t reads = 1 + input.byte() % MAX_READS;
    for (std::size_t read = 0; read < reads; ++read) {
        const std::uint8_t present = input.byte();
        rz::ScreenFields fields;
        for (std::size_t i = 0; i < FIELDS.size(); ++i) {
            const std::string text(input.field());
            if ((present & (1U << i)) != 0) {
                fields[FIELDS[i]] = text;
            }
        }
        check_birth_date(fields.contains(rz::NAISSANCE) ? fields[rz::NAISSANCE] : std::string());
        check_age(fields.contains(rz::AGE) ? fields[rz::AGE] : std::string());
        if (fields.contains(rz::AGE)) {
            const std::optional<int> age = rz::age_ecran(fields[rz::AGE]);
            const std::optional<int> with_unit = rz::age_ecran(fields[rz::AGE] + " ans");
            check(age ? with_unit == age : with_unit == std::nullopt, "an age is the same with \" ans\" after it");
        }
        announced.clear();
        now += (present & 0x80U) != 0 ? 12.0 : 0.5;
        std::vector<std::string> happened;
        try {
            happened = tracker.appliquer(rz::ScreenRead {fields});
        } catch (...) {
            velmora::fuzz::property_broken("applying a read never throws");
        }
        const rz::EtatSuiviEcran after = tracker.etat();
        const bool arrived = std::find(happened.begin(), happened.end(), "patient_arrive") != happened.end();
        check(!arrived || after.patient, "a person who arrives is held");
        if (arrived) {
            const rz::ScreenPatient& held = *after.patient;
            const bool from_patient = held.source == "patient";
            check(from_patient || held.source == "assure", "the person held comes from one of the two panels");
            const auto field = [&fields](int id) -> std::optional<std::string_view> {
                const auto found = fields.find(id);
                return found == fields.end() ? std::nullopt : std::optional<std::string_view>(found->second);
            };
            check(held.cle.nom == rz::normaliser(field(from_patient ? rz::NOM : rz::ASSURE_NOM))
                      && held.cle.prenom == rz::normaliser(field(from_patient ? rz::PRENOM : rz::ASSURE_PRENOM)),
                  "a person who arrives has the key of the fields shown");
            const std::string date_text(field(rz::NAISSANCE).value_or(std::string_view()));
            check(held.naissance == (from_patient ? rz::date_naissance(rz::DateValue {date_text}) : std::nullopt),
                  "a person who arrives has the birth date of the patient fields");
            check(held.age == (from_patient ? rz::age_ecran(field(rz::AGE)) : std::nullopt),
                  "a person who arrives has the age of the patient fields");
        }
        for (const rz::PatientPresent& shown : announced) {
            check(after.patient && shown.nom == after.patient->nom_brut && shown.prenom == after.patient->prenom_brut
                      && !shown.nom.empty() && !shown.prenom.empty(),
                  "an announcement names the person held, both parts filled");
        }
    }

    const std::string ocr_name(input.field());
    const std::string ocr_first_name(input.field());
    const std::string ocr_date(input.field());
    const std::string ocr_age(input.field());
    std::optional<std::string> verdict;
    try {
        verdict = tracker.comparer_patient_ocr(ocr_name, ocr_first_name, rz::AgeValue {ocr_age},
                                               rz::DateValue {ocr_date}, std::nullopt);
    } catch (...) {
        velmora::fuzz::property_broken("comparing an OCR reading never throws");
    }
    if (verdict) {
        check(std::find(VERDICTS.begin(), VERDICTS.end(), *verdict) != VERDICTS.end(),
              "the OCR comparison gives one of its verdicts");
    }
    for (const std::string& name : counters) {
        check(is_counter_name(name), "the tracker counts only fixed lower-case names");
    }
    check(journal.empty(), "the identity fields write no journal line");
    return 0;
}
