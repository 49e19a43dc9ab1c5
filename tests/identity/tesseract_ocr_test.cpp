/*
 * Checks how the OCR engine is found, configured and run, from the search for its executable to
 * the text read from an image. The search tests build a temporary tree of fake engines and give
 * the code an environment held in a map, so the real one stays untouched. Shell scripts stand for
 * the engine where a real process is wanted, and a scripted child process with a manual clock
 * covers time limits and failures. One last check uses the engine installed on the machine and is
 * skipped if there is none.
 */
#include "identity/tesseract_ocr.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/build_kind.h"

#include "core/clock.h"
#include "platform/child_process.h"
#include "platform/desk/desk.h"

namespace velmora::identity {
namespace tesseract_ocr_test {

namespace fs = std::filesystem;

// A temporary tree with fake engines, and the inputs of the search pointing into it: the bundle and executable
// folders, a fake environment ("{root}" in a value stands for the tree) and a drive C: mapped to "drive_c".
class EngineTree : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir_.path().toStdString()); }

    std::string at(const std::string& relative) const { return (root() / relative).string(); }

    // Creates the parent folders first, so a test can name a deep path directly. The default
    // content is not runnable; it serves tests that only look for a file.
    void make_file(const std::string& relative, bool executable = false, const std::string& content = "engine")
    {
        const fs::path path = root() / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the permission changes and before a test starts the script.
        std::ofstream(path) << content;
        if (executable) {
            // Adds the owner's execute bit to the existing permissions; without `add`, the call
            // would replace them and take away the right to read the script.
            fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
        }
    }

    void make_folder(const std::string& relative) { fs::create_directories(root() / relative); }

    void set(const std::string& name, std::string value)
    {
        // Searches again after each replacement, so a value such as a PATH with three "{root}"
        // entries is fully expanded. The 6 is the length of "{root}".
        for (std::size_t at = value.find("{root}"); at != std::string::npos; at = value.find("{root}")) {
            value.replace(at, 6, root().string());
        }
        env_[name] = value;
    }

    // The two environment functions keep a pointer to the fixture and use the map at the time of
    // the call, so later `set` calls are seen. The folders are fixed here instead, so the inputs
    // have to be built again once the tree has been swapped.
    EngineSearchInputs inputs()
    {
        platform::Desk desk;
        desk.drives["C:"] = root() / "drive_c";
        return EngineSearchInputs{
            .environment = [this](const std::string& name) -> std::optional<std::string> {
                // A missing variable gives no value, which is different from one set to an empty
                // text.
                const auto it = env_.find(name);
                return it == env_.end() ? std::nullopt : std::optional(it->second);
            },
            .set_environment = [this](const std::string& name, const std::string& value) { env_[name] = value; },
            .packaged = true,
            .bundle_dir = root() / "bundle",
            .exe_dir = root() / "exe",
            .current_dir_first = current_dir_,
            .path_list_separator = ':',
            .map_path = [desk](std::string_view text) { return platform::map_windows_path(text, desk); },
        };
    }

    QTemporaryDir dir_;
    std::map<std::string, std::string> env_;
    // No value means that the search does not begin with a current folder; it does not follow the
    // folder the test process is in.
    std::optional<fs::path> current_dir_;
};

// The flag beside each file matters for the bare name `tesseract`, which is found on PATH only
// when executable; the `.exe` rows succeed without it. An empty `expected` means the search must
// find nothing.
struct SearchCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> files; // relative path, executable
    std::vector<std::string> folders;
    std::map<std::string, std::string> environment;
    bool current_dir_first;
    std::optional<std::string> expected; // relative to the tree
};

const std::vector<SearchCase>& search_cases()
{
    // Most rows place two engines, or an engine and a decoy, so that they test the order and not
    // just the finding. In the PATHEXT row, bin1 exists but holds no engine and the empty entry
    // between the two colons is passed over, so bin2 wins over bin3. The order that emerges is
    // TESSERACT_CMD, the bundle copy, the copy beside the executable, the current folder if asked
    // for, PATH, then the two Program Files folders.
    static const std::vector<SearchCase> cases = {
        {"tesseract_cmd_quoted_with_blanks_and_percent_reference",
         {{"tools/my engine/tesseract.exe", false}, {"bundle/tesseract/tesseract.exe", false}},
         {},
         {{"TESSERACT_CMD", "  \"%TOOLS%/my engine/tesseract.exe\"  "}, {"TOOLS", "{root}/tools"}},
         false,
         "tools/my engine/tesseract.exe"},
        {"tesseract_cmd_dollar_references",
         {{"tools/bin/tesseract.exe", false}},
         {},
         {{"TESSERACT_CMD", "${TOOLS}/$SUB/tesseract.exe"}, {"TOOLS", "{root}/tools"}, {"SUB", "bin"}},
         false,
         "tools/bin/tesseract.exe"},
        {"tesseract_cmd_windows_path_through_drive",
         {{"drive_c/Tess/tesseract.exe", false}},
         {},
         {{"TESSERACT_CMD", "C:\\Tess\\tesseract.exe"}},
         false,
         "drive_c/Tess/tesseract.exe"},
        {"tesseract_cmd_folder_passed_over_for_shipped_copy",
         {{"bundle/tesseract/tesseract.exe", false}},
         {"tools"},
         {{"TESSERACT_CMD", "{root}/tools"}},
         false,
         "bundle/tesseract/tesseract.exe"},
        {"tesseract_cmd_missing_file_passed_over",
         {{"bundle/tesseract/tesseract.exe", false}},
         {},
         {{"TESSERACT_CMD", "{root}/nowhere/tesseract.exe"}},
         false,
         "bundle/tesseract/tesseract.exe"},
        {"tesseract_cmd_unset_reference_stays_as_written",
         {{"%NOPE%/tesseract.exe", false}},
         {},
         {{"TESSERACT_CMD", "{root}/%NOPE%/tesseract.exe"}},
         false,
         "%NOPE%/tesseract.exe"},
        {"shipped_copy_only_in_executable_folder",
         {{"exe/tesseract/tesseract.exe", false}},
         {"bundle/tesseract"},
         {},
         false,
         "exe/tesseract/tesseract.exe"},
        {"bundle_copy_before_executable_folder_copy",
         {{"bundle/tesseract/tesseract.exe", false}, {"exe/tesseract/tesseract.exe", false}},
         {},
         {},
         false,
         "bundle/tesseract/tesseract.exe"},
        {"shipped_copy_wins_over_search_path",
         {{"exe/tesseract/tesseract.exe", false}, {"bin/tesseract.exe", false}},
         {},
         {{"PATH", "{root}/bin"}, {"PATHEXT", ".COM;.EXE"}},
         false,
         "exe/tesseract/tesseract.exe"},
        {"search_path_through_pathext_in_folder_order",
         {{"bin2/tesseract.exe", false}, {"bin3/tesseract.exe", false}},
         {"bin1"},
         {{"PATH", "{root}/bin1::{root}/bin2:{root}/bin3"}, {"PATHEXT", ".COM;.EXE"}},
         false,
         "bin2/tesseract.exe"},
        {"search_path_bare_executable",
         {{"usr/bin/tesseract", true}},
         {},
         {{"PATH", "{root}/usr/bin"}},
         false,
         "usr/bin/tesseract"},
        {"search_path_bare_file_not_executable",
         {{"usr/bin/tesseract", false}},
         {},
         {{"PATH", "{root}/usr/bin"}},
         false,
         std::nullopt},
        {"current_folder_before_search_path",
         {{"cwd/tesseract.exe", false}, {"bin/tesseract.exe", false}},
         {},
         {{"PATH", "{root}/bin"}, {"PATHEXT", ".EXE"}},
         true,
         "cwd/tesseract.exe"},
        {"search_path_before_install_folders",
         {{"bin/tesseract.exe", false}, {"drive_c/Program Files/Tesseract-OCR/tesseract.exe", false}},
         {},
         {{"PATH", "{root}/bin"}, {"PATHEXT", ".EXE"}},
         false,
         "bin/tesseract.exe"},
        {"program_files_unset_defaults_to_c_program_files",
         {{"drive_c/Program Files/Tesseract-OCR/tesseract.exe", false}},
         {},
         {},
         false,
         "drive_c/Program Files/Tesseract-OCR/tesseract.exe"},
        {"program_files_wins_over_x86",
         {{"pf/Tesseract-OCR/tesseract.exe", false}, {"pf86/Tesseract-OCR/tesseract.exe", false}},
         {},
         {{"ProgramFiles", "{root}/pf"}, {"ProgramFiles(x86)", "{root}/pf86"}},
         false,
         "pf/Tesseract-OCR/tesseract.exe"},
        {"x86_install_folder_last",
         {{"drive_c/Program Files (x86)/Tesseract-OCR/tesseract.exe", false}},
         {},
         {},
         false,
         "drive_c/Program Files (x86)/Tesseract-OCR/tesseract.exe"},
        {"engine_nowhere", {}, {"bundle/tesseract/tessdata", "bin"}, {{"PATH", "{root}/bin"}}, false, std::nullopt},
    };
    return cases;
}

TEST_F(EngineTree, SearchOrderTable)
{
    for (const SearchCase& c : search_cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        // The swap gives the row an empty tree and leaves the old one in `fresh`, which deletes it
        // at the end of the pass. Otherwise an engine from an earlier row could be found in this
        // one.
        dir_.swap(fresh);
        env_.clear();
        current_dir_ = c.current_dir_first ? std::optional(root() / "cwd") : std::nullopt;
        for (const auto& [file, executable] : c.files) {
            make_file(file, executable);
        }
        for (const std::string& folder : c.folders) {
            make_folder(folder);
        }
        for (const auto& [name, value] : c.environment) {
            set(name, value);
        }
        // The inputs are built only now because they copy the root path and the current folder,
        // both of which change with each row.
        const auto found = find_tesseract_executable(inputs());
        if (c.expected) {
            ASSERT_TRUE(found.has_value());
            // Both sides are brought to canonical form, so a symbolic link in the temporary path
            // or a different spelling of the same file does not fail the row.
            EXPECT_EQ(fs::weakly_canonical(*found), fs::weakly_canonical(root() / *c.expected));
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

// Restores the process's current folder on the way out.
class CurrentFolderScope {
public:
    // The old folder is saved in the initialiser, before the body changes it; the other way round
    // would save the new one.
    explicit CurrentFolderScope(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolderScope() { fs::current_path(previous_); }
    // A copy would restore the folder a second time, perhaps after another scope had changed it.
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    fs::path previous_;
};

// "." and a relative entry of PATH name folders under the current one, where anybody may have put an engine.
TEST_F(EngineTree, RelativeSearchPathEntriesAreSkipped)
{
    // Three engines exist, and the two reached through relative entries come first in PATH. Only
    // skipping those entries can lead to the one in bin.
    make_file("tesseract.exe");
    make_file("rel/tesseract.exe");
    make_file("bin/tesseract.exe");
    set("PATH", ".:rel:{root}/bin");
    set("PATHEXT", ".EXE");
    // Makes "." and "rel" really lead to engines; from any other folder they would be missed
    // anyway and the test would prove nothing. The scope ends before the fixture removes the tree.
    const CurrentFolderScope in_tree(root());
    const auto found = find_tesseract_executable(inputs());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, root() / "bin" / "tesseract.exe");
}

TEST(EnvironmentReferences, ThreeFormsExpandedAndUnsetKept)
{
    // Knows two names only; the digit and underscore in `B_2` check that the braced form accepts
    // them.
    const platform::EnvironmentLookup environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "A") {
            return "alpha";
        }
        if (name == "B_2") {
            return "beta";
        }
        return std::nullopt;
    };
    // In `$A.exe` the name ends at the dot, so the result is `alpha.exe` and not a lookup of a
    // longer name.
    EXPECT_EQ(expand_environment_references("%A%\\x\\${B_2}/$A.exe", environment), "alpha\\x\\beta/alpha.exe");
    // An unset name keeps its signs, and a lone percent sign as in "50% off" is ordinary text.
    EXPECT_EQ(expand_environment_references("%MISSING%/$MISSING/${MISSING}/50% off", environment),
              "%MISSING%/$MISSING/${MISSING}/50% off");
    // Signs with no name after them, or with an unclosed brace, come out unchanged and raise no
    // error.
    EXPECT_EQ(expand_environment_references("$ and %% and ${", environment), "$ and %% and ${");
}

TEST_F(EngineTree, CandidateFoldersAreAlwaysTheTwoInOrder)
{
    // Nothing is created in the tree here: the two lists name the places to look, whether or not
    // they exist, with the bundle before the executable's folder. The last check does look at the
    // disk, and so finds no shipped engine.
    const auto in = inputs();
    EXPECT_EQ(candidate_tessdata_dirs(in),
              (std::vector<fs::path>{root() / "bundle" / "tesseract" / "tessdata", root() / "exe" / "tesseract" / "tessdata"}));
    EXPECT_EQ(shipped_engine_candidates(in),
              (std::vector<fs::path>{root() / "bundle" / "tesseract" / "tesseract.exe",
                                     root() / "exe" / "tesseract" / "tesseract.exe"}));
    EXPECT_EQ(portable_tesseract_exe(in), std::nullopt);
}

// ---- TESSDATA_PREFIX ---------------------------------------------------------------------------------------

struct DataDirCase {
    const char* name;
    std::optional<std::string> prefix;
    std::vector<std::string> folders;
    std::optional<std::string> expected; // the variable afterwards ("{root}" expanded)
};

TEST_F(EngineTree, DataDirTable)
{
    // A value is judged without its quotes and blanks but kept exactly as set when its folder
    // exists. The last row has the bundle's tesseract folder but no tessdata inside it, which is
    // not enough to set the variable.
    const std::vector<DataDirCase> cases = {
        {"valid_value_with_quotes_and_blanks_left_as_set", " \"{root}/mydata\" ",
         {"mydata", "bundle/tesseract/tessdata"}, " \"{root}/mydata\" "},
        {"missing_folder_replaced_by_first_candidate", "{root}/gone",
         {"bundle/tesseract/tessdata", "exe/tesseract/tessdata"}, "{root}/bundle/tesseract/tessdata"},
        {"blanks_only_replaced", "   ", {"exe/tesseract/tessdata"}, "{root}/exe/tesseract/tessdata"},
        {"absent_set_to_candidate", std::nullopt, {"exe/tesseract/tessdata"}, "{root}/exe/tesseract/tessdata"},
        {"no_candidate_leaves_missing_value", "{root}/gone", {}, "{root}/gone"},
        {"no_candidate_leaves_absent_value", std::nullopt, {"bundle/tesseract"}, std::nullopt},
    };
    for (const DataDirCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        dir_.swap(fresh);
        env_.clear();
        for (const std::string& folder : c.folders) {
            make_folder(folder);
        }
        if (c.prefix) {
            set("TESSDATA_PREFIX", *c.prefix);
        }
        // The inputs are a temporary, but their setter writes into the fixture's map, so the
        // result can be read there after the call.
        ensure_tesseract_data_dir(inputs());
        std::optional<std::string> expected = c.expected;
        // Sends the expected text through `set` to expand "{root}" as for the real value, then
        // removes the helper variable so that it does not stay in the environment.
        if (expected) {
            set("EXPECTED", *expected);
            expected = env_["EXPECTED"];
            env_.erase("EXPECTED");
        }
        const auto it = env_.find("TESSDATA_PREFIX");
        // Compares optional values, so a variable set to an empty text would not pass for one that
        // is absent.
        EXPECT_EQ(it == env_.end() ? std::nullopt : std::optional(it->second), expected);
    }
}

// ---- engine command ----------------------------------------------------------------------------------------

TEST_F(EngineTree, CommandNamingAFileIsKeptInPlainForm)
{
    // The shipped copy is there as a rival: a command that already names a file must win over it.
    // What the bridge keeps is the path with quotes removed and the reference expanded, ready to
    // start.
    make_file("tools/tesseract.exe");
    make_file("bundle/tesseract/tesseract.exe");
    set("TOOLS", "{root}/tools");
    OcrBridge bridge;
    bridge.set_command("\"%TOOLS%/tesseract.exe\"");
    ensure_tesseract_cmd(bridge, inputs());
    EXPECT_EQ(bridge.command(), at("tools/tesseract.exe"));
}

TEST_F(EngineTree, CommandNamingAMissingFileIsReplacedOrLeft)
{
    // Two stages on one bridge: with no engine anywhere the bad command stays, and once a shipped
    // copy appears the same call replaces it.
    OcrBridge bridge;
    bridge.set_command(at("gone/tesseract.exe"));
    ensure_tesseract_cmd(bridge, inputs());
    EXPECT_EQ(bridge.command(), at("gone/tesseract.exe")) << "nothing found: unchanged";

    make_file("exe/tesseract/tesseract.exe");
    ensure_tesseract_cmd(bridge, inputs());
    EXPECT_EQ(bridge.command(), at("exe/tesseract/tesseract.exe"));
}

TEST_F(EngineTree, BareCommandReplacedBySearchResultEvenWithEngineOnPath)
{
    // The bridge starts with its default command, which the engine on PATH could serve. The search
    // still decides, and TESSERACT_CMD comes before PATH in it, so the tools copy is chosen.
    make_file("usr/bin/tesseract", true);
    make_file("tools/tesseract.exe");
    set("PATH", "{root}/usr/bin");
    set("TESSERACT_CMD", "{root}/tools/tesseract.exe");
    OcrBridge bridge;
    ensure_tesseract_cmd(bridge, inputs());
    EXPECT_EQ(bridge.command(), at("tools/tesseract.exe"));
}

// ---- start-up check and reading, through fake engines --------------------------------------------------------

TEST_F(EngineTree, InitReportsVersionAndCommandOnStandardOutput)
{
    // The script answers only when its first argument is `--version`, so the check also proves how
    // the engine is called.
    make_file("exe/tesseract/tesseract.exe", true,
              "#!/bin/sh\nif [ \"$1\" = --version ]; then printf 'tesseract 5.9.1\\n leptonica-1.82.0\\n'; fi\n");
    make_folder("exe/tesseract/tessdata");
    OcrBridge bridge;
    std::ostringstream out;
    // Only the number from the first line is returned; the word before it and the leptonica line
    // are dropped.
    EXPECT_EQ(init_tesseract(bridge, inputs(), out), "5.9.1");
    // The three escaped bytes are the UTF-8 form of a long dash, written this way so the expected
    // text does not depend on the source encoding.
    EXPECT_EQ(out.str(), "  [INFO] Tesseract 5.9.1 \xE2\x80\x94 " + at("exe/tesseract/tesseract.exe") + "\n");
    // The tessdata folder beside the engine was created above, so start-up also has to set this
    // variable.
    EXPECT_EQ(env_["TESSDATA_PREFIX"], at("exe/tesseract/tessdata"));
}

TEST_F(EngineTree, VersionIsReadOnEitherOutputAndAFailingEngineRaisesWithItsWords)
{
    OcrBridge bridge;
    make_file("old/tesseract", true, "#!/bin/sh\nprintf 'tesseract 3.05.02\\n leptonica-1.74.4\\n' >&2\n");
    bridge.set_command(at("old/tesseract"));
    EXPECT_EQ(bridge.version(), "3.05.02") << "older engines write their version on the standard error";

    make_file("broken/tesseract", true, "#!/bin/sh\necho 'cannot load libtesseract' >&2\nexit 127\n");
    bridge.set_command(at("broken/tesseract"));
    try {
        (void)bridge.version();
        // Without this line a version returned quietly would let the test pass, since the checks
        // sit in the handler.
        FAIL() << "expected the engine's failure";
    } catch (const EngineRunError& error) {
        // The message joins the exit status with what the engine wrote on its standard error,
        // without the final line break.
        EXPECT_EQ(std::string(error.what()), "the engine failed (status 127): cannot load libtesseract");
    }
}

TEST_F(EngineTree, InitWithoutEngineRaisesNotFoundWithBridgeCause)
{
    OcrBridge bridge;
    bridge.set_command(at("gone/tesseract.exe"));
    std::ostringstream out;
    try {
        // The command names a missing file and the tree is empty, so both the search and the start
        // of the engine fail.
        init_tesseract(bridge, inputs(), out);
        FAIL() << "expected the engine-not-found error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), engine_not_found_message());
        EXPECT_NE(std::string(error.what()).find("Or set TESSERACT_CMD to tesseract.exe."), std::string::npos);
        // The thrown object also carries the original exception, which the cast reaches through
        // the `std::nested_exception` base. Rethrowing it shows that the cause was a failed start
        // and not a failed run.
        const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
        ASSERT_NE(nested, nullptr);
        EXPECT_THROW(nested->rethrow_nested(), EngineStartError);
    }
    // The information line is printed only after a version was obtained, so a failure leaves the
    // output empty.
    EXPECT_TRUE(out.str().empty());
}

// The fake engine prints its arguments, the first bytes of its standard input and its thread limit.
TEST_F(EngineTree, SingleLineHandsTheImageOverStandardInputAndTrimsTheText)
{
    // Bytes 2 to 4 of a PNG stream spell "PNG", which proves the image format. `cat` then drains
    // the rest, so the writer does not meet a closed pipe. The blanks, line breaks and form feed
    // around the answer are there to be trimmed.
    make_file("engine.sh", true,
              "#!/bin/sh\n"
              "signature=$(head -c 4 | tail -c 3)\n"
              "cat >/dev/null\n"
              "printf ' \\n%s|%s|%s|%s|%s %s|%s|%s\\n\\f' \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$signature\" "
              "\"${OMP_THREAD_LIMIT:-unset}\"\n");
    OcrBridge bridge;
    bridge.set_command(at("engine.sh"));
    QImage image(40, 20, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    // The first call shows the defaults, `eng` and mode 7, and the second that both can be
    // replaced. The closing 1 is the thread limit found in the engine's environment.
    EXPECT_EQ(ocr_single_line(bridge, image), "stdin|stdout|-l|eng|--psm 7|PNG|1");
    EXPECT_EQ(ocr_single_line(bridge, image, {.lang = "fra", .psm = 8}), "stdin|stdout|-l|fra|--psm 8|PNG|1");
}

TEST_F(EngineTree, FailingEngineReachesTheReader)
{
    // Reads the whole image before failing, so the error comes from the exit status and not from
    // an interrupted write.
    make_file("engine.sh", true, "#!/bin/sh\ncat >/dev/null\necho 'Failed loading language' >&2\nexit 1\n");
    OcrBridge bridge;
    bridge.set_command(at("engine.sh"));
    QImage image(10, 10, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    EXPECT_THROW(ocr_single_line(bridge, image), EngineRunError);
    // A missing program raises a different type from an engine that ran and failed, so callers can
    // tell the two apart.
    bridge.set_command(at("gone/tesseract"));
    EXPECT_THROW(ocr_single_line(bridge, image), EngineStartError);
}

// ---- one image through the engine, with a scripted engine --------------------------------------------------

// What the scripted engine was given and does. Each wait it is asked for moves the clock on by that wait.
struct EngineScript {
    std::vector<platform::LineRead> reads{};
    std::optional<platform::ExitStatus> exit{platform::ExitStatus{}};
    // Recorded.
    std::optional<platform::ChildProcessOptions> started{};
    std::string input{};
    bool killed = false;
};

class ScriptedEngine final : public platform::ChildProcess {
public:
    // Each start makes a new object that reads the script from the beginning, so one script object
    // can serve several runs.
    ScriptedEngine(std::shared_ptr<EngineScript> script, std::shared_ptr<core::ManualClock> clock)
        : script_(std::move(script)), clock_(std::move(clock))
    {
    }

    long pid() const override { return 77; }
    bool write_bytes(std::string_view bytes) override
    {
        script_->input.append(bytes);
        return true;
    }
    platform::LineRead read_line(std::size_t, double timeout_seconds) override
    {
        // Planned results come first and cost no time. After them each read is a timeout that
        // moves the clock by the requested wait, so a 30 s limit is reached at once in real time.
        // A script for a run without a limit therefore has to finish with `end` or `error`.
        if (next_ < script_->reads.size()) {
            return script_->reads[next_++];
        }
        clock_->advance(timeout_seconds);
        return {platform::ReadOutcome::timeout, {}};
    }
    void close_stdin() override {}
    void close_stdout() override {}
    std::optional<platform::ExitStatus> wait_for_exit(double timeout_seconds) override
    {
        // An engine that ends answers at once; one that does not uses up the whole wait and still
        // gives no status.
        if (!script_->exit) {
            clock_->advance(timeout_seconds);
        }
        return script_->exit;
    }
    bool running() override { return !script_->exit; }
    // Only records the call. `running` and `wait_for_exit` keep following the script, so a killed
    // engine without an exit status still reports none.
    void kill() override { script_->killed = true; }

private:
    std::shared_ptr<EngineScript> script_;
    std::shared_ptr<core::ManualClock> clock_;
    std::size_t next_ = 0;
};

class EngineRun : public ::testing::Test {
protected:
    // Without a value in `limit`, the run has no deadline. The clock given here is the one the
    // fake child advances, so elapsed time agrees on both sides.
    EngineImageRun run_with(std::optional<double> limit)
    {
        return {.program = "/opt/ocr/tesseract",
                .options = {"--psm", "6"},
                .time_limit_seconds = limit,
                .start_child =
                    [this](const platform::ChildProcessOptions& options) {
                        // Keeps the start options for the test to inspect once the run is over.
                        script->started = options;
                        return platform::ChildStart{std::make_unique<ScriptedEngine>(script, clock), {}};
                    },
                .clock = clock};
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    // A small uniform grey is enough, because the tests compare size and one pixel and do not read
    // text from it.
    QImage image = [] {
        QImage grey(12, 6, QImage::Format_Grayscale8);
        grey.fill(90);
        return grey;
    }();
};

TEST_F(EngineRun, ImageGoesInAsPngAndTextComesBackWithOneEngineThread)
{
    // The second result ends the output and also carries text, which must not be lost. The form
    // feed stays in the result here, whereas `ocr_single_line` trims it.
    script->reads = {{platform::ReadOutcome::line, "DUPONT\n"}, {platform::ReadOutcome::end, "\f"}};
    EXPECT_EQ(run_engine_on_image(image, run_with(std::nullopt)), "DUPONT\n\f");
    ASSERT_TRUE(script->started);
    EXPECT_EQ(script->started->program, "/opt/ocr/tesseract");
    EXPECT_EQ(script->started->arguments, (std::vector<std::string>{"stdin", "stdout", "--psm", "6"}));
    EXPECT_EQ(script->started->environment,
              (std::vector<std::pair<std::string, std::string>>{{"OMP_THREAD_LIMIT", "1"}}));
    EXPECT_FALSE(script->started->lowered_priority) << "the caller waits for the engine";
    // Decoding what the engine received checks the picture itself and not the encoder's exact
    // bytes. PNG loses nothing, so the grey of 90 must come back unchanged.
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(script->input.data()),
                                     static_cast<int>(script->input.size()), "PNG"));
    EXPECT_EQ(decoded.size(), image.size());
    EXPECT_EQ(qGray(decoded.pixel(5, 5)), 90);
}

TEST_F(EngineRun, TimeLimitEndsASilentOrLingeringEngine)
{
    // The script has no results, so each read times out. However the run divides its waits, they
    // must add up to exactly 30 s.
    const double started = clock->monotonic();
    EXPECT_THROW(run_engine_on_image(image, run_with(30.0)), EngineRunError) << "no output at all";
    EXPECT_TRUE(script->killed);
    EXPECT_DOUBLE_EQ(clock->monotonic(), started + 30.0) << "the limit is the whole run's";

    *script = {.reads = {{platform::ReadOutcome::end, "text"}}, .exit = std::nullopt};
    // Assigning a new script also reset `killed`, so the next check proves a second kill. The
    // deadline covers the wait for exit too: text that has already arrived does not make the run a
    // success.
    EXPECT_THROW(run_engine_on_image(image, run_with(30.0)), EngineRunError) << "output ended, no exit";
    EXPECT_TRUE(script->killed);

    // Without a limit, the engine is waited for as long as it needs.
    *script = {.reads = {{platform::ReadOutcome::timeout, {}}, {platform::ReadOutcome::end, "late"}}};
    // The first read times out, which without a limit just means reading again.
    EXPECT_EQ(run_engine_on_image(image, run_with(std::nullopt)), "late");
    EXPECT_FALSE(script->killed);
}

TEST_F(EngineRun, FailuresRaise)
{
    script->reads = {{platform::ReadOutcome::end, ""}};
    // The output ended normally, so the status alone must turn the run into a failure.
    script->exit = platform::ExitStatus{.code = 1};
    EXPECT_THROW(run_engine_on_image(image, run_with(std::nullopt)), EngineRunError);

    *script = {.reads = {{platform::ReadOutcome::error, ""}}};
    // Here the exit status is a good one but the read failed. The output may be incomplete, so the
    // run raises and the child is killed.
    EXPECT_THROW(run_engine_on_image(image, run_with(std::nullopt)), EngineRunError);
    EXPECT_TRUE(script->killed);

    EngineImageRun unstartable = run_with(std::nullopt);
    // A null child with a message is how a start reports failure; the run must check for it before
    // using the pointer.
    unstartable.start_child = [](const platform::ChildProcessOptions&) {
        return platform::ChildStart{nullptr, "No such file or directory"};
    };
    EXPECT_THROW(run_engine_on_image(image, unstartable), EngineStartError);
    unstartable.program.clear();
    EXPECT_THROW(run_engine_on_image(image, unstartable), EngineStartError);
}

// The engine of this machine, found on the real PATH, reads a rendered line.
TEST(InstalledEngine, FindsAndReadsOneLine)
{
    EngineSearchInputs in = current_engine_search_inputs();
    // Takes away the setter, so start-up gets no function for changing this process's environment.
    in.set_environment = {};
    // A machine without an engine is a valid place to run the tests, so the case is skipped and
    // not failed.
    if (!find_tesseract_executable(in)) {
        GTEST_SKIP() << "no OCR engine installed";
    }
    OcrBridge bridge;
    std::ostringstream out;
    const std::string version = init_tesseract(bridge, in, out);
    EXPECT_FALSE(version.empty());
    EXPECT_TRUE(fs::exists(bridge.command()));

    QImage image(420, 80, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        // The painter lives in its own block because it must finish with the image before the
        // reader uses it.
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("Liberation Sans"), 28));
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("DUPONT 1975"));
    }
    EXPECT_EQ(ocr_single_line(bridge, image), "DUPONT 1975");
}

// ---- diagnostics -------------------------------------------------------------------------------------------

TEST_F(EngineTree, DiagnosticsRecordAndText)
{
    make_file("bundle/tesseract/tesseract.exe");
    const TesseractDiagnostics record = diagnostics(inputs());
    // The file alone is enough for the engine to be listed. The two tessdata candidates appear in
    // the record although neither folder was created.
    const std::string exe = at("bundle/tesseract/tesseract.exe");
    // The text follows the style of a Python dictionary, with single quotes and `True`, while the
    // JSON form below uses its own spelling for the same fields.
    EXPECT_EQ(record.text(), "{'packaged': True, 'bundle_dir': '" + at("bundle") + "', 'exe_dir': '" + at("exe")
                                 + "', 'tesseract_exe': '" + exe + "', 'tessdata_candidates': ['"
                                 + at("bundle/tesseract/tessdata") + "', '" + at("exe/tesseract/tessdata") + "']}");
    // Comparing the dumped text and not the values also checks the order of the keys, which
    // `ordered_json` keeps as written.
    EXPECT_EQ(record.to_json().dump(),
              nlohmann::ordered_json({{"packaged", true},
                                      {"bundle_dir", at("bundle")},
                                      {"exe_dir", at("exe")},
                                      {"tesseract_exe", exe},
                                      {"tessdata_candidates", {at("bundle/tesseract/tessdata"), at("exe/tesseract/tessdata")}}})
                  .dump());
}

TEST_F(EngineTree, DiagnosticsWithoutEngineHoldsNull)
{
    const TesseractDiagnostics record = diagnostics(inputs());
    // One missing engine takes three forms: no value in the record, `None` in the text and null in
    // the JSON. The key is present in both outputs.
    EXPECT_EQ(record.tesseract_exe, std::nullopt);
    EXPECT_NE(record.text().find("'tesseract_exe': None, 'tessdata_candidates': ["), std::string::npos);
    EXPECT_TRUE(record.to_json()["tesseract_exe"].is_null());
}

TEST(EngineSearch, ThisProgramsInputsTellTheBuildItIs)
{
    // The same answer as the start-up diagnostics' frozen marker: a development build is not the packaged one.
    EXPECT_EQ(engine_search_inputs_for("/opt/velmora").packaged, core::PACKAGED_BUILD);
    // The fixture always claims a packaged build, so only inputs made by the program's own
    // function can show that the flag follows the build.
    EXPECT_EQ(diagnostics(engine_search_inputs_for("/opt/velmora")).packaged, core::PACKAGED_BUILD);
}

TEST_F(EngineTree, DiagnosticsSurviveAFailingSearch)
{
    EngineSearchInputs in = inputs();
    in.environment = [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("registry gone"); };
    const TesseractDiagnostics record = diagnostics(in);
    // The failure takes the place of the path, with the exception's type and message, so a record
    // is still produced. The other fields do not depend on the search and keep their normal
    // values.
    EXPECT_EQ(record.tesseract_exe, "<erreur: runtime_error: registry gone>");
    EXPECT_TRUE(record.packaged);
    EXPECT_EQ(record.bundle_dir, at("bundle"));
    EXPECT_EQ(record.exe_dir, at("exe"));
    EXPECT_EQ(record.tessdata_candidates.size(), 2U);
}

} // namespace
} // namespace velmora::identity
