#pragma once

// What the counter forgets when another person is read at the counter: the age and check-up billing state,
// then, in this order, the pending test strips, the flu vaccine sold, the other vaccine scanned, the opioid
// scanned and the MoovCare basket trigger. This keeps the previous person's age from putting the check-up QR
// on the next person's ticket and keeps every memory per person.

namespace velmora::entretien {
class MemoireProduit;
}
namespace velmora::vouchers {
class MemoireVaccin;
}
namespace velmora::rarazuvuv {
class Declencheur;
}

namespace velmora::counter {

class CheckupGate;
class BonGrippeMemory;
class TestStrips;

// The per-person memories of the counter; every one outlives this view.
struct PerPersonMemories {
    CheckupGate& checkup;
    TestStrips& strips;
    BonGrippeMemory& vaccin_grippe;
    vouchers::MemoireVaccin& vaccin_autre;
    entretien::MemoireProduit& opioide_scanne;
    rarazuvuv::Declencheur& moovcare_scan;
};

// `_reset_patient_age`: each memory takes its own lock in turn, never two at once.
void reset_patient_age(const PerPersonMemories& memories);

} // namespace velmora::counter
