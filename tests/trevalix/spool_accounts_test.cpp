// Two accounts of one workstation run the counter over one data folder, one after the other: each account's scan
// is captured, spooled and sent, from a spool that no other account can read. The accounts are two uids of this
// machine: the test, run as root, runs itself again as each of them (setpriv), and each of those runs scans one
// prescription with the counter; the data folder's `trevalix` lets every account make its entries and remove none
// of another's (mode 1777), as the inherited rights of ProgramData do on Windows.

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

// Set in a run as one account: the data folder both accounts share.
constexpr const char* SHARED_DATA = "VELMORA_TEST_SHARED_DATA";
constexpr uid_t FIRST_ACCOUNT = 61001;
constexpr uid_t SECOND_ACCOUNT = 61002;
constexpr auto RUN_BUDGET = std::chrono::seconds(120);

// This process's counter, as the account it runs as, scans one prescription: it must be captured, kept in the
// spool and sent.
void scan_one_prescription(const fs::path& data)
{
    testing::ControllerFixture fixture;
    LogCapture log(TREVALIX_LOGGER);
    TrevalixOptions options = fixture.options(true);
    options.spool_dir = data / "trevalix" / "spool";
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

// This test itself, run as `account` over `data`.
AccountRun counter_as(AccountHomes& homes, uid_t account, const fs::path& data)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return run_as(homes, account,
                  {fs::read_symlink("/proc/self/exe").string(),
                   std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                  {{SHARED_DATA, data.string()}});
}

bool succeeded(const AccountRun& run)
{
    return run.status == platform::ExitStatus {.code = 0, .signalled = false};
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

TEST(SpoolAccountsTest, EachAccountSpoolsAndSendsItsOwnScansWhereNoOtherAccountCanRead)
{
    if (const char* data = std::getenv(SHARED_DATA)) {
        scan_one_prescription(data);
        return;
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "two accounts need two uids: the test runs the counter as each of them only when run as root";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path data = dir.path().toStdString();
    fs::permissions(data, fs::perms(0755));
    const fs::path trevalix = data / "trevalix";
    fs::create_directory(trevalix);
    fs::permissions(trevalix, fs::perms(01777));
    AccountHomes homes;

    const AccountRun first = counter_as(homes, FIRST_ACCOUNT, data);
    ASSERT_TRUE(succeeded(first)) << first.output;
    const AccountRun second = counter_as(homes, SECOND_ACCOUNT, data);
    EXPECT_TRUE(succeeded(second)) << second.output;
    // The first account starts again on the spool it has: the shared one stays its own.
    const AccountRun again = counter_as(homes, FIRST_ACCOUNT, data);
    EXPECT_TRUE(succeeded(again)) << again.output;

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

} // namespace velmora::trevalix::spool_accounts_test
