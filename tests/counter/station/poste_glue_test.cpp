/*
 * Checks that a station setting goes to the settings file first, then to the running state, and
 * for the counter number on to re-enrolment, with a failed write stopping the chain. Each test
 * puts a ConfigStore in a temporary folder, builds a StationState from fixed starting values and
 * joins the two through a PosteGlue whose services record their calls in the fixture. Printer
 * changes go through the contract that the glue hands to the dialog. The store and the state must
 * outlive the glue, because its re-enrolment callback refers to both.
 */
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/error_text.h"
#include "counter/station/poste_glue.h"
#include "counter/station/station_state.h"
#include "settings/config_util.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace poste_glue_test {

// The starting values differ from those the tests apply (comptoir 2, EPSON TM-T20, escpos, ticket
// printing off), so an assertion can tell a change from a value that never moved.
StationStart depart(bool can_print = true, std::string hostname = "POSTE-1")
{
    StationStart start;
    start.identity.num_pharma = "12345";
    start.identity.hostname = std::move(hostname);
    start.identity.velmora_version = "1.2.3";
    start.num_comptoir = 2;
    start.printer.printer_name = "EPSON TM-T20";
    start.printer.print_backend = "escpos";
    start.printer.ticket_printing_enabled = false;
    start.printer.can_print = can_print;
    return start;
}

class PosteGlueTest : public ::testing::Test {
protected:
    std::filesystem::path dossier() const { return std::filesystem::path(tmp.path().toStdString()); }

    // The re-enrolment callback reads the file and the state at the moment it is called. That pair
    // is the evidence for the order: had either been updated later, it would still show the old
    // number.
    PosteGlue glue(StationState& state, settings::ConfigStore& store)
    {
        return PosteGlue(state, store,
            PosteGlueServices{
                .reenroler =
                    [this, &state, &store](const nlohmann::json& numero) {
                        // What the re-enrolment sees: the file and the running number already changed.
                        vu_a_l_enrolement.emplace_back(store.read().value("num_comptoir", -1), state.num_comptoir());
                        // The number is recorded before the simulated failure, so an attempt that
                        // throws also leaves a trace in numeros.
                        numeros.push_back(numero.get<int>());
                        if (reenrolement_en_panne) {
                            throw std::runtime_error("hors ligne");
                        }
                        return true;
                    },
                .lister_imprimantes = [] { return std::vector<std::string>{"A", "B"}; },
                .imprimer_test =
                    [this](const std::string& nom, const std::string& backend) {
                        tests.emplace_back(nom, backend);
                        return settings::poste::ResultatTest{true, std::nullopt};
                    },
            });
    }

    QTemporaryDir tmp;
    std::vector<std::string> erreurs_fichier;
    // Each pair is the number in the file, then the number in the running state, both as seen
    // during re-enrolment. A file without the key gives -1.
    std::vector<std::pair<long long, int>> vu_a_l_enrolement;
    std::vector<int> numeros;
    std::vector<std::pair<std::string, std::string>> tests;
    bool reenrolement_en_panne = false;
};

TEST_F(PosteGlueTest, SavedNumberGoesToTheFileThenTheStateThenReenrolsOnce)
{
    settings::ConfigStore store(dossier() / "config.json", [this](const std::string& l) { erreurs_fichier.push_back(l); });
    StationState state(depart(), Endpoints{});
    PosteGlue g = glue(state, store);
    testing::LogCapture log;

    // Zero is included because it must be treated as a real number and not as an absent one. The
    // default of -1 in the file lookup keeps the two cases apart.
    for (const int numero : {5, 0}) {
        g._apply_num_comptoir(numero);
        EXPECT_EQ(store.read().value("num_comptoir", -1), numero);
        EXPECT_EQ(state.num_comptoir(), numero);
    }
    EXPECT_EQ(numeros, (std::vector<int>{5, 0}));
    // Equal halves in each pair mean that the file and the state had both changed before
    // re-enrolment began, and two pairs for two saves mean one call each.
    EXPECT_EQ(vu_a_l_enrolement, (std::vector<std::pair<long long, int>>{{5, 5}, {0, 0}}));
    EXPECT_EQ(log.messages(spdlog::level::info),
        (std::vector<std::string>{"[POSTE] Numéro de comptoir = 5 (appliqué à chaud)",
            "[POSTE] Numéro de comptoir = 0 (appliqué à chaud)"}));

    // Re-enrolment is the last step, so its failure undoes nothing: the state keeps 7 and the
    // exception becomes a single debug line.
    reenrolement_en_panne = true;
    g._apply_num_comptoir(7);
    EXPECT_EQ(state.num_comptoir(), 7);
    EXPECT_EQ(log.messages(spdlog::level::debug),
        std::vector<std::string>{"[POSTE] ré-enrôlement du poste impossible : hors ligne"});
    EXPECT_TRUE(erreurs_fichier.empty());
}

TEST_F(PosteGlueTest, FileThatCannotBeWrittenStopsBeforeTheRunningState)
{
    // The data folder's place is taken by a file: the settings writer cannot even create the folder.
    std::ofstream(dossier() / "bloque") << "x";
    // The parent "bloque" is a regular file, so no folder can be created there and the write fails
    // before any data is stored.
    settings::ConfigStore store(dossier() / "bloque" / "config.json", [](const std::string&) {});
    StationState state(depart(), Endpoints{});
    PosteGlue g = glue(state, store);
    testing::LogCapture log;

    // The failure is caught and logged as one error. The state keeps comptoir 2 and no
    // re-enrolment is attempted.
    g._apply_num_comptoir(5);
    EXPECT_EQ(state.num_comptoir(), 2);
    EXPECT_TRUE(numeros.empty());
    const auto erreurs = log.messages_starting(spdlog::level::err, "[POSTE] Numéro de comptoir non enregistré : ");
    EXPECT_EQ(erreurs.size(), 1U);

    // Unlike the counter number, this call lets the write error out to its caller. The printer
    // name and the calibration flag must still be the starting ones afterwards.
    EXPECT_ANY_THROW(g._activer_impression("Star TSP", "gdi"));
    EXPECT_EQ(state.printer().printer_name, "EPSON TM-T20");
    EXPECT_FALSE(state.ticket_printer_calibrated());
    EXPECT_ANY_THROW(g._retirer_impression());
}

TEST_F(PosteGlueTest, ASettingsWriteTheDataFolderRefusesAppliesNothing)
{
    // A full disk: the settings file cannot be replaced.
    core::AtomicWriteSteps plein = core::system_write_steps();
    // Only the write step is replaced, with one that reports a full disk. The other steps stay
    // those of the system, so the store follows its normal path up to this error.
    plein.write_synced = [](const std::filesystem::path&, std::string_view, core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    settings::ConfigStore store(
        dossier() / "config.json", [this](const std::string& l) { erreurs_fichier.push_back(l); }, plein);
    StationState state(depart(), Endpoints {});
    PosteGlue g = glue(state, store);
    testing::LogCapture log;

    // A refused write comes back as false here, not as an exception, and the caller can tell that
    // nothing was applied.
    EXPECT_FALSE(g._apply_num_comptoir(3));
    EXPECT_EQ(state.num_comptoir(), 2);
    EXPECT_TRUE(numeros.empty()) << "no re-enrolment under a number the file does not hold";
    EXPECT_TRUE(log.messages(spdlog::level::info).empty()) << "nothing said applied";
    // The system's wording of the error is obtained through the same helper, so the comparison
    // does not depend on the language of the machine.
    const std::string cause = core::error_text(std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(
        log.messages(spdlog::level::err),
        (std::vector<std::string> {"[CONFIG] Réglages non enregistrés dans config.json : " + cause,
                                   "[POSTE] Numéro de comptoir 3 non enregistré : le poste garde le comptoir 2"}));

    const auto contrat = g._imprimante_poste();
    contrat->activer("Star TSP", "gdi");
    EXPECT_EQ(state.printer().printer_name, "EPSON TM-T20");
    EXPECT_FALSE(state.printer().ticket_printing_enabled);
    EXPECT_FALSE(state.ticket_printer_calibrated());
    // Printing is switched on directly in the state, past the file. Otherwise it would already be
    // off, and the check after retirer() could not show that the refused removal left it alone.
    PrinterValues active = state.printer();
    active.ticket_printing_enabled = true;
    state.set_printer(active);
    contrat->retirer();
    EXPECT_TRUE(state.printer().ticket_printing_enabled);
    // One report for each refused write: the counter number, the activation and the removal.
    EXPECT_EQ(erreurs_fichier.size(), 3U);
}

TEST_F(PosteGlueTest, ActivationAndRemovalThroughTheContract)
{
    settings::ConfigStore store(dossier() / "config.json", [](const std::string&) {});
    StationState state(depart(), Endpoints{});
    PosteGlue g = glue(state, store);

    const auto contrat = g._imprimante_poste();
    ASSERT_NE(contrat, nullptr);
    // The contract's starting values come from the running state: ticket printing is off there, so
    // actif is false even though a printer name is known.
    EXPECT_FALSE(contrat->actif);
    EXPECT_EQ(contrat->nom, "EPSON TM-T20");
    EXPECT_EQ(contrat->backend, "escpos");
    EXPECT_EQ(contrat->lister(), (std::vector<std::string>{"A", "B"}));
    // The raw string keeps the backslashes of a network share name, which must reach the test
    // print unchanged.
    EXPECT_EQ(contrat->tester(R"(\\CAISSE2\EPSON)", "gdi"), (settings::poste::ResultatTest{true, std::nullopt}));
    EXPECT_EQ(tests, (std::vector<std::pair<std::string, std::string>>{{R"(\\CAISSE2\EPSON)", "gdi"}}));

    contrat->activer(R"(\\CAISSE2\EPSON)", "gdi");
    auto fichier = store.read();
    EXPECT_EQ(fichier.value("printer_name", ""), R"(\\CAISSE2\EPSON)");
    EXPECT_EQ(fichier.value("print_backend", ""), "gdi");
    // The fallback is false here, and true for the removal check further down, so a key absent
    // from the file fails the test instead of passing by default.
    EXPECT_TRUE(fichier.value("ticket_printer_calibrated", false));
    EXPECT_TRUE(fichier.value("ticket_printing_enabled", false));
    EXPECT_EQ(state.printer().printer_name, R"(\\CAISSE2\EPSON)");
    EXPECT_EQ(state.printer().print_backend, "gdi");
    EXPECT_TRUE(state.printer().ticket_printing_enabled);
    EXPECT_TRUE(state.ticket_printer_calibrated());

    // Removal only switches ticket printing off. The name, the backend and the calibration flag
    // survive in both the file and the state.
    contrat->retirer();
    fichier = store.read();
    EXPECT_FALSE(fichier.value("ticket_printing_enabled", true));
    EXPECT_EQ(fichier.value("printer_name", ""), R"(\\CAISSE2\EPSON)");
    EXPECT_EQ(fichier.value("print_backend", ""), "gdi");
    EXPECT_TRUE(fichier.value("ticket_printer_calibrated", false));
    EXPECT_FALSE(state.printer().ticket_printing_enabled);
    EXPECT_EQ(state.printer().printer_name, R"(\\CAISSE2\EPSON)");
    EXPECT_TRUE(state.ticket_printer_calibrated());
}

TEST_F(PosteGlueTest, DialogOpensWithTheRunningValues)
{
    settings::ConfigStore store(dossier() / "config.json", [](const std::string&) {});
    StationState state(depart(true, ""), Endpoints{});
    // The list of taken numbers mixes a number, a text and a null. The dialog must receive it as
    // served, without conversion or filtering.
    state.set_comptoirs_pris(nlohmann::json::parse(R"([2, "3", null])"));
    PosteGlue g = glue(state, store);
    const PosteDialogInputs valeurs = g.dialog_inputs();
    EXPECT_EQ(valeurs.num_pharma, "12345");
    // An empty host name is replaced by this wording for display, while a known one such as
    // POSTE-1 is shown as it is.
    EXPECT_EQ(valeurs.hostname, "ce poste");
    EXPECT_EQ(valeurs.version, "1.2.3");
    EXPECT_EQ(valeurs.comptoir, 2);
    EXPECT_EQ(valeurs.pris, nlohmann::json::parse(R"([2, "3", null])"));
    EXPECT_EQ(valeurs.scale(20), 18);
    EXPECT_NE(valeurs.imprimante, nullptr);

    // A station that cannot print gets no printer contract at all, so users of the inputs must
    // test imprimante for null before calling it.
    StationState sans_impression(depart(false), Endpoints{});
    PosteGlue g2 = glue(sans_impression, store);
    EXPECT_EQ(g2.dialog_inputs().imprimante, nullptr);
    EXPECT_EQ(g2.dialog_inputs().hostname, "POSTE-1");
}

} // namespace poste_glue_test
} // namespace velmora::counter
