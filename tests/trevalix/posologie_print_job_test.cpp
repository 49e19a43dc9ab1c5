#include "trevalix/posologie_print_job.h"
#include "trevalix/posologie_view_check.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "trevalix/label_device.h"

namespace velmora::trevalix::posologie_print_job_test {

using nlohmann::json;

TEST(PosologiePrintJob, PrinterStatusAndWhetherPrintingIsPossible)
{
    const std::string off = "Impression d'étiquettes désactivée sur ce poste";
    const std::string none = "Aucune imprimante d'étiquettes — cliquez sur l'engrenage pour en choisir une";
    struct Case {
        json settings;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {{{"printer_name", "TD-2130N"}, {"enabled", false}}, off, false},
        {{{"printer_name", "TD-2130N"}, {"enabled", 0}}, off, false},
        {{{"printer_name", "TD-2130N"}, {"enabled", ""}}, off, false},
        {{{"printer_name", "TD-2130N"}, {"enabled", nullptr}}, off, false},
        {{{"printer_name", ""}}, none, false},
        {json::object(), none, false},
        {{{"printer_name", "\\\\serveur\\Brother TD-2130N"}}, "Brother TD-2130N", true},
        {{{"printer_name", "TD-2130N"}, {"enabled", true}}, "TD-2130N", true},
    };
    for (const Case& c : cases) {
        const PrinterStatus status = printer_status(c.settings);
        EXPECT_EQ(status.text, c.text) << c.settings.dump();
        EXPECT_EQ(status.ok, c.ok) << c.settings.dump();
        EXPECT_EQ(can_print(true, c.settings), c.ok) << c.settings.dump();
    }
    EXPECT_FALSE(can_print(false, {{"printer_name", "TD-2130N"}}));
    EXPECT_EQ(branding_text({{"ticket_pharmacy_name", "  Pharmacie du Pont "}}, "ticket_pharmacy_name"),
              "Pharmacie du Pont");
    EXPECT_EQ(branding_text(nullptr, "ticket_pharmacy_phone"), "");
}

TEST(PosologiePrintJob, EachLineIsReportedAndAFailureStopsNeitherTheOthersNorSaysWhatFailed)
{
    struct Reported {
        std::string key;
        bool ok;
        nlohmann::ordered_json detail;
    };
    std::vector<Reported> reported;
    std::vector<json> requests;
    int folded = 0;
    const PrintJob job{.specs = {{{"key", "A"}, {"source", "ordonnance"}, {"patient", "MARTIN"}},
                                 {{"key", "B"}, {"edited", true}},
                                 {{"source", "manuel"}, {"edited_poso", 1}}},
                       .fermer = true,
                       .settings = {{"printer_name", "TD"}},
                       .pharmacie = "Pharmacie",
                       .telephone = "01"};
    const PrintService print = [&requests](const json& spec, const json& settings) -> json {
        requests.push_back(spec);
        EXPECT_EQ(settings["printer_name"], "TD");
        if (spec.value("key", "") == "B") {
            throw LabelPrintError("StartDocFailed", "MARTIN: le pilote refuse le travail");
        }
        if (spec.value("key", "") == "A") {
            return {{"truncated", 1}, {"tier", 2}, {"pages", 3}};
        }
        return nullptr;
    };
    run_print_job(
        job, print,
        [&reported](const std::string& key, bool ok, const nlohmann::ordered_json& detail) {
            reported.push_back({key, ok, detail});
        },
        [&folded] { ++folded; });

    ASSERT_EQ(reported.size(), 3U);
    EXPECT_EQ(requests[0]["pharmacie"], "Pharmacie");
    EXPECT_EQ(requests[0]["telephone"], "01");
    EXPECT_EQ(requests[0]["patient"], "MARTIN");
    EXPECT_EQ(reported[0].detail.dump(),
              R"({"source":"ordonnance","edited":false,"edited_poso":false,"truncated":true,"tier":2,"pages":3})");
    EXPECT_EQ(reported[1].key, "B");
    EXPECT_FALSE(reported[1].ok);
    EXPECT_EQ(reported[1].detail.dump(),
              R"({"source":null,"edited":true,"edited_poso":false,"error":"StartDocFailed"})");
    EXPECT_EQ(reported[2].key, "");
    EXPECT_TRUE(reported[2].ok);
    EXPECT_EQ(reported[2].detail.dump(),
              R"({"source":"manuel","edited":false,"edited_poso":true,"truncated":false,"tier":0,"pages":1})");
    EXPECT_EQ(folded, 0); // a failed line keeps the tab open

    PrintJob whole = job;
    whole.specs = {job.specs[0]};
    run_print_job(whole, print, [](const std::string&, bool, const nlohmann::ordered_json&) {}, [&folded] { ++folded; });
    EXPECT_EQ(folded, 1);
    whole.fermer = false;
    run_print_job(whole, print, [](const std::string&, bool, const nlohmann::ordered_json&) {}, [&folded] { ++folded; });
    EXPECT_EQ(folded, 1);

    EXPECT_EQ(print_error_kind(std::make_exception_ptr(std::runtime_error("MARTIN Anne"))), "runtime_error");
    EXPECT_EQ(print_error_kind(std::make_exception_ptr(42)), "Exception");
}

TEST(PosologiePrintJob, AViewOfTheWrongShapeIsRefusedWholeBeforeUse)
{
    EXPECT_NO_THROW(check_posologie_view(nullptr));
    EXPECT_NO_THROW(check_posologie_view({{"lignes", json::array()}, {"boites", nullptr}}));
    EXPECT_NO_THROW(check_posologie_view({{"lignes", ""}, {"mode", "vide"}}));
    const json refused[] = {
        json::array(),
        "vue",
        {{"lignes", {{{"key", "A"}}, 3}}},
        {{"boites", "A"}},
        {{"boites", {nullptr}}},
    };
    for (const json& vue : refused) {
        EXPECT_THROW(check_posologie_view(vue), std::invalid_argument) << vue.dump();
    }
}

} // namespace velmora::trevalix::posologie_print_job_test
