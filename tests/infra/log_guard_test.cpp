/*
 * Exercises the chain that keeps patient identity out of the logs, from a single text up to whole
 * files. The first tests give strings to the redaction directly. The next wrap ring buffer sinks,
 * log through spdlog and compare what the rings received, which also fixes the order of the
 * filters: redaction, then record shaping, then repeat collapse. The collapse filter is then
 * driven alone by a hand-set clock, so no test waits for real time. The last tests run the
 * one-time purge of old log files in a temporary folder and check the marker file that ends it.
 */
#include "infra/log_guard.h"

#include <fstream>
#include <optional>
#include <set>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "core/files.h"
#include "infra/log_record_shape.h"

namespace velmora::infra {
namespace log_guard_test {

namespace fs = std::filesystem;

// ---- Redaction -------------------------------------------------------------------------------------------------

struct RedactionCase {
    std::string input;
    std::string expected;
};

TEST(Redact, ReplacesOnlyIdentityValues)
{
    // Each pair is an input and its exact output, so the table also fixes what surrounds a value.
    // For "nom=AAA BBB prenom=CCC" the value is "AAA BBB" without the blank before "prenom",
    // because that blank is still there in the output.
    const std::vector<RedactionCase> cases = {
        // Values with spaces run to the next pair.
        {"nom=AAA BBB prenom=CCC", "nom=[PII] prenom=[PII]"},
        {"Date_Naissance=01/02/1990 statut=ok", "Date_Naissance=[PII] statut=ok"},
        // Quoted values keep their quotes.
        {"{'nom': 'AAA', 'dob': '01/02/1990'}", "{'nom': '[PII]', 'dob': '[PII]'}"},
        {R"({"nom": "AAA BBB", "age": 40})", R"({"nom": "[PII]", "age": 40})"},
        {R"("titulaire" : "AAA")", R"("titulaire" : "[PII]")"},
        // Any letter case, accented capitals included; any value of an identity key.
        {"NOM=AAA", "NOM=[PII]"},
        {"Prénom: AAA", "Prénom: [PII]"},
        {"PRÉNOM=AAA", "PRÉNOM=[PII]"},
        {"patient: présent", "patient: [PII]"},
        {"dob :\t01/02/1990", "dob :\t[PII]"},
        // Keys match as whole words only.
        {"patient_id=42", "patient_id=42"},
        {"num_patient=3", "num_patient=3"},
        {"nombre=3", "nombre=3"},
        {"xnom=AAA", "xnom=AAA"},
        {"nom-prenom=AAA", "nom-prenom=[PII]"},
        // Empty values stay; a blank after the separator becomes the value.
        {"nom=", "nom="},
        {"nom=''", "nom=''"},
        {"nom = ,", "nom =[PII],"},
        // Apostrophes inside a word belong to the value, a closing one does not.
        {"nom=l'AAA", "nom=[PII]"},
        {"nom='AAA'", "nom='[PII]'"},
        {"nom=O'AAA'", "nom=[PII]'"},
        // Where a value ends.
        {"nom=AAA, age=40", "nom=[PII], age=40"},
        {"nom=AAA 12:30", "nom=[PII] 12:30"},
        {"nom=AAA (id: 5)", "nom=[PII]"},
        {"nom=AAA et prenom BBB", "nom=[PII]"},
        {"nom=AAA\nsuite du texte, fin", "nom=[PII], fin"},
        {"[PATIENT] nom=Éloïse Dupré; nir=1 85 05 78 006 084 | ok", "[PATIENT] nom=[PII]; nir=[PII]| ok"},
        // The words the program writes for a flag or a missing value are no identity; a name beginning so is.
        {"[BON-GRIPPE] assurance status=ok nir=True organisme=True",
         "[BON-GRIPPE] assurance status=ok nir=True organisme=True"},
        {"nir=False, nom=None", "nir=False, nom=None"},
        {"nom=Trueman", "nom=[PII]"},
        {"nom=True Blood", "nom=[PII]"},
        // Free text and already redacted text pass unchanged.
        {"Patient AAA BBB arrivé", "Patient AAA BBB arrivé"},
        {"nom=[PII]", "nom=[PII]"},
        {"[OCR] fenêtre C:\\Patients\\nom.txt lue", "[OCR] fenêtre C:\\Patients\\nom.txt lue"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(redact(input), expected) << "input: " << input;
    }
}

// Covers 15 keys in 2 letter cases with 3 separators, 90 pairs in all. A key added to the
// redaction is tested here only once it is added to this list too.
TEST(Redact, EveryIdentityKeyInBothCasesAndSeparators)
{
    const std::vector<std::string> keys = {"nom_prenom", "nom",      "prenom",   "prénom",         "patient_name",
                                           "patient",    "full_name", "beneficiaire", "titulaire", "identite",
                                           "identity",   "dob",       "date_naissance", "birth_date", "nir"};
    for (const auto& lower : keys) {
        // QString does the upper-casing because "é" is two bytes in UTF-8: a byte-wise toupper
        // would leave it as it is, and "PRÉNOM" would never be tried.
        const std::string upper = QString::fromStdString(lower).toUpper().toStdString();
        for (const auto& key : {lower, upper}) {
            for (const std::string separator : {"=", ": ", " = "}) {
                const std::string pair = "[T] " + key + separator;
                // The comma ends the value, so "reste=1" must come through untouched. The
                // separator, blanks included, belongs to the part that is kept.
                EXPECT_EQ(redact(pair + "Jean Dupont, reste=1"), pair + "[PII], reste=1") << pair;
            }
        }
    }
}

TEST(Redact, TextWithoutIdentityPairComesBackByteForByte)
{
    // The bytes FF and FE never occur in valid UTF-8. Converting the line to QString and back
    // would turn them into replacement characters, so equality holds only if a line without a
    // match is returned from its original bytes.
    const std::string invalid_utf8 = "[SCAN] octets \xff\xfe bruts";
    EXPECT_EQ(redact(invalid_utf8), invalid_utf8);
    EXPECT_EQ(redact(QStringLiteral("Crash: nom=AAA")), QStringLiteral("Crash: nom=[PII]"));
}

// A value so long that the pattern engine runs out of backtracking stack before it can tell where the value ends.
std::string overlong_identity_line()
{
    return "[PATIENT] nom=" + std::string(60'000, 'A') + " statut=ok";
}

TEST(Redact, TextTheEngineCannotDecideOnNeverComesBackAsItIs)
{
    const std::string line = overlong_identity_line();
    // An empty optional means "could not decide", which differs from "nothing to redact". Both
    // redact overloads turn it into the fixed placeholder, so a caller never gets the raw text
    // back.
    EXPECT_EQ(try_redact(QString::fromStdString(line)), std::nullopt);
    EXPECT_EQ(redact(line), UNREADABLE_LINE);
    EXPECT_EQ(redact(QString::fromStdString(line)).toStdString(), UNREADABLE_LINE);
    // A long line without an identity key is decided on, and kept.
    const std::string free_text = "[OCR] " + std::string(60'000, 'A');
    EXPECT_EQ(redact(free_text), free_text);
}

// ---- Sinks and installation ------------------------------------------------------------------------------------

std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring_sink()
{
    // The ring keeps the last 200 records and overwrites older ones, so a test that logs more than
    // that would lose its first lines.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);
    // With "%v" only the message is formatted, without time, level or logger name, so the tests
    // can compare exact texts.
    sink->set_pattern("%v");
    return sink;
}

// The logger keeps its own copies of the sink pointers. Wrappers put into a vector afterwards do
// not reach it, so tests that wrap the vector's entries must do so before calling this. The logger
// is not registered with spdlog either; a test that looks it up by name has to register it.
std::shared_ptr<spdlog::logger> test_logger(const std::string& name, std::vector<spdlog::sink_ptr> sinks)
{
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    // A new spdlog logger starts at info and would drop debug records itself. At trace everything
    // reaches the sinks, so a missing line is the work of a sink or a filter.
    logger->set_level(spdlog::level::trace);
    return logger;
}

std::vector<std::string> lines_of(spdlog::sinks::ringbuffer_sink_mt& sink)
{
    auto lines = sink.last_formatted();
    for (auto& line : lines) {
        // The formatter ends each record with the platform's line ending, "\r\n" on Windows and
        // "\n" elsewhere. Only the end is trimmed; line breaks inside a record stay, and the
        // record shape test relies on them.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
    }
    return lines;
}

TEST(RedactingSink, RedactsWhatReachesTheWrappedSinkAndHonoursItsLevel)
{
    const auto ring = ring_sink();
    ring->set_level(spdlog::level::info);
    const auto logger = test_logger("log_guard_sink", {make_redacting_sink(ring)});

    // spdlog fills in the arguments before a sink sees the record, so the redaction reads "nom=AAA
    // arrivé" and takes "arrivé" as part of the value.
    logger->info("[PATIENT] nom={} arrivé", "AAA");
    logger->info("[SCAN] {} boîtes, patient_id={}", 3, 42);
    // This record passes the logger, which is at trace, and must be stopped by the info level set
    // on the wrapped ring.
    logger->debug("[PATIENT] prenom=BBB");

    EXPECT_EQ(lines_of(*ring), (std::vector<std::string>{"[PATIENT] nom=[PII]", "[SCAN] 3 boîtes, patient_id=42"}));
}

TEST(RedactingSink, WritesAPlaceholderForALineItCannotDecideOnAndWarnsOnce)
{
    const auto ring = ring_sink();
    // The level is printed as well, because the notice has to arrive as a warning while each
    // placeholder keeps the level of the line it replaces.
    ring->set_pattern("%l|%v");
    const auto logger = test_logger("log_guard_undecided", {make_redacting_sink(ring)});

    logger->info(overlong_identity_line());
    logger->info("[PATIENT] nom={} arrivé", "AAA");
    // The second undecided line gets its placeholder but no new notice, so four records are
    // expected from three calls.
    logger->error(overlong_identity_line());

    const std::string placeholder(UNREADABLE_LINE);
    EXPECT_EQ(lines_of(*ring), (std::vector<std::string>{
                                   "warning|" + std::string(UNREADABLE_NOTICE),
                                   "info|" + placeholder,
                                   "info|[PATIENT] nom=[PII]",
                                   "error|" + placeholder,
                               }));
}

class InstallPiiGuard : public ::testing::Test {
protected:
    // spdlog's registry is global to the process and register_logger throws on a name already
    // taken, so the child must not outlive its test. Dropping a name that was never registered
    // does nothing, which suits the tests that do not use it.
    void TearDown() override { spdlog::drop("log_guard_child"); }

    const std::shared_ptr<spdlog::sinks::dist_sink_mt> root = std::make_shared<spdlog::sinks::dist_sink_mt>();
    const std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> console = ring_sink();
    const std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> file = ring_sink();
    const std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> extra = ring_sink();
};

TEST_F(InstallPiiGuard, GuardsRootAndLoggerHandlersOnceEach)
{
    root->add_sink(console);
    root->add_sink(file);
    // `file` is shared between the root and `app`; `child` writes through the root, like the program's loggers.
    const auto app = test_logger("log_guard_app", {file, extra});
    const auto child = test_logger("log_guard_child", {root});
    // Registration is what lets the name "log_guard_child" be resolved below; `app` is handed over
    // as a pointer and needs none.
    spdlog::register_logger(child);

    // The three new wrappers are for console, file and extra. `file` is reached through both the
    // root and `app` but counts once, and the unregistered name "log_guard_absent" adds nothing.
    // The second call finds them all guarded and returns 0.
    EXPECT_EQ(install_pii_guard(*root, {app, "log_guard_child", "log_guard_absent"}), 3u);
    EXPECT_EQ(install_pii_guard(*root, {app, "log_guard_child"}), 0u);
    EXPECT_EQ(root->sinks().at(1), app->sinks().at(0)) << "a shared handler gets one wrapper";
    EXPECT_EQ(child->sinks().at(0), root) << "a distributing sink is walked, not wrapped";

    app->info("nom={}", "AAA");
    child->info("prenom=BBB, age=40");

    // The rings are still the original sinks behind the wrappers, so they show what was really
    // written. `app` reaches file and extra, `child` reaches console and file through the root,
    // hence two lines in file and one in each of the others.
    EXPECT_EQ(lines_of(*console), (std::vector<std::string>{"prenom=[PII], age=40"}));
    EXPECT_EQ(lines_of(*file), (std::vector<std::string>{"nom=[PII]", "prenom=[PII], age=40"}));
    EXPECT_EQ(lines_of(*extra), (std::vector<std::string>{"nom=[PII]"}));
}

TEST_F(InstallPiiGuard, OnAListOfSinks)
{
    // The same sink fills two slots. It gets one wrapper, placed in both, so the count is 2 for
    // three entries and sinks[0] equals sinks[1]. Two wrappers around one sink would each keep
    // their own state.
    std::vector<spdlog::sink_ptr> sinks = {console, console, file};
    EXPECT_EQ(install_pii_guard(sinks), 2u);
    EXPECT_EQ(install_pii_guard(sinks), 0u);
    EXPECT_EQ(sinks[0], sinks[1]);
    for (const auto& sink : sinks) {
        const auto filtering = std::dynamic_pointer_cast<FilteringSink>(sink);
        ASSERT_NE(filtering, nullptr);
        EXPECT_TRUE(filtering->has_filter<PiiRedactionFilter>());
    }
}

// The collapse is installed first on purpose: the guard must still put the redaction ahead of it.
// In the opposite order the collapse would hold raw names in memory and see "nom=AAA" and
// "nom=BBB" as two different texts.
TEST_F(InstallPiiGuard, RedactionRunsBeforeRepeatCollapseSoOnlyRedactedTextsAreRemembered)
{
    const auto clock = std::make_shared<core::ManualClock>();
    std::vector<spdlog::sink_ptr> sinks = {file};
    EXPECT_TRUE(install_repeat_collapse(sinks[0], {.clock = clock}));
    EXPECT_FALSE(install_repeat_collapse(sinks[0], {.clock = clock}));
    // The sink is already wrapped for the collapse, yet it counts as newly guarded, since the
    // count follows the redaction and not the wrapper.
    EXPECT_EQ(install_pii_guard(sinks), 1u);
    const auto logger = test_logger("log_guard_order", sinks);

    logger->info("nom=AAA");
    logger->error("nom=BBB"); // same text once redacted, other level: a repeat
    logger->info("nom=CCC, age=41");

    EXPECT_EQ(lines_of(*file), (std::vector<std::string>{"nom=[PII]", "nom=[PII], age=41"}));
}

// The string constructor that takes a count repeats a single char; this repeats a part of several
// bytes, such as a four-byte escape. Zero times gives an empty string.
std::string repeated(std::string_view part, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

TEST_F(InstallPiiGuard, EveryGuardedHandlerShapesItsRecordsRightAfterTheRedaction)
{
    const auto clock = std::make_shared<core::ManualClock>();
    std::vector<spdlog::sink_ptr> sinks = {file, console};
    // Only the first sink gets the collapse. The console shows every shaped record, the file shows
    // the same ones minus repeats, and comparing them tells shaping from collapsing.
    EXPECT_TRUE(install_repeat_collapse(sinks[0], {.clock = clock}));
    EXPECT_EQ(install_pii_guard(sinks), 2u);
    for (const auto& sink : sinks) {
        const auto filtering = std::dynamic_pointer_cast<FilteringSink>(sink);
        ASSERT_NE(filtering, nullptr);
        EXPECT_EQ(filtering->filter_position<PiiRedactionFilter>(), 0u);
        EXPECT_EQ(filtering->filter_position<RecordShapeFilter>(), 1u);
    }
    EXPECT_EQ(std::dynamic_pointer_cast<FilteringSink>(sinks[0])->filter_position<RepeatCollapseFilter>(), 2u);
    const auto logger = test_logger("log_guard_shape", sinks);

    // The redaction reads the text as it was written: the value runs over the line break to the comma.
    logger->info("nom=AAA\nsuite du texte, fin\n[RENOUV] forged line");
    // "\r\n" counts as one line break and gives one continuation prefix. The key after it still
    // starts a word, so its value is redacted.
    logger->info("x\r\nprenom=BBB");
    // The same text once redacted and shaped: a repeat for the collapse.
    logger->info("nom=CCC\nsuite du texte, fin\n[RENOUV] forged line");
    // 25,000 bytes that begin no character: each is written as a four-byte escape, and the record is cut.
    logger->info("[OCR] " + std::string(25'000, '\xC3'));

    const std::string forged = "nom=[PII], fin\n  | [RENOUV] forged line";
    const std::string broken = "x\n  | prenom=[PII]";
    // "[OCR] " takes 6 bytes and each escape 4. The integer division drops the remainder, so an
    // escape that would cross the limit is left out whole, not split.
    const std::string escapes_kept = "[OCR] " + repeated("\\xC3", (RECORD_MAX_BYTES - 6) / 4);
    // The mark gives the size before escaping: 6 + 25,000 = 25,006 bytes, where the escaped text
    // would be 100,006. The mark is added after the cut, so a cut record can be longer than
    // RECORD_MAX_BYTES.
    const std::string cut = escapes_kept + "\u2026 (25006 octets)";
    EXPECT_EQ(lines_of(*console), (std::vector<std::string> {forged, broken, forged, cut}));
    EXPECT_EQ(lines_of(*file), (std::vector<std::string> {forged, broken, cut}));
}

TEST(ShapedRecord, EscapesWhatHidesTextAndCutsALongRecordBetweenCharacters)
{
    // U+202E makes the text after it display from right to left, so "fdp.exe" would read as
    // "exe.pdf" on screen. The final byte 85 begins no UTF-8 character and is escaped as a byte,
    // not as a code point.
    const std::string bidi = "[SCAN] fichier \u202Efdp.exe\u2066 lu\x85";
    EXPECT_EQ(shaped_record(bidi), "[SCAN] fichier \\u202Efdp.exe\\u2066 lu\\x85");

    std::string accented;
    while (accented.size() < 50'000) {
        accented += "é";
    }
    // The leading "a" shifts the two-byte "é" characters so that they end at odd lengths only. An
    // even limit then falls inside a character: with a limit of 10, "a" and four "é" make 9 bytes
    // and the fifth would need 11. The expected sizes below therefore depend on RECORD_MAX_BYTES
    // being even.
    const std::string shaped = shaped_record("a" + accented);
    const std::string mark = "\u2026 (50001 octets)";
    ASSERT_TRUE(shaped.ends_with(mark));
    EXPECT_EQ(shaped.size(), RECORD_MAX_BYTES - 1 + mark.size()) << "the cut falls before the character it would part";
    EXPECT_EQ(shaped.substr(0, RECORD_MAX_BYTES - 1), "a" + accented.substr(0, RECORD_MAX_BYTES - 2));
}

// ---- Repeat collapse -------------------------------------------------------------------------------------------

class RepeatCollapse : public ::testing::Test {
protected:
    // The text written for `message`, or nothing when the filter dropped it.
    std::optional<std::string> pass(RepeatCollapseFilter& filter, std::string message)
    {
        // The filter may rewrite the message in place, for instance to append the count of dropped
        // repeats. It works on the by-value copy, and the caller gets that changed text back.
        if (!filter.filter(message)) {
            return std::nullopt;
        }
        return message;
    }

    // Shared with the filters under test, so moving this clock moves their time. It starts at
    // 1,000 s, and the tests only use differences from there.
    const std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1'000.0);
};

TEST_F(RepeatCollapse, LineRepeatedEveryThreeSecondsIsWrittenOncePerWindowWithItsCount)
{
    RepeatCollapseFilter filter({.window_s = 300, .clock = clock});
    std::vector<std::pair<int, std::string>> written;
    // Between two writes the calls at 3, 6, ... 297 s are dropped, which makes 99. The call at
    // exactly 300 s is written, so the window's end is already outside it. The last call, at 603
    // s, falls in the third window and is dropped.
    for (int t = 0; t <= 603; t += 3) {
        clock->set_wall(1'000.0 + t);
        if (auto text = pass(filter, "[OCR] panneau patient introuvable")) {
            written.emplace_back(t, *text);
        }
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "[OCR] panneau patient introuvable"},
        {300, "[OCR] panneau patient introuvable (+99 répétitions supprimées)"},
        {600, "[OCR] panneau patient introuvable (+99 répétitions supprimées)"},
    };
    EXPECT_EQ(written, expected);
}

TEST_F(RepeatCollapse, AnotherTextPassesAndTheWindowCountsFromTheLastWrite)
{
    RepeatCollapseFilter filter({.window_s = 300, .clock = clock});
    EXPECT_EQ(pass(filter, "etat=A"), "etat=A");
    clock->advance(10);
    EXPECT_EQ(pass(filter, "etat=B"), "etat=B");
    // Each text has its own entry: writing etat=B in between does not make etat=A new again.
    EXPECT_EQ(pass(filter, "etat=A"), std::nullopt);
    clock->advance(289.9); // 299.9 s after the write of etat=A
    EXPECT_EQ(pass(filter, "etat=A"), std::nullopt);
    clock->advance(0.1);
    // 300 s have passed since the write of etat=A, though it was last seen only 0.1 s ago. Dropped
    // repeats do not restart the window; if they did, a line logged without pause would never be
    // written again.
    EXPECT_EQ(pass(filter, "etat=A"), "etat=A (+2 répétitions supprimées)");
}

TEST_F(RepeatCollapse, ClockSteppingBackCountsAsElapsedTime)
{
    RepeatCollapseFilter filter({.window_s = 300, .clock = clock});
    EXPECT_EQ(pass(filter, "x"), "x");
    // The step back of 400 s is longer than the 300 s window, so the text is written again, with
    // no count because nothing was dropped. Were a negative difference taken as "still recent",
    // the text would stay silent for 700 s, until the clock had passed its old value by a full
    // window.
    clock->advance(-400);
    EXPECT_EQ(pass(filter, "x"), "x");
}

TEST_F(RepeatCollapse, FullMapIsEmptiedWhenNothingInItIsOlderThanTheWindow)
{
    // The clock stands still in this test, so no entry ever becomes old enough to be pruned and
    // the limit of 400 keys can only be kept by emptying the map.
    RepeatCollapseFilter filter({.window_s = 300, .max_keys = 400, .clock = clock});
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(pass(filter, "texte " + std::to_string(i)));
    }
    // This drop shows that the full map still remembers its first text. Its count of one is lost
    // when the map is emptied, which is why "texte 0" comes back below without a suffix.
    EXPECT_EQ(pass(filter, "texte 0"), std::nullopt);
    EXPECT_EQ(pass(filter, "texte 400"), "texte 400");
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(pass(filter, "texte " + std::to_string(i)), "texte " + std::to_string(i));
    }
}

TEST_F(RepeatCollapse, FullMapForgetsOnlyTextsOlderThanTheWindow)
{
    // Three keys fill the map, so "d" triggers the prune. Only "a" is beyond 300 s and goes; "b"
    // and "c" are still dropped afterwards, which would not happen had the whole map been emptied.
    RepeatCollapseFilter filter({.window_s = 300, .max_keys = 3, .clock = clock});
    pass(filter, "a");
    clock->advance(200);
    pass(filter, "b");
    clock->advance(50);
    pass(filter, "c");
    clock->advance(100); // "a" is 350 s old, "b" 150 s, "c" 100 s
    EXPECT_EQ(pass(filter, "d"), "d");
    EXPECT_EQ(pass(filter, "b"), std::nullopt) << "a recent text survives the prune";
    EXPECT_EQ(pass(filter, "c"), std::nullopt);
}

// ---- Purge -----------------------------------------------------------------------------------------------------

class PurgeLegacyLogs : public ::testing::Test {
protected:
    fs::path folder() const { return fs::path(dir.path().toStdString()); }
    fs::path log_file() const { return folder() / "velmora_wp_feedback.log"; }
    // The log's own file name is part of the marker's name, so two logs in one folder are purged
    // independently.
    fs::path marker() const { return folder() / "pii_log_purge_done.velmora_wp_feedback.log.txt"; }

    // The temporary stream is closed at the end of the statement. Left open, the file could not be
    // deleted on Windows and the purge would report a failure.
    void touch(const std::string& name) const { std::ofstream(folder() / name) << "nom=AAA\n"; }

    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    std::string marker_text() const { return core::read_text_file(marker()).value_or("<absent>"); }

    // Created anew for each test and deleted with its contents when the fixture is destroyed, so
    // no marker carries over to the next test.
    QTemporaryDir dir;
};

TEST_F(PurgeLegacyLogs, FirstStartDeletesLogAndRotationsThenNeverAgain)
{
    for (const auto* name : {"velmora_wp_feedback.log", "velmora_wp_feedback.log.1", "velmora_wp_feedback.log.2",
                             "velmora_wp_feedback.log.3", "velmora_wp_feedback.log.old", "velmora_wp_feedback.logx",
                             "another.log", "Velmora_wp_feedback.log"}) {
        touch(name);
    }

    const PurgeResult first = purge_legacy_logs(log_file());
    // The five are the log itself, .1, .2, .3 and .old. A longer extension, another base name and
    // a name that differs in letter case are left alone.
    EXPECT_EQ(first.deleted, 5);
    EXPECT_TRUE(first.done);
    EXPECT_EQ(names(), (std::set<std::string>{"velmora_wp_feedback.logx", "another.log", "Velmora_wp_feedback.log",
                                              "pii_log_purge_done.velmora_wp_feedback.log.txt"}));
    EXPECT_EQ(marker_text(), "purge RGPD T06 effectuee ; 5 fichier(s) supprime(s)\n");

    touch("velmora_wp_feedback.log"); // the guarded log of this run
    const PurgeResult second = purge_legacy_logs(log_file());
    EXPECT_EQ(second.deleted, 0);
    // `done` means that no purge is left to do, not that this call deleted something. The marker
    // alone decides, so the new log survives.
    EXPECT_TRUE(second.done);
    EXPECT_TRUE(fs::exists(log_file()));
}

TEST_F(PurgeLegacyLogs, FailedDeletionLeavesNoMarkerAndNextStartPurgesAgain)
{
    for (const auto* name : {"velmora_wp_feedback.log", "velmora_wp_feedback.log.1", "velmora_wp_feedback.log.2"}) {
        touch(name);
    }
    // Another running copy holds rotation .1 open: deleting it fails.
    const auto held_open = [](const fs::path& path) {
        // For .1 the comparison fails first and the real deletion is never called, so the file
        // stays in place as a locked one would. Other paths go to the normal remover.
        return path.filename() != "velmora_wp_feedback.log.1" && remove_log_file(path);
    };
    const PurgeResult blocked = purge_legacy_logs(log_file(), held_open);
    // One failure does not stop the pass: the log and .2 are deleted all the same. The missing
    // marker is what makes the next start try again.
    EXPECT_EQ(blocked.deleted, 2);
    EXPECT_FALSE(blocked.done);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(names(), (std::set<std::string>{"velmora_wp_feedback.log.1"}));

    touch("velmora_wp_feedback.log"); // written by the run in between
    const PurgeResult retried = purge_legacy_logs(log_file());
    EXPECT_EQ(retried.deleted, 2);
    EXPECT_TRUE(retried.done);
    // The marker holds the count of the run that finished, here .1 and the new log, and not the
    // total of 4 over both runs.
    EXPECT_EQ(marker_text(), "purge RGPD T06 effectuee ; 2 fichier(s) supprime(s)\n");
}

TEST_F(PurgeLegacyLogs, FolderNamedLikeARotationCountsAsAFailure)
{
    touch("velmora_wp_feedback.log");
    // The folder is empty, and std::filesystem::remove deletes empty folders, so a bare call to it
    // would report 2 deletions here and leave nothing to retry.
    fs::create_directory(folder() / "velmora_wp_feedback.log.4");

    const PurgeResult result = purge_legacy_logs(log_file());
    EXPECT_EQ(result.deleted, 1);
    EXPECT_FALSE(result.done);
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(PurgeLegacyLogs, ExistingMarkerOfAnyKindStopsThePurge)
{
    touch("velmora_wp_feedback.log");
    // A folder in the marker's place shows that its existence is enough; its content is not needed
    // for the decision.
    fs::create_directory(marker());

    const PurgeResult result = purge_legacy_logs(log_file());
    EXPECT_EQ(result.deleted, 0);
    EXPECT_TRUE(result.done);
    EXPECT_TRUE(fs::exists(log_file()));
}

TEST_F(PurgeLegacyLogs, FolderThatCannotBeListedDeletesNothingAndWritesNoMarker)
{
    // The parent folder does not exist, so the listing fails. That must not pass for "nothing to
    // delete": a marker or a true `done` would end the purge before any log was looked at.
    const fs::path missing = folder() / "absent" / "velmora_wp_feedback.log";
    const PurgeResult result = purge_legacy_logs(missing);
    EXPECT_EQ(result.deleted, 0);
    EXPECT_FALSE(result.done);
    EXPECT_FALSE(fs::exists(purge_marker_path(missing)));
}

TEST_F(PurgeLegacyLogs, PathWithoutFolderPurgesTheCurrentFolder)
{
    touch("app.log");
    touch("app.log.1");
    const QString previous = QDir::currentPath();
    // An assertion, because the purge below works on a bare name: if the change of folder failed,
    // it would delete app.log files wherever the test process happens to run.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const PurgeResult result = purge_legacy_logs("app.log");
    // The current folder belongs to the whole process. It is restored before the checks, so later
    // tests are not affected and the temporary folder is no longer in use when it gets deleted.
    QDir::setCurrent(previous);

    EXPECT_EQ(result.deleted, 2);
    EXPECT_TRUE(result.done);
    EXPECT_TRUE(fs::exists(folder() / "pii_log_purge_done.app.log.txt"));
}

TEST(PurgeMarkerPath, SitsBesideTheLogWhicheverSeparatorIsUsed)
{
    // Both separators must work on any platform, although std::filesystem treats a backslash as an
    // ordinary character outside Windows. A bare name gets "./" in front, and a log in the root
    // keeps its single slash.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\ProgramData\\Velmora\\velmora_wp_feedback.log",
         "C:\\ProgramData\\Velmora\\pii_log_purge_done.velmora_wp_feedback.log.txt"},
        {"/data/Velmora/velmora_wp_feedback.log", "/data/Velmora/pii_log_purge_done.velmora_wp_feedback.log.txt"},
        {"app.log", "./pii_log_purge_done.app.log.txt"},
        {"/app.log", "/pii_log_purge_done.app.log.txt"},
    };
    for (const auto& [log_file, expected] : cases) {
        EXPECT_EQ(purge_marker_path(log_file).string(), expected) << log_file;
    }
}

} // namespace
} // namespace velmora::infra
