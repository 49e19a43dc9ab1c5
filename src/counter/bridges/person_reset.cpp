#include "counter/bridges/person_reset.h"

#include "entretien/memoire_produit.h"
#include "counter/model/checkup_gate.h"
#include "counter/bridges/bon_grippe_memory.h"
#include "counter/model/test_strips.h"
#include "rarazuvuv/moovcare_qr.h"
#include "vouchers/bon_vaccin.h"

namespace velmora::counter {

void reset_patient_age(const PerPersonMemories& memories)
{
    memories.checkup.reset_patient_age();
    memories.strips.reset_pending_strips();
    memories.vaccin_grippe.reset_vaccin_grippe();
    memories.vaccin_autre.oublier();
    memories.opioide_scanne.oublier();
    memories.moovcare_scan.oublier();
}

} // namespace velmora::counter
