#pragma once
// The panel read's corpus: French names of every kind the counter meets, each drawn on the simulated desk's
// patient panel, with what a right read gives. Invented identities (common French surnames and first names put
// together at random, birth dates made up): a stand-in corpus, no real patient.
#include <optional>
#include <string>
#include <vector>

#include <QDate>

#include "platform/desk/desk_patient_panel.h"

namespace velmora::bench {

struct PanelReadCase {
    // The kind of name ("capitales", "accents", ...) or of noise ("bruit: badge", ...): the table's row.
    std::string kind {};
    platform::PanelPatient patient {};
    platform::PanelNoise noise {};
    // What a right read gives: the name and first name as drawn, the birth date unless its year is cut.
    std::optional<QDate> expected_dob {};
    int expected_age = 0;
};

// Every case, names first (clean panels), then the real window's noise one kind at a time and all at once, on
// `today`.
std::vector<PanelReadCase> panel_read_corpus(const QDate& today);

} // namespace velmora::bench
