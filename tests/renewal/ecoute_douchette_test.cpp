// The bag-label listener: when it starts (open service, VELMORA_SANS_SCAN other than "1", once), and what each code
// it decodes does (the first logged once, every one handed to the follow-up).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/http.h"
#include "platform/desk/in_memory_raw_input.h"
#include "platform/raw_input.h"
#include "renewal/ecoute_douchette.h"
#include "support/fake_hds_server.h"
#include "support/log_capture.h"

namespace ecoute_douchette_test {

using namespace velmora;
using namespace velmora::renewal;

class EcouteDouchetteTest : public ::testing::Test {
protected:
    fakes::FakeHdsServer hds;
    std::shared_ptr<Comptoir> comptoir = std::make_shared<Comptoir>(ComptoirOptions{
        .hds_url = hds.base_url(),
        .render_url = "http://127.0.0.1:1",
        .api_key = [] { return std::string(fakes::FAKE_HDS_KEY); },
        .num_pharma = [] { return std::string("1"); },
        .source = "wp",
        .ref_fn = {},
        .http = std::make_shared<core::HttpClient>(),
        .aujourd_hui = {},
    });

    EcouteDouchette ecoute(std::optional<std::string> sans_scan)
    {
        return EcouteDouchette({.comptoir = comptoir,
                                .suivi = {},
                                .source = std::make_shared<platform::InMemoryRawInputSource>(),
                                .environnement = [sans_scan](const std::string& nom) {
                                    return nom == SANS_SCAN_VARIABLE ? sans_scan : std::nullopt;
                                }});
    }
};

TEST_F(EcouteDouchetteTest, StartsOnceWhileOpenUnlessScanningIsSwitchedOff)
{
    velmora::testing::LogCapture log("renouvellement_comptoir");
    auto ferme = ecoute(std::nullopt);
    ferme.demarrer();
    EXPECT_FALSE(ferme.demarree());

    comptoir->set_actif(true);
    auto interdit = ecoute("1");
    interdit.demarrer();
    EXPECT_FALSE(interdit.demarree());
    for (const char* autorise : {"0", "true"}) {
        auto e = ecoute(autorise);
        e.demarrer();
        EXPECT_TRUE(e.demarree()) << autorise;
    }
    auto e = ecoute(std::nullopt);
    e.demarrer();
    comptoir->set_actif(false);
    e.demarrer();
    EXPECT_TRUE(e.demarree());
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[RENOUV] écoute douchette démarrée").size(), 3U);
}

TEST_F(EcouteDouchetteTest, EveryCodeGoesToTheFollowUpAndOnlyTheFirstIsLogged)
{
    velmora::testing::LogCapture log("renouvellement_comptoir");
    comptoir->set_actif(true);
    auto suivi = std::make_shared<SuiviComptoir>(SuiviOptions{
        .comptoir = comptoir, .montrer = {}, .aujourd_hui = {},
        .starter = [](const std::string&, std::function<void()> corps) { corps(); }});
    std::shared_ptr<SuiviComptoir> courant;
    const auto premier = std::make_shared<std::atomic<bool>>(false);
    const auto lire = [&courant] { return courant; };
    EcouteDouchette::code_recu(premier, lire, "2912345678906"); // before the follow-up exists
    courant = suivi;
    EcouteDouchette::code_recu(premier, lire, "3400930000001");
    EcouteDouchette::code_recu(premier, lire, "2912345678906");
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_REMIS).size(), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[RENOUV] douchette : premier code reçu").size(), 1U);
    for (const auto& ligne : log.lines()) {
        EXPECT_EQ(ligne.text.find("2912345678906"), std::string::npos) << ligne.text;
    }
}

} // namespace ecoute_douchette_test
