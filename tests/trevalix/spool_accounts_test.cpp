// Two accounts of one workstation run the counter over one data folder, one after the other: each account's scan
// is captured, spooled and sent, from a spool that no other account can read. The accounts are two uids of this
// machine: the test, run as root, runs itself again as each of them (setpriv), and each of those runs scans one
// prescription with the counter; the data folder's `trevalix` lets every account make its entries and remove none
// of another's (mode 1777), as the inherited rights of ProgramData do on Windows. The machine key that seals the
// spools stays each account's from one of its runs to the next, as the machine's own does.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/desk/machine_key_protection.h"
#include "support/log_capture.h"
#include "support/program_run.h"
#include "trevalix/controller.h"
#include "trevalix/controller_fixture.h"
#include "trevalix/spool.h"
#include "trevalix/spool_fixture.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::spool_accounts_test {

namespace fs = std::filesystem;
using velmora::testing::LogCapture;

// Set in a run as one account: the data folder both accounts share, and what the run does there (ROLE_*).
constexpr const char* SHARED_DATA = "VELMORA_TEST_SHARED_DATA";
constexpr const char* ROLE = "VELMORA_TEST_ROLE";
// Its counter scans one prescription, which is sent (also without a role).
constexpr const char* ROLE_SCAN = "scan";
// A scan waits in its spool, unsent, as when the workstation went down before the server took it.
constexpr const char* ROLE_LEAVE_WAITING = "leave-waiting";
// Its counter starts and sends what waits in its spool.
constexpr const char* ROLE_SEND_WAITING = "send-waiting";
// A scan waits in its spool, the spool folder is removed while the counter runs, and a second scan waits there.
constexpr const char* ROLE_SCAN_AROUND_REMOVAL = "scan-around-removal";
constexpr uid_t FIRST_ACCOUNT = 61001;
constexpr uid_t SECOND_ACCOUNT = 61002;
constexpr auto RUN_BUDGET = std::chrono::seconds(120);

fs::path shared_spool(const fs::path& data)
{
    return data / "trevalix" / "spool";
}

// The machine key of the account running this process, kept in its home.
std::shared_ptr<const platform::MachineProtection> account_machine_key()
{
    const char* home = std::getenv("HOME");
    return std::make_shared<platform::MachineKeyProtection>(fs::path(home != nullptr ? home : ".") / "machine-key");
}

// A scan put in this account's spool and left there unsent.
void leave_one_waiting(const fs::path& data)
{
    const auto spool = UploadSpool::create({.spool_dir = shared_spool(data), .protection = account_machine_key()});
    spool->enqueue(testing::sample_pdf());
    EXPECT_EQ(spool->pending().size(), 1U);
}

// A scan put in this account's spool, the spool folder then removed (as anyone with the account's rights may) and
// a second scan put there: the second waits alone, in the folder its writing made again.
void scan_around_a_removal(const fs::path& data)
{
    const auto spool = UploadSpool::create({.spool_dir = shared_spool(data), .protection = account_machine_key()});
    spool->enqueue(testing::sample_pdf("first"));
    fs::remove_all(spool->spool_dir());
    spool->enqueue(testing::sample_pdf("second"));
    EXPECT_EQ(spool->pending().size(), 1U);
}

// This process's counter, as the account it runs as, starts and sends the one scan waiting in its spool.
void send_the_waiting_scan(const fs::path& data)
{
    testing::ControllerFixture fixture;
    TrevalixOptions options = fixture.options(true);
    options.spool_dir = shared_spool(data);
    options.facilities.protection = account_machine_key();
    TrevalixController controller(std::move(options), fixture.screen);
    controller.apply_flags(testing::served({"trevalix_enabled"}));
    ASSERT_TRUE(controller.core()->capture_running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.hds.uploaded_client_ids().size() == 1; }, 20000));
    controller.stop();
}

// This process's counter, as the account it runs as, scans one prescription: it must be captured, kept in the
// spool and sent.
void scan_one_prescription(const fs::path& data)
{
    testing::ControllerFixture fixture;
    LogCapture log(TREVALIX_LOGGER);
    TrevalixOptions options = fixture.options(true);
    options.spool_dir = shared_spool(data);
    options.facilities.protection = account_machine_key();
    TrevalixController controller(std::move(options), fixture.screen);
    const bool session = fixture.open_scan_session(controller, log);
    for (const auto& line : log.messages(spdlog::level::warn)) {
        ADD_FAILURE() << line;
    }
    ASSERT_TRUE(session);
    std::ofstream(fixture.watch_dir / "wph0002.pdf") << testing::sample_pdf();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.hds.uploaded_client_ids().size() == 1; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.core()->stats().captured == 1; }, 10000));
    EXPECT_TRUE(fixture.screen->scan_refusals.empty());
    controller.stop();
}

// What a run as one account was asked to do over `data`.
void play_role(const fs::path& data)
{
    const char* role = std::getenv(ROLE);
    const std::string asked = role != nullptr ? role : ROLE_SCAN;
    if (asked == ROLE_LEAVE_WAITING) {
        leave_one_waiting(data);
    } else if (asked == ROLE_SEND_WAITING) {
        send_the_waiting_scan(data);
    } else if (asked == ROLE_SCAN_AROUND_REMOVAL) {
        scan_around_a_removal(data);
    } else {
        ASSERT_EQ(asked, ROLE_SCAN);
        scan_one_prescription(data);
    }
}

struct AccountRun {
    std::optional<platform::ExitStatus> status;
    std::string output;
};

// The home of each account, its own (mode 0700), for what Qt keeps there and in its runtime folder.
class AccountHomes {
public:
    fs::path of(uid_t account)
    {
        const fs::path home = fs::path(dir_.path().toStdString()) / std::to_string(account);
        if (fs::create_directory(home)) {
            fs::permissions(fs::path(dir_.path().toStdString()), fs::perms(0755));
            fs::permissions(home, fs::perms(0700));
            EXPECT_EQ(::chown(home.c_str(), account, account), 0) << home;
        }
        return home;
    }

private:
    QTemporaryDir dir_;
};

// `arguments` run as `account` (its uid and gid, no other group), at home in `homes`.
AccountRun run_as(AccountHomes& homes, uid_t account, std::vector<std::string> arguments,
                  std::vector<std::pair<std::string, std::string>> env = {})
{
    const std::string id = std::to_string(account);
    std::vector<std::string> all {"--reuid=" + id, "--regid=" + id, "--clear-groups"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const fs::path home = homes.of(account);
    env.emplace_back("HOME", home.string());
    env.emplace_back("XDG_RUNTIME_DIR", home.string());
    velmora::testing::ProgramRun run(
        {.program = "setpriv", .arguments = all, .environment = env, .merge_standard_error = true});
    if (!run.started()) {
        return {.status = std::nullopt, .output = run.start_error()};
    }
    AccountRun ran;
    ran.status = run.wait_for_exit(RUN_BUDGET);
    ran.output = run.output();
    return ran;
}

// This test itself, run as `account` over `data` in `role`.
AccountRun counter_as(AccountHomes& homes, uid_t account, const fs::path& data, const char* role = ROLE_SCAN)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return run_as(homes, account,
                  {fs::read_symlink("/proc/self/exe").string(),
                   std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                  {{SHARED_DATA, data.string()}, {ROLE, role}});
}

bool succeeded(const AccountRun& run)
{
    return run.status == platform::ExitStatus {.code = 0, .signalled = false};
}

// Whether a run of this test as one account played its part to the end: its own test passed. A status of 0 alone
// is not enough: a runtime that stops the program before its main may end it so (a sanitizer whose report folder
// the account cannot write, told to exit with 0).
bool played(const AccountRun& run)
{
    return succeeded(run) && run.output.find("[  PASSED  ] 1 test.") != std::string::npos;
}

// Why this test cannot run as other accounts here, when it cannot: without root, or what the program said
// instead of its tests when run as another account.
std::optional<std::string> accounts_out_of_reach(AccountHomes& homes)
{
    if (::geteuid() != 0) {
        return "two accounts need two uids: the test runs the counter as each of them only when run as root";
    }
    const AccountRun listed = run_as(
        homes, FIRST_ACCOUNT,
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_list_tests", "--gtest_filter=SpoolAccountsTest.*"});
    if (succeeded(listed) && listed.output.find("SpoolAccountsTest.") != std::string::npos) {
        return std::nullopt;
    }
    return "another account cannot run this test program here: " + listed.output.substr(0, 300);
}

// The folders of `trevalix` by their owner's uid, with their mode.
struct Folder {
    fs::path path;
    mode_t mode = 0;
};
std::multimap<uid_t, Folder> folders_by_owner(const fs::path& trevalix)
{
    std::multimap<uid_t, Folder> found;
    for (const auto& entry : fs::directory_iterator(trevalix)) {
        struct stat info { };
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            found.emplace(info.st_uid, Folder {.path = entry.path(), .mode = info.st_mode & 07777});
        }
    }
    return found;
}

// The scans waiting in `folder`: its PDFs.
std::size_t waiting_pdfs(const fs::path& folder)
{
    std::size_t pdfs = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        pdfs += entry.path().extension() == ".pdf" ? 1 : 0;
    }
    return pdfs;
}

// A data folder whose `trevalix` every account may make entries in (mode 1777), in `dir`.
fs::path shared_data_folder(const QTemporaryDir& dir)
{
    const fs::path data = dir.path().toStdString();
    fs::permissions(data, fs::perms(0755));
    fs::create_directory(data / "trevalix");
    fs::permissions(data / "trevalix", fs::perms(01777));
    return data;
}

TEST(SpoolAccountsTest, EachAccountSpoolsAndSendsItsOwnScansWhereNoOtherAccountCanRead)
{
    if (const char* data = std::getenv(SHARED_DATA)) {
        play_role(data);
        return;
    }
    AccountHomes homes;
    if (const auto why = accounts_out_of_reach(homes)) {
        GTEST_SKIP() << *why;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path data = shared_data_folder(dir);
    const fs::path trevalix = data / "trevalix";

    const AccountRun first = counter_as(homes, FIRST_ACCOUNT, data);
    ASSERT_TRUE(played(first)) << first.output;
    const AccountRun second = counter_as(homes, SECOND_ACCOUNT, data);
    EXPECT_TRUE(played(second)) << second.output;
    // The first account starts again on the spool it has: the shared one stays its own.
    const AccountRun again = counter_as(homes, FIRST_ACCOUNT, data);
    EXPECT_TRUE(played(again)) << again.output;

    const auto folders = folders_by_owner(trevalix);
    ASSERT_EQ(folders.count(FIRST_ACCOUNT), 1u);
    ASSERT_EQ(folders.count(SECOND_ACCOUNT), 1u);
    EXPECT_EQ(folders.size(), 2u);
    const Folder& own_first = folders.find(FIRST_ACCOUNT)->second;
    const Folder& own_second = folders.find(SECOND_ACCOUNT)->second;
    EXPECT_EQ(own_first.path, trevalix / "spool");
    for (const Folder& folder : {own_first, own_second}) {
        EXPECT_EQ(folder.mode, 0700U) << folder.path;
        EXPECT_TRUE(fs::is_regular_file(folder.path / STATE_FILE)) << folder.path;
    }
    // Each account reads its own spool, and neither the other's folder nor its files.
    const struct {
        uid_t account;
        const Folder& folder;
        bool readable;
    } reads[] = {{FIRST_ACCOUNT, own_first, true},
                 {SECOND_ACCOUNT, own_second, true},
                 {SECOND_ACCOUNT, own_first, false},
                 {FIRST_ACCOUNT, own_second, false}};
    for (const auto& read : reads) {
        const AccountRun listed = run_as(homes, read.account, {"ls", read.folder.path.string()});
        const AccountRun opened = run_as(homes, read.account, {"cat", (read.folder.path / STATE_FILE).string()});
        EXPECT_EQ(succeeded(listed), read.readable) << read.account << " " << read.folder.path << listed.output;
        EXPECT_EQ(succeeded(opened), read.readable) << read.account << " " << read.folder.path << opened.output;
    }
}

// An account that had to keep its scans in its own folder keeps sending them from there once the shared folder is
// gone: the scan left waiting there when its workstation went down is sent at its next start.
TEST(SpoolAccountsTest, AnAccountSendsWhatWaitsInItsOwnFolderOnceTheSharedOneIsGone)
{
    if (const char* data = std::getenv(SHARED_DATA)) {
        play_role(data);
        return;
    }
    AccountHomes homes;
    if (const auto why = accounts_out_of_reach(homes)) {
        GTEST_SKIP() << *why;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path data = shared_data_folder(dir);

    const AccountRun first = counter_as(homes, FIRST_ACCOUNT, data);
    ASSERT_TRUE(played(first)) << first.output;
    const AccountRun left = counter_as(homes, SECOND_ACCOUNT, data, ROLE_LEAVE_WAITING);
    ASSERT_TRUE(played(left)) << left.output;
    const auto folders = folders_by_owner(data / "trevalix");
    ASSERT_EQ(folders.count(SECOND_ACCOUNT), 1u);
    const fs::path own_second = folders.find(SECOND_ACCOUNT)->second.path;
    ASSERT_NE(own_second, shared_spool(data));
    ASSERT_EQ(waiting_pdfs(own_second), 1u);

    fs::remove_all(shared_spool(data));
    const AccountRun again = counter_as(homes, SECOND_ACCOUNT, data, ROLE_SEND_WAITING);
    EXPECT_TRUE(played(again)) << again.output;
}

// A spool folder removed while its account's counter runs is made again by the next scan for that account alone,
// at once: the other account cannot list the scans waiting there (each one's date, time and id), whether it is the
// shared folder or an account's own.
TEST(SpoolAccountsTest, ASpoolFolderMadeAgainByTheNextScanIsClosedToTheOtherAccountAtOnce)
{
    if (const char* data = std::getenv(SHARED_DATA)) {
        play_role(data);
        return;
    }
    AccountHomes homes;
    if (const auto why = accounts_out_of_reach(homes)) {
        GTEST_SKIP() << *why;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path data = shared_data_folder(dir);

    for (const uid_t account : {FIRST_ACCOUNT, SECOND_ACCOUNT}) {
        const AccountRun run = counter_as(homes, account, data, ROLE_SCAN_AROUND_REMOVAL);
        ASSERT_TRUE(played(run)) << account << run.output;
    }
    const auto folders = folders_by_owner(data / "trevalix");
    ASSERT_EQ(folders.count(FIRST_ACCOUNT), 1u);
    ASSERT_EQ(folders.count(SECOND_ACCOUNT), 1u);
    EXPECT_EQ(folders.find(FIRST_ACCOUNT)->second.path, shared_spool(data));
    const struct {
        uid_t owner;
        uid_t other;
    } pairs[] = {{FIRST_ACCOUNT, SECOND_ACCOUNT}, {SECOND_ACCOUNT, FIRST_ACCOUNT}};
    for (const auto& pair : pairs) {
        const Folder& folder = folders.find(pair.owner)->second;
        SCOPED_TRACE(folder.path.string());
        EXPECT_EQ(waiting_pdfs(folder.path), 1u);
        EXPECT_EQ(folder.mode, 0700U);
        const AccountRun by_owner = run_as(homes, pair.owner, {"ls", folder.path.string()});
        const AccountRun by_other = run_as(homes, pair.other, {"ls", folder.path.string()});
        EXPECT_TRUE(succeeded(by_owner)) << by_owner.output;
        EXPECT_FALSE(succeeded(by_other)) << by_other.output;
    }
}

} // namespace velmora::trevalix::spool_accounts_test
