#include "trevalix/label_print_job.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "trevalix/label_device.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::label_print_job_test {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(LabelPrintJob, EachLineIsPrintedInTurnAndAFailureNeverStopsTheNext)
{
    const LabelPrintJob job{
        .specs = {{{"key", "ordo:1"}, {"source", "ordonnance"}, {"posologie", "1 cp"}, {"pharmacie", "ancienne"}},
                  {{"key", "panier:2"}, {"source", "panier"}, {"edited", true}},
                  {{"posologie", "2 cp"}, {"edited_poso", 1}}},
        .fermer = true,
        .settings = {{"printer_name", "Brother TD-2130N"}},
        .pharmacie = "Pharmacie du Centre",
        .telephone = "01 23 45 67 89"};
    std::vector<json> requests;
    const LabelPrintFn print = [&](const json& request, const json& settings) -> json {
        EXPECT_EQ(settings, job.settings);
        requests.push_back(request);
        if (requests.size() == 1) {
            return {{"truncated", true}, {"tier", 2}, {"pages", 3}, {"lines", 2}};
        }
        if (requests.size() == 2) {
            throw LabelPrintError("WinError5", "(5, accès refusé) pour DUPONT");
        }
        return nullptr;
    };
    std::vector<PrintedLine> lines;
    EXPECT_FALSE(run_label_print_job(job, print, [&](const PrintedLine& line) { lines.push_back(line); }));

    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["pharmacie"], "Pharmacie du Centre");
    EXPECT_EQ(requests[0]["telephone"], "01 23 45 67 89");
    EXPECT_EQ(requests[0]["posologie"], "1 cp");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].key, "ordo:1");
    EXPECT_TRUE(lines[0].ok);
    EXPECT_EQ(lines[0].detail.dump(), R"({"source":"ordonnance","edited":false,"edited_poso":false,)"
                                      R"("truncated":true,"tier":2,"pages":3})");
    EXPECT_EQ(lines[1].key, "panier:2");
    EXPECT_FALSE(lines[1].ok);
    EXPECT_EQ(lines[1].detail.dump(),
              R"({"source":"panier","edited":true,"edited_poso":false,"error":"WinError5"})");
    EXPECT_EQ(lines[2].key, "");
    EXPECT_TRUE(lines[2].ok);
    EXPECT_EQ(lines[2].detail.dump(), R"({"source":null,"edited":false,"edited_poso":true,)"
                                      R"("truncated":false,"tier":0,"pages":1})");
}

TEST(LabelPrintJob, TheTabFoldsOnlyAfterPrintingEveryLineOfAFullRequest)
{
    const auto ok = [](const json&, const json&) -> json { return json::object(); };
    const auto none = [](const PrintedLine&) {};
    EXPECT_TRUE(run_label_print_job({.specs = {{{"key", "a"}}}, .fermer = true}, ok, none));
    EXPECT_FALSE(run_label_print_job({.specs = {{{"key", "a"}}}, .fermer = false}, ok, none));
    const auto odd = [](const json&, const json&) -> json { return 3; };
    std::vector<PrintedLine> lines;
    EXPECT_FALSE(run_label_print_job({.specs = {{{"key", "a"}}}, .fermer = true}, odd,
                                     [&](const PrintedLine& line) { lines.push_back(line); }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].detail["error"], "BadPrintResult");
}

TEST(LabelPrintJob, ErrorKindsAreBareNamesNeverMessages)
{
    const auto kind = [](auto error) { return print_error_kind(std::make_exception_ptr(error)); };
    EXPECT_EQ(kind(LabelPrintError("NoLabelPrinter", "aucune imprimante d'étiquettes configurée")),
              "NoLabelPrinter");
    EXPECT_EQ(kind(std::invalid_argument("DUPONT Marie")), "invalidargument");
    std::exception_ptr json_error;
    try {
        static_cast<void>(json(1).get<std::string>());
    } catch (...) {
        json_error = std::current_exception();
    }
    EXPECT_EQ(print_error_kind(json_error), "typeerror");
    EXPECT_EQ(kind(42), "UnknownError");
}

TEST(LabelPrintJob, BrandingTextsAreTrimmedAndAFailingBrandingGivesNone)
{
    const auto branding = [] { return json{{"ticket_pharmacy_name", "  Pharmacie du Centre "}, {"ticket_pharmacy_phone", nullptr}}; };
    EXPECT_EQ(branding_text(branding, "ticket_pharmacy_name"), "Pharmacie du Centre");
    EXPECT_EQ(branding_text(branding, "ticket_pharmacy_phone"), "");
    EXPECT_EQ(branding_text([]() -> json { throw std::runtime_error("x"); }, "ticket_pharmacy_name"), "");
    EXPECT_EQ(branding_text({}, "ticket_pharmacy_name"), "");
}

TEST(LabelPrintJob, LogLinesSayWhatHappenedWithoutContent)
{
    const velmora::testing::LogCapture log(TREVALIX_LOGGER);
    log_printed_line(true, {{"truncated", true}});
    log_printed_line(true, json::object());
    log_printed_line(false, {{"error", "WinError5"}});
    log_printed_line(false, json::object());
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[POSOLOGIE] étiquette imprimée (texte tronqué)",
                                        "[POSOLOGIE] étiquette imprimée"}));
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[POSOLOGIE] impression étiquette échouée : WinError5",
                                        "[POSOLOGIE] impression étiquette échouée : "}));
}

} // namespace velmora::trevalix::label_print_job_test
