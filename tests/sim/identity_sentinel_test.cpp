// The identity check finds the simulated patient's name, first name or birth date wherever a run left them.
#include <algorithm>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/counter_desk.h"
#include "sim/identity_sentinel.h"
#include "sim/outside_watch.h"

namespace identity_sentinel_test {

using velmora::sim::identity_leaks;
using velmora::sim::SentinelInputs;

const velmora::sim::SimPatient PATIENT{.nom = "QUENTAVIRE", .prenom = "ISOLDINE", .dob = "23/09/1961"};

velmora::fakes::RecordedRequest request(std::string target, std::string body, velmora::fakes::NameValues headers = {})
{
    velmora::fakes::RecordedRequest recorded;
    recorded.method = "POST";
    recorded.path = target.substr(0, target.find('?'));
    recorded.target = std::move(target);
    recorded.body = std::move(body);
    recorded.headers = std::move(headers);
    return recorded;
}

TEST(IdentitySentinel, FindsEachMarkInEachKindOfPlace)
{
    struct Case {
        const char* name;
        velmora::fakes::RecordedRequest request;
        const char* mark;
    };
    const Case cases[] = {
        {"name in a body, another case", request("/chat/api/eligibility-stats/", R"({"n": "Quentavire"})"), "quentavire"},
        {"first name in a URL", request("/chat/api/x/?q=isoldine", ""), "isoldine"},
        {"birth date as written", request("/a/", "dob=23/09/1961"), "23/09/1961"},
        {"birth date in ISO form", request("/a/", R"({"d": "1961-09-23"})"), "1961-09-23"},
        {"birth date packed", request("/a/", "19610923"), "19610923"},
        {"name in a header", request("/a/", "", {{"X-Patient", "QUENTAVIRE"}}), "quentavire"},
    };
    for (const Case& c : cases) {
        const auto leaks = identity_leaks(PATIENT, SentinelInputs{.requests = {{"main server", c.request}}});
        ASSERT_EQ(leaks.size(), 1U) << c.name;
        EXPECT_NE(leaks[0].find(c.mark), std::string::npos) << c.name << ": " << leaks[0];
        EXPECT_NE(leaks[0].find("main server POST /"), std::string::npos) << leaks[0];
    }
}

TEST(IdentitySentinel, LooksIntoEveryFileOfTheFoldersAndTheOutputButNotElsewhere)
{
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    std::filesystem::create_directories(root / "config");
    std::ofstream(root / "config" / "queue.jsonl") << R"({"prenom": "Isoldine"})";
    std::ofstream(root / "clean.log") << "[PATIENT] New patient detected\n";

    const auto leaks = identity_leaks(
        PATIENT, SentinelInputs{.folders = {root},
                                .texts = {{"the counter's output", "[PATIENT] 2 eligibilities"}},
                                .requests = {{"main server", request("/chat/api/log-startup/", R"({"a": 1})")}}});
    ASSERT_EQ(leaks.size(), 1U);
    EXPECT_NE(leaks[0].find("queue.jsonl"), std::string::npos) << leaks[0];

    EXPECT_EQ(identity_leaks(PATIENT, SentinelInputs{.texts = {{"output", "Isoldine est là"}}}).size(), 1U);
}

// A text written in UTF-16, as Windows programs write theirs: the mark's letters with a zero byte beside each.
std::string utf16(const std::string& ascii, bool little_endian)
{
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return bytes;
}

TEST(IdentitySentinel, FindsTheIdentityInEveryFileAndFileNameOfTheSessionButThePatientDocuments)
{
    QTemporaryDir folder;
    velmora::sim::CounterDesk desk(std::filesystem::path(folder.path().toStdString()) / "session",
                                   nlohmann::json{{"pharmacy_id", "PH-1"}}, "EPSON TM-T20III Receipt");
    // RarAzuvuv's screen shows her: the simulation's own files are not the program's.
    desk.show_billing_window(PATIENT);
    struct Case {
        std::filesystem::path file;
        std::string content;
        const char* mark;
    };
    const Case cases[] = {
        {desk.spool_dir() / "EPSON" / "job-1.raw", utf16("Patient: Quentavire", true), "quentavire\" in UTF-16"},
        {desk.public_dir() / "Documents" / "fiche.txt", utf16("ne le 1961-09-23", false), "1961-09-23\" in UTF-16"},
        {desk.local_app_data_dir() / "Temp" / "draft.json", R"({"prenom": "ISOLDINE"})", "isoldine\""},
        {desk.data_dir() / "config" / "queue.jsonl", utf16("23/09/1961", true), "23/09/1961\" in UTF-16"},
        // Folders the program writes beside the known ones: the drive itself and its private runtime folder.
        {desk.root() / "drives" / "C" / "Users" / "notes.txt", "ISOLDINE", "isoldine\""},
        {desk.runtime_dir() / "state.json", "19610923", "19610923\""},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(c.file.parent_path());
        std::ofstream(c.file, std::ios::binary) << c.content;
    }
    // A file whose name only is the patient's: its name is read as well.
    const std::filesystem::path named = desk.root() / "drives" / "C" / "Temp" / "Quentavire_fiche.pdf";
    std::filesystem::create_directories(named.parent_path());
    std::ofstream(named, std::ios::binary) << "%PDF-1.4";
    std::ofstream(desk.spool_dir() / "clean.raw", std::ios::binary) << utf16("PARACETAMOL 1000MG", true);
    // The patient documents, in their folder, by her name and with her name: by design.
    for (const auto& documents : desk.patient_documents_folders()) {
        std::filesystem::create_directories(documents / "Angine");
        std::ofstream(documents / "Angine" / "QUENTAVIRE_ISOLDINE_Angine.pdf", std::ios::binary)
            << "QUENTAVIRE ISOLDINE 23/09/1961";
    }

    const auto leaks = identity_leaks(PATIENT, SentinelInputs{
        .folders = {desk.root()},
        .documents_folders = desk.patient_documents_folders(),
        .not_the_program_s = [&desk](const std::filesystem::path& file) { return desk.is_simulation_input(file); },
    });
    ASSERT_EQ(leaks.size(), std::size(cases) + 1) << ::testing::PrintToString(leaks);
    for (const Case& c : cases) {
        const bool found = std::any_of(leaks.begin(), leaks.end(), [&c](const std::string& leak) {
            return leak.starts_with(c.file.string()) && leak.ends_with(c.mark);
        });
        EXPECT_TRUE(found) << c.file << ": " << ::testing::PrintToString(leaks);
    }
    EXPECT_NE(std::find(leaks.begin(), leaks.end(), "the name of " + named.string() + " holds \"quentavire\""),
              leaks.end())
        << ::testing::PrintToString(leaks);
}

// A patient whose name carries accents, with a NIR on file.
const velmora::sim::SimPatient ACCENTED {.nom = "LEFÈVRE",
                                         .prenom = "Hélène",
                                         .dob = "23/09/1961",
                                         .assurance = {{"nir", "261092636212317"}, {"organisme", "012611260"}}};

TEST(IdentitySentinel, EveryFormOfTheIdentityIsFoundInTheTemporaryFolderAndOutsideTheSession)
{
    QTemporaryDir folder;
    const std::filesystem::path scratch(folder.path().toStdString());
    // What the counter may reach outside its session: watched from before the run.
    const std::filesystem::path outside = scratch / "outside";
    std::filesystem::create_directories(outside / "velmora-0");
    std::filesystem::create_directories(outside / "Velmora_wp" / "cache");
    std::ofstream(outside / "velmora-0" / "kept.txt") << "unchanged";
    std::ofstream(outside / "Velmora_wp" / "cache" / "changed.txt") << "before the run";
    const velmora::sim::OutsideWatch watch({{outside}}, {scratch / "session"});
    velmora::sim::CounterDesk desk(scratch / "session", nlohmann::json {{"pharmacy_id", "PH-1"}},
                                   "EPSON TM-T20III Receipt");
    desk.show_billing_window(ACCENTED);

    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string content;
        const char* mark;
    };
    const Case cases[] = {
        {"birth date with dashes", desk.temp_dir() / "a.txt", "ne le 23-09-1961", "23-09-1961"},
        {"birth date with a two-digit year", desk.temp_dir() / "b.txt", "Lien/Ne(e) : ASSURE 23/09/61", "23/09/61"},
        {"birth date with dots", desk.temp_dir() / "c.txt", "23.09.1961", "23.09.1961"},
        {"birth date in ISO form", desk.temp_dir() / "velmora-0" / "flags.json", R"({"d": "1961-09-23"})",
         "1961-09-23"},
        {"NIR packed with its key", desk.data_dir() / "cache.json", R"({"n": "261092636212317"})", "2610926362123"},
        {"NIR grouped as on the card", desk.data_dir() / "lookup.txt", "2 61 09 26 362 123 17", "2 61 09 26 362 123"},
        {"name in capitals with its accent", desk.temp_dir() / "d.txt", "LEFÈVRE", "lefevre"},
        {"name as written, Windows-1252", desk.temp_dir() / "e.txt", "Lef\xE8vre", "lefevre"},
        {"name without its accent", desk.temp_dir() / "f.txt", "LEFEVRE", "lefevre"},
        {"first name in UTF-16 with its accent", desk.temp_dir() / "g.txt", std::string("H\0\xE9\0l\0\xE8\0n\0e\0", 12),
         "helene\" in UTF-16"},
        {"first name changed outside the session", outside / "Velmora_wp" / "cache" / "changed.txt", "HELENE",
         "helene"},
        {"birth date in a new file outside the session", outside / "velmora-0" / "new.txt", "19610923", "19610923"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(c.file.parent_path());
        std::ofstream(c.file, std::ios::binary | std::ios::trunc) << c.content;
    }
    // Another program's file beside them is not the counter's.
    std::ofstream(outside / "other-program.txt") << "LEFEVRE";
    const std::vector<std::filesystem::path> changed = watch.changed();
    EXPECT_EQ(changed,
              (std::vector<std::filesystem::path> {outside / "Velmora_wp" / "cache" / "changed.txt",
                                                   outside / "velmora-0" / "new.txt"}));

    const auto leaks = identity_leaks(
        ACCENTED,
        SentinelInputs {
            .folders = {desk.root()},
            .files = changed,
            .documents_folders = desk.patient_documents_folders(),
            .not_the_program_s = [&desk](const std::filesystem::path& file) { return desk.is_simulation_input(file); },
        });
    for (const Case& c : cases) {
        const bool found = std::any_of(leaks.begin(), leaks.end(), [&c](const std::string& leak) {
            const bool utf16 = std::string_view(c.mark).ends_with(" in UTF-16");
            return leak.starts_with(c.file.string() + " holds")
                && leak.ends_with(std::string(c.mark) + (utf16 ? "" : "\""));
        });
        EXPECT_TRUE(found) << c.name << ": " << ::testing::PrintToString(leaks);
    }
    EXPECT_EQ(leaks.size(), std::size(cases)) << ::testing::PrintToString(leaks);
}

TEST(IdentitySentinel, FoldingReadsAccentedLettersAsTheirBaseInAnyCaseAndEncoding)
{
    EXPECT_EQ(velmora::sim::folded("LEFÈVRE Hélène ŒUVRE"), "lefevre helene oeuvre");
    EXPECT_EQ(velmora::sim::folded("Lef\xE8vre"), "lefevre") << "Windows-1252";
    EXPECT_EQ(velmora::sim::folded("PARACÉTAMOL 1000 mg → 2 €"), "paracetamol 1000 mg → 2 €") << "other signs kept";
    const auto marks = velmora::sim::identity_marks(ACCENTED);
    for (const char* mark : {"lefevre", "helene", "23/09/1961", "23-09-1961", "23.09.1961", "23/09/61", "1961-09-23",
                             "23091961", "19610923", "2610926362123", "2 61 09 26 362 123"}) {
        EXPECT_NE(std::find(marks.begin(), marks.end(), mark), marks.end()) << mark;
    }
}

TEST(IdentitySentinel, TheRoutesThatCarryTheIdentityByDesignAreLeftOutAndNoOther)
{
    const auto record = request("/api/v1/accompagnements/record/", R"({"nom": "QUENTAVIRE"})");
    const auto log = request("/api/v1/accompagnements/log/", R"({"nom": "QUENTAVIRE"})");
    const auto leaks = identity_leaks(
        PATIENT, SentinelInputs{.identity_routes = {{"health-data server", "/api/v1/accompagnements/record/"}},
                                .requests = {{"health-data server", record},
                                             {"main server", record},
                                             {"health-data server", log}}});
    EXPECT_EQ(leaks.size(), 2U) << ::testing::PrintToString(leaks);
}

} // namespace identity_sentinel_test
