/*
 * Checks how a PDF path is opened or printed, with fakes in place of the shell, registry, folders,
 * default printer and failure box, so the fixture tests start no real program. Each test sets the
 * fakes' state, passes a fresh hooks() value to the function under test, then reads back the
 * recorded calls, boxes and warnings. The fakes keep their state for a whole test, so later steps
 * rely on what earlier ones left or cleared. The remaining tests cover the printer name rule, the
 * recording shell and Windows path normalisation.
 */
#include "entretien/pdf_ouverture.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "entretien/interview_constants.h"
#include "platform/desk/recorded_shell_files.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"

namespace velmora::entretien {
namespace pdf_ouverture_test {

using Calls = std::vector<std::vector<std::string>>;

// Records each call; a program or verb listed in `refus` fails with that text.
struct FakeShell final : platform::ShellFiles {
    // Attempts in order, including the ones that threw.
    Calls calls;
    // Keyed by "open", "print" or a program's file name; the value becomes the ShellError text.
    std::map<std::string, std::string> refus;

    // The call is stored before the refusal is looked up, so a failed attempt still shows in
    // calls. The fallback tests depend on this to see both the failed step and the next one.
    void run(std::vector<std::string> call, const std::string& cle)
    {
        calls.push_back(call);
        if (const auto it = refus.find(cle); it != refus.end()) {
            throw platform::ShellError(it->second);
        }
    }
    void open_default(const std::string& path) override { run({"open", path}, "open"); }
    void print(const std::string& path) override { run({"print", path}, "print"); }
    // The key is the file name of the first argument, so a full path ending in msedge.exe matches
    // a refusal listed as "msedge.exe". The list must not be empty, because front() is read.
    void start_detached(const std::vector<std::string>& arguments) override
    {
        run(arguments, std::filesystem::path(arguments.front()).filename().string());
    }
};

// App Paths values by hive.
struct FakeRegistry final : platform::Registry {
    // A hive with no entry here behaves as if the value did not exist.
    std::map<platform::RegistryHive, std::string> edge;
    bool key_exists(platform::RegistryHive, platform::RegistryView, std::string_view) const override { return false; }
    std::optional<std::vector<std::string>> subkeys(platform::RegistryHive, platform::RegistryView,
                                                    std::string_view) const override
    {
        return std::nullopt;
    }
    // Answers only for the unnamed value of EDGE_APP_PATH, whatever the registry view, so a lookup
    // under another key or name finds nothing.
    std::optional<platform::RegistryValue> value(platform::RegistryHive hive, platform::RegistryView,
                                                 std::string_view key, std::string_view name) const override
    {
        const auto it = edge.find(hive);
        if (it == edge.end() || key != EDGE_APP_PATH || !name.empty()) {
            return std::nullopt;
        }
        return it->second;
    }
};

struct PdfOuvertureTest : ::testing::Test {
    // Must stay declared before root, whose initialiser reads dir.path(): members are initialised
    // in declaration order. The folder is removed with the fixture.
    QTemporaryDir dir;
    std::filesystem::path root = dir.path().toStdString();
    // A name missing here counts as unset. It starts empty, so the program data folder falls back
    // to root / "pd".
    std::map<std::string, std::string> env;
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    std::optional<std::string> imprimante;
    std::vector<std::string> boites;

    // The lambdas capture this and read env and imprimante when called, so the result must not
    // outlive the fixture. The shell and registry are shared pointers, so what the code under test
    // does to them is visible to the test.
    PdfOuvertureHooks hooks()
    {
        return {.shell = shell,
                .registry = registry,
                .folders = {.environment = [this](const std::string& name) -> std::optional<std::string> {
                                const auto it = env.find(name);
                                return it == env.end() ? std::nullopt : std::optional(it->second);
                            },
                            .folder_map = {},
                            .default_program_data = root / "pd"},
                .imprimante_par_defaut = [this] { return imprimante; },
                .signaler_pdf_non_ouvert = [this](const std::string& path, QObject*) { boites.push_back(path); }};
    }
    // Creates a one-byte file and its parent folders under root. The temporary stream closes at
    // the end of its statement, so the file is complete on return.
    std::filesystem::path fichier(const std::filesystem::path& relatif)
    {
        const auto path = root / relatif;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
};

// The order under test is default action, then Edge, then Explorer with the box. Only the first
// two count as opened and return true.
TEST_F(PdfOuvertureTest, OpeningFallsBackToEdgeThenToExplorerAndTheBox)
{
    testing::LogCapture capture("velmora.entretien");
    // Stays in force until refus.clear(), so the first three openings all have to go past the
    // default action.
    shell->refus["open"] = "aucune application associée";
    // Without Edge: Explorer with the file selected, then the box; the answer is false.
    EXPECT_FALSE(open_path("C:/Users/Public/Documents/OVELA/./fiche.pdf", nullptr, hooks()));
    // Explorer receives the normalised form: backslashes, with the "./" step removed.
    EXPECT_EQ(shell->calls.back(),
              (std::vector<std::string>{"explorer", "/select,", R"(C:\Users\Public\Documents\OVELA\fiche.pdf)"}));
    // The box gets the path exactly as the caller wrote it, not the normalised one.
    EXPECT_EQ(boites, std::vector<std::string>{"C:/Users/Public/Documents/OVELA/./fiche.pdf"});
    EXPECT_EQ(capture.messages(spdlog::level::warn),
              std::vector<std::string>{"[ENTRETIEN] open échoué : aucune application associée"});

    // With Edge under ProgramFiles: Edge starts with the absolute path, no box.
    env["ProgramFiles"] = (root / "pf").string();
    const auto edge = fichier("pf/Microsoft/Edge/Application/msedge.exe");
    shell->calls.clear();
    EXPECT_TRUE(open_path("absent.pdf", nullptr, hooks()));
    // The relative name is resolved against the working directory before it is handed to Edge. The
    // file does not exist, and that does not stop the launch.
    EXPECT_EQ(shell->calls.back(),
              (std::vector<std::string>{edge.string(), std::filesystem::absolute("absent.pdf").string()}));
    // Still the single box from the first opening.
    EXPECT_EQ(boites.size(), 1U);

    // Edge refusing to start: on to Explorer.
    shell->refus["msedge.exe"] = "refused";
    // Edge is still found on disk, but its start throws, which must lead to the same ending as
    // having no Edge.
    EXPECT_FALSE(open_path("x.pdf", nullptr, hooks()));
    EXPECT_EQ(shell->calls.back().front(), "explorer");
    EXPECT_EQ(boites.size(), 2U);

    // The default action working: nothing else is tried.
    shell->refus.clear();
    shell->calls.clear();
    EXPECT_TRUE(open_path("x.pdf", nullptr, hooks()));
    // The default action gets the path as given, without making it absolute.
    EXPECT_EQ(shell->calls, (Calls{{"open", "x.pdf"}}));
}

TEST_F(PdfOuvertureTest, EdgeIsFoundThroughItsCleanedAppPathsFirst)
{
    const auto manquant = root / "nulle" / "msedge.exe";
    const auto present = fichier("hkcu/msedge.exe");
    // This value names a file that does not exist, so it has to be passed over for the other
    // hive's value, which carries quotes and a trailing space that must be stripped.
    registry->edge[platform::RegistryHive::local_machine] = manquant.string();
    registry->edge[platform::RegistryHive::current_user] = "\"" + present.string() + "\" ";
    env["ProgramFiles(x86)"] = (root / "x86").string();
    fichier("x86/Microsoft/Edge/Application/msedge.exe");
    // The Program Files copy exists too, so this also proves that the registry goes first.
    EXPECT_EQ(detail::_chemin_edge(hooks()), present.string());

    registry->edge.clear();
    EXPECT_EQ(detail::_chemin_edge(hooks()), (root / "x86/Microsoft/Edge/Application/msedge.exe").string());
    // The x86 file is still on disk, but without the variable nothing leads to it.
    env.clear();
    EXPECT_EQ(detail::_chemin_edge(hooks()), std::nullopt);
}

TEST_F(PdfOuvertureTest, PrintsOnlyOnASafeDefaultPrinterElseOpens)
{
    testing::LogCapture capture("velmora.entretien");
    // With no ProgramData variable set, settings are read under default_program_data, hence root /
    // "pd". The file names the receipt printer, which must not get the PDF.
    const auto config = root / "pd" / "Velmora" / "config.json";
    ASSERT_TRUE(core::unheld::write_file_atomic(config, R"({"printer_name": "EPSON TM-T20III"})"));

    imprimante = "HP LaserJet Pro M404";
    EXPECT_TRUE(print_path("f.pdf", nullptr, hooks()));
    EXPECT_EQ(shell->calls, (Calls{{"print", "f.pdf"}}));

    // No default printer, a virtual printer, and the configured receipt printer in other case with
    // outer spaces: each opens the PDF without trying to print, and still returns true.
    for (const std::optional<std::string>& refusee :
         {std::optional<std::string>(), std::optional<std::string>("Microsoft Print to PDF"),
          std::optional<std::string>(" epson tm-t20iii ")}) {
        imprimante = refusee;
        shell->calls.clear();
        EXPECT_TRUE(print_path("f.pdf", nullptr, hooks()));
        EXPECT_EQ(shell->calls, (Calls{{"open", "f.pdf"}})) << refusee.value_or("<none>");
    }

    // The print verb refused: logged, then opened.
    imprimante = "Imprimante bureau";
    shell->refus["print"] = "no print action";
    shell->calls.clear();
    EXPECT_TRUE(print_path("f.pdf", nullptr, hooks()));
    EXPECT_EQ(shell->calls, (Calls{{"print", "f.pdf"}, {"open", "f.pdf"}}));
    // The comparison is exact, so the printers turned down earlier must not have added a warning;
    // only the failed print verb does.
    EXPECT_EQ(capture.messages(spdlog::level::warn),
              std::vector<std::string>{"[ENTRETIEN] print échoué : no print action — ouverture à la place"});
}

TEST_F(PdfOuvertureTest, ReceiptPrinterComesFromThePlainSettingsFileOnly)
{
    const auto config = root / "pd" / "Velmora" / "config.json";
    // No settings file yet: the answer is an empty name, not an error.
    EXPECT_EQ(detail::_imprimante_ticket_du_poste(hooks()), "");
    ASSERT_TRUE(core::unheld::write_file_atomic(config, R"({"printer_name": "POS-58"})"));
    EXPECT_EQ(detail::_imprimante_ticket_du_poste(hooks()), "POS-58");
    // The same JSON behind a UTF-8 byte order mark is treated as unreadable and gives an empty
    // name.
    ASSERT_TRUE(core::unheld::write_file_atomic(config, "\xEF\xBB\xBF{\"printer_name\": \"POS-58\"}"));
    EXPECT_EQ(detail::_imprimante_ticket_du_poste(hooks()), "");
}

TEST(ImprimanteA4Sure, RealOfficePrintersOnly)
{
    struct Case {
        const char* nom;
        const char* ticket;
        bool sure;
    };
    // The maker's name alone does not decide: EPSON ET-2810 passes while EPSON TM-T20III does not.
    // " Caisse 1 " is refused because it equals the receipt printer once case and outer spaces are
    // ignored. An unfamiliar name such as "Imprimante bureau" is accepted.
    const Case cases[] = {
        {"", "", false},
        {"Microsoft Print to PDF", "", false},
        {"Fax", "", false},
        {"OneNote for Windows 10", "", false},
        {"Envoyer vers OneNote 2016", "", false},
        {" Caisse 1 ", "caisse 1", false},
        {R"(\\SERVEUR\HP LaserJet Pro M404)", "", true},
        {"EPSON ET-2810 Series", "", true},
        {"EPSON L3150 Series", "", true},
        {"Imprimante bureau", "", true},
        {"POS-80", "", false},
        {"EPSON TM-T20III Receipt", "", false},
        {"Brother TD-4550DNWB", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imprimante_a4_sure(c.nom, c.ticket), c.sure) << c.nom;
    }
}

TEST(RecordedShellFiles, VerbsAreRecordedAndAnsweredFromTheDesk)
{
    testing::SimDesk desk;
    // Outcomes are keyed by "shell" plus the verb, or by the program's file name. A call with no
    // outcome, such as explorer below, succeeds.
    desk.set_section("commands", {{"record", "calls.jsonl"},
                                  {"outcomes", {{"shell print", {{"exit_code", 31}}},
                                                {"msedge.exe", {{"not_started", "missing"}}}}}});
    desk.write();
    platform::RecordedShellFiles shell(std::make_shared<platform::DeskSource>());
    EXPECT_NO_THROW(shell.open_default("a.pdf"));
    EXPECT_THROW(shell.print("a.pdf"), platform::ShellError);
    EXPECT_THROW(shell.start_detached({R"(C:\Edge\msedge.exe)", "a.pdf"}), platform::ShellError);
    EXPECT_NO_THROW(shell.start_detached({"explorer", "/select,", R"(C:\a.pdf)"}));
    // One JSON array per line in call order, failed calls included. Verbs are prefixed with
    // "shell", while started programs are recorded as their bare argument list.
    EXPECT_EQ(core::read_file_bytes(desk.folder() / "calls.jsonl").value_or(""),
              "[\"shell\",\"open\",\"a.pdf\"]\n[\"shell\",\"print\",\"a.pdf\"]\n"
              "[\"C:\\\\Edge\\\\msedge.exe\",\"a.pdf\"]\n[\"explorer\",\"/select,\",\"C:\\\\a.pdf\"]\n");
}

TEST(CheminWindowsNormalise, CollapsesLikeNtpath)
{
    // The double slash collapses, "." disappears and "c/.." cancels out, leaving a, b and d.pdf.
    EXPECT_EQ(detail::chemin_windows_normalise("C:/a//b/./c/../d.pdf"), R"(C:\a\b\d.pdf)");
    // The two leading backslashes of a network path must survive the collapsing of separators.
    EXPECT_EQ(detail::chemin_windows_normalise(R"(\\srv\share\x\..\y.pdf)"), R"(\\srv\share\y.pdf)");
    // A leading ".." in a relative path has no parent to cancel, so it stays.
    EXPECT_EQ(detail::chemin_windows_normalise("../a/./b"), R"(..\a\b)");
}

} // namespace pdf_ouverture_test
} // namespace velmora::entretien
