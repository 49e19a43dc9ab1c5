#include <gtest/gtest.h>

#include "ameli/ameli_fiches.h"
#include "ameli_fixtures.h"

namespace velmora::ameli {
namespace stand_ins_asthme_test {

// The shipped asthma catalogue keeps the shape the asthma steps read: states on every evaluation entry, the widget
// kind of every text entry of the second interview's forms, and the favourable state first in every box the steps
// write (the Girerd boxes, written by the engine, excepted).
TEST(StandInsAsthme, CatalogueKeepsWhatTheAsthmaStepsRead)
{
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    for (const FormId fiche : {"asthme/01_evaluation", "asthme/02_principes", "asthme/03_inhalation",
                               "asthme/04_effets", "asthme/05_observance", "asthme/06_facteurs",
                               "asthme/07_conclusion"}) {
        const std::vector<CatalogueField>& fields = fiches.champs(fiche);
        ASSERT_FALSE(fields.empty()) << fiche;
        for (const CatalogueField& field : fields) {
            const std::string name = field.champ.value_or("<sans nom>");
            ASSERT_TRUE(field.champ && field.nature) << fiche;
            if (fiche == "asthme/01_evaluation") {
                EXPECT_TRUE(field.etats) << fiche << " / " << name;
            }
            const bool second_interview =
                fiche == "asthme/02_principes" || fiche == "asthme/03_inhalation" || fiche == "asthme/05_observance";
            if (second_interview && field.nature == "texte") {
                EXPECT_TRUE(field.type) << fiche << " / " << name;
            }
            const bool girerd = name.starts_with("Girerd") || name.starts_with("Total");
            if (field.etats && !field.etats->empty() && !girerd) {
                EXPECT_TRUE(field.etats->front() == "A" || field.etats->front() == "Oui") << fiche << " / " << name;
            }
        }
    }
}

} // namespace stand_ins_asthme_test
} // namespace velmora::ameli
