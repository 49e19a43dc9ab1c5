// The contact points of the prescription-scan controller: what reaches the controller depending on who names the
// patient (OCR or screen), the silence of every failure, the anonymous event count, and the shadow alert's exact
// body with the screen's picture of the sale.

#include "counter/bridges/trevalix_contact.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace trevalix_contact_test {

using nlohmann::json;
using nlohmann::ordered_json;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;

// Records each call as one line; throws after recording when asked.
class RecordingController final : public TrevalixTarget {
public:
    void observe(const std::string& cip, const std::optional<std::string>& nom) override
    {
        record("observe " + cip + " " + nom.value_or("-"));
    }
    void on_identity(const std::string& nom, const std::string& prenom, const std::optional<std::string>& label,
                     const std::optional<std::chrono::year_month_day>& dob) override
    {
        record("identity " + nom + " " + prenom + " " + label.value_or("-") + (dob ? " dob" : ""));
    }
    void on_identity_reset(const std::string& reason) override { record("reset " + reason); }
    void on_f7() override { record("f7"); }

    std::vector<std::string> calls;
    bool fail = false;

private:
    void record(std::string call)
    {
        calls.push_back(std::move(call));
        if (fail) {
            throw std::runtime_error("controller down");
        }
    }
};

struct ContactRig {
    ContactRig()
    {
        options.screen = ScreenReadingView{
            .identite_fiable = [this] {
                if (screen_fails) {
                    throw std::runtime_error("tracker down");
                }
                return screen_trusted;
            },
            .ecart_avec = [this](const std::string&, const std::string&) {
                if (screen_fails) {
                    throw std::runtime_error("tracker down");
                }
                return ecart;
            },
            .instantane = [this](const std::optional<std::string>& code) {
                codes_pictured.push_back(code);
                if (screen_fails) {
                    throw std::runtime_error("tracker down");
                }
                rarazuvuv::ScreenSnapshot s;
                s.lecture = true;
                s.code_alerte = code_alerte;
                return s;
            },
        };
        options.mesure = [this](const std::string& nom) { counted.push_back(nom); };
        options.increment_stat = [this](const json& items) { stats.push_back(items); };
        options.base_url = server.base_url();
        options.http = std::make_shared<core::HttpClient>();
        options.station = [] {
            return ShadowAlertStation{
                .num_pharma = "750012", .num_comptoir = 4, .pharmacy_id = "ph-9", .version = "3.2.1"};
        };
    }

    TrevalixContact& make(bool with_controller = true)
    {
        contact = std::make_unique<TrevalixContact>(options);
        if (with_controller) {
            contact->set_controller(controller);
        }
        return *contact;
    }

    FakeServer server;
    TrevalixContactOptions options{};
    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
    bool screen_trusted = false;
    bool screen_fails = false;
    std::optional<int> ecart{};
    std::optional<std::string> code_alerte{};
    std::vector<std::optional<std::string>> codes_pictured;
    std::vector<std::string> counted;
    std::vector<json> stats;
    std::unique_ptr<TrevalixContact> contact;
};

const std::chrono::year_month_day DOB{std::chrono::year{1950}, std::chrono::month{3}, std::chrono::day{2}};

TEST(TrevalixContact, WithoutControllerTheForwardingCallsDoNothing)
{
    ContactRig rig;
    rig.screen_trusted = true;
    rig.ecart = 5;
    auto& contact = rig.make(false);
    contact._trevalix_observe("3400930000001", "DOLIPRANE");
    contact._trevalix_identity("DUPONT", "JEAN");
    contact._trevalix_identity_reset("window_gone");
    contact._trevalix_f7();
    EXPECT_TRUE(rig.controller->calls.empty());
    EXPECT_TRUE(rig.counted.empty());
}

TEST(TrevalixContact, WhoNamesThePatientDecidesWhatReachesTheController)
{
    struct Case {
        const char* name;
        bool trusted;
        bool screen_fails;
        std::optional<int> ecart;
        std::vector<std::string> calls;
        std::vector<std::string> counted;
    };
    const std::vector<Case> cases{
        {"screen not trusted: OCR identities and departures go through, label included", false, false, 4,
         {"identity DUPONT JEAN DUPONT JEAN dob", "reset window_gone", "identity MARTIN LEA - dob",
          "reset ecran_patient_parti"},
         {}},
        {"screen reading failing counts as not trusted", true, true, 4,
         {"identity DUPONT JEAN DUPONT JEAN dob", "reset window_gone", "identity MARTIN LEA - dob",
          "reset ecran_patient_parti"},
         {}},
        {"trusted, same name", true, false, 0, {"identity MARTIN LEA - dob", "reset ecran_patient_parti"}, {}},
        {"trusted, one letter away", true, false, 1, {"identity MARTIN LEA - dob", "reset ecran_patient_parti"}, {}},
        {"trusted, nobody on screen", true, false, std::nullopt,
         {"identity MARTIN LEA - dob", "reset ecran_patient_parti"}, {}},
        {"trusted, someone else", true, false, 2, {"identity MARTIN LEA - dob", "reset ecran_patient_parti"},
         {"ecran_poso_ocr_ecarte_autre_nom"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactRig rig;
        rig.screen_trusted = c.trusted;
        rig.screen_fails = c.screen_fails;
        rig.ecart = c.ecart;
        auto& contact = rig.make();
        contact._trevalix_identity("DUPONT", "JEAN", "DUPONT JEAN", DOB);
        contact._trevalix_identity_reset("window_gone");
        contact._trevalix_identity("MARTIN", "LEA", std::nullopt, DOB, IDENTITY_SOURCE_ECRAN);
        contact._trevalix_identity_reset("ecran_patient_parti", IDENTITY_SOURCE_ECRAN);
        EXPECT_EQ(rig.controller->calls, c.calls);
        EXPECT_EQ(rig.counted, c.counted);
    }
}

TEST(TrevalixContact, ControllerErrorsStayInsideAndEveryCallIsStillMade)
{
    ContactRig rig;
    rig.controller->fail = true;
    auto& contact = rig.make();
    LogCapture log(APP_LOGGER_NAME);
    EXPECT_NO_THROW(contact._trevalix_observe("3400930000001"));
    EXPECT_NO_THROW(contact._trevalix_identity("DUPONT", "JEAN"));
    EXPECT_NO_THROW(contact._trevalix_identity_reset());
    EXPECT_NO_THROW(contact._trevalix_f7());
    EXPECT_EQ(rig.controller->calls, (std::vector<std::string>{"observe 3400930000001 -", "identity DUPONT JEAN -",
                                                               "reset ", "f7"}));
    EXPECT_TRUE(log.messages(spdlog::level::debug).empty());
}

TEST(TrevalixContact, AnEventCountsOnlyItsName)
{
    ContactRig rig;
    auto& contact = rig.make();
    contact._trevalix_event("alerte_affichee", json{{"patient", "DUPONT"}, {"code", "3400930000001"}});
    rig.options.increment_stat = [](const json&) { throw std::runtime_error("stats down"); };
    auto& failing = rig.make();
    EXPECT_NO_THROW(failing._trevalix_event("x"));
    EXPECT_EQ(rig.stats, std::vector<json>{json::array({{{"category", "TREVALIX"}, {"label", "alerte_affichee"}}})});
}

const char* const SHADOW = "/chat/api/trevalix-shadow-alert/";

ordered_json alert(ordered_json snapshot)
{
    ordered_json payload = ordered_json::object();
    payload["verdict"] = "hors_ordonnance";
    payload["code"] = "3400930000001";
    payload["scanned_label"] = "DOLIPRANE 1000";
    payload["num_comptoir"] = 99;
    payload["snapshot"] = std::move(snapshot);
    return payload;
}

TEST(TrevalixContact, AShadowAlertCarriesTheStationThenThePayloadWithTheScreenPicture)
{
    ContactRig rig;
    rig.code_alerte = "absent";
    rig.server.answer_json("POST", SHADOW, json{{"status", "ok"}});
    auto& contact = rig.make();
    ordered_json snapshot = ordered_json::object();
    snapshot["boites"] = 2;
    contact._trevalix_shadow_alert(alert(snapshot));

    const auto sent = rig.server.requests_to("POST", SHADOW);
    ASSERT_EQ(sent.size(), 1U);
    // The payload's own "num_comptoir" does not replace the station's.
    EXPECT_EQ(sent[0].body,
              R"({"num_pharma": "750012", "num_comptoir": 4, "pharmacy_id": "ph-9", "version": "3.2.1", )"
              R"("verdict": "hors_ordonnance", "code": "3400930000001", "scanned_label": "DOLIPRANE 1000", )"
              R"("snapshot": {"boites": 2, "ecran": {"lecture": true, "patient_a_l_ecran": false, )"
              R"("vente": "aucune", "en_pause": false, "code_alerte": "absent"}}})");
    EXPECT_EQ(rig.codes_pictured, std::vector<std::optional<std::string>>{"3400930000001"});
    EXPECT_EQ(rig.counted, std::vector<std::string>{"ecran_alerte_code_absent"});
}

TEST(TrevalixContact, AShadowAlertIsSentAsReceivedWhenTheScreenCannotAddItsPicture)
{
    struct Case {
        const char* name;
        ordered_json payload;
        bool screen_fails;
        bool pictured;
    };
    const std::vector<Case> cases{
        {"snapshot not a map", alert("texte"), false, false},
        {"no code_alerte", alert(ordered_json::object()), false, true},
        {"screen reading failing", alert(ordered_json::object()), true, true},
        {"no payload", ordered_json(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContactRig rig;
        rig.screen_fails = c.screen_fails;
        auto& contact = rig.make();
        contact._trevalix_shadow_alert(c.payload);
        const auto sent = rig.server.requests_to("POST", SHADOW);
        ASSERT_EQ(sent.size(), 1U);
        const auto body = ordered_json::parse(sent[0].body);
        if (c.payload.is_object()) {
            const bool has_picture = body["snapshot"].is_object() && body["snapshot"].contains("ecran");
            EXPECT_EQ(has_picture, c.pictured && !c.screen_fails);
            EXPECT_EQ(body["snapshot"].is_object(), c.payload["snapshot"].is_object());
        } else {
            EXPECT_EQ(body.size(), 4U);
        }
        EXPECT_EQ(rig.codes_pictured.size(), c.pictured ? 1U : 0U);
        EXPECT_TRUE(rig.counted.empty());
    }
}

TEST(TrevalixContact, AnUnreachableServerCostsOneDebugLineAndTheAlert)
{
    ContactRig rig;
    rig.options.base_url = "http://127.0.0.1:1";
    auto& contact = rig.make();
    LogCapture log(APP_LOGGER_NAME);
    EXPECT_NO_THROW(contact._trevalix_shadow_alert(alert(ordered_json::object())));
    const auto lines = log.messages(spdlog::level::debug);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].rfind("[TREVALIX] alerte silencieuse non remontée : ", 0), 0U) << lines[0];
}

} // namespace trevalix_contact_test
} // namespace velmora::counter
