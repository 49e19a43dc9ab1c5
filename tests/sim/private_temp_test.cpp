// The counter's own temporary folders: in its mount namespace the session's folders stand at /tmp, /var/tmp and
// /dev/shm, what it needs there passed through; whatever it writes there is judged as its own, wherever its writers
// have gone, and nothing another program writes in the machine's folders is.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "sim/identity_sentinel.h"
#include "sim/outside_watch.h"
#include "sim/private_temp.h"
#include "sim/process_starts.h"

namespace private_temp_test {

using velmora::sim::OwnPlace;
using velmora::sim::PlaceBind;

const velmora::sim::SimPatient PATIENT {.nom = "LEFEVRE", .prenom = "Marie", .dob = "03/02/1958"};

TEST(PrivateTemp, ThePathsTheCounterNeedsArePassedThroughAndWhatItNamesThereIsFoundHere)
{
    const std::vector<OwnPlace> places {{.place = "/tmp", .folder = "/out/session/private-temp/tmp"},
                                        {.place = "/dev/shm", .folder = "/out/session/private-temp/dev/shm"}};
    // The run's output in /tmp (a test's), the X socket folder; the program elsewhere needs nothing; what lies in
    // another path passed comes with it, and a path passed twice is bound once; a place itself (a log folder that is
    // /tmp) and a folder above one (the root) are not passed through: what lies in them is passed on its own.
    const std::vector<std::filesystem::path> passed {
        "/", "/tmp/run", "/tmp/.X11-unix", "/work/build/app", "/tmp/run/session/runtime", "/tmp", "/tmp/.X11-unix"};
    EXPECT_EQ(velmora::sim::own_place_binds(places, passed),
              (std::vector<PlaceBind> {
                  {.source = "/tmp/run", .target = "/out/session/private-temp/tmp/run"},
                  {.source = "/tmp/.X11-unix", .target = "/out/session/private-temp/tmp/.X11-unix"},
                  {.source = "/out/session/private-temp/tmp", .target = "/tmp"},
                  {.source = "/out/session/private-temp/dev/shm", .target = "/dev/shm"},
              }));
    const struct {
        const char* there;
        const char* here;
    } cases[] = {
        {"/tmp/helper.txt", "/out/session/private-temp/tmp/helper.txt"},
        {"/tmp", "/out/session/private-temp/tmp"},
        {"/dev/shm/sem.x", "/out/session/private-temp/dev/shm/sem.x"},
        {"/tmp/run/session/home/a.txt", "/tmp/run/session/home/a.txt"},
        {"/tmp/.X11-unix/X0", "/tmp/.X11-unix/X0"},
        {"/tmp/running.txt", "/out/session/private-temp/tmp/running.txt"},
        {"/var/tmp/a", "/var/tmp/a"},
        {"/var/cache/fontconfig/x", "/var/cache/fontconfig/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::sim::seen_from_outside(c.there, places, passed), std::filesystem::path(c.here)) << c.there;
    }
}

// In a child of this test's process, which has threads: only what may run there. Writes `text` into `file` and
// ends; reaped at once unless `left_unreaped`, else left a zombie (its id). Whether it wrote.
pid_t written_by_child(const std::filesystem::path& file, const std::string& text, bool left_unreaped = false)
{
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written && close(fd) == 0 ? 0 : 1);
    }
    if (child <= 0 || left_unreaped) {
        return child;
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? child : -1;
}

// Another program's folder in each of the machine's shared temporary places, removed at the end.
struct MachineFolders {
    MachineFolders()
    {
        for (const auto& place : velmora::sim::shared_temp_places()) {
            folders.push_back(place / ("velmora-private-temp-test-" + std::to_string(::getpid())));
            std::filesystem::create_directories(folders.back());
        }
    }
    ~MachineFolders()
    {
        std::error_code ignored;
        for (const auto& folder : folders) {
            std::filesystem::remove_all(folder, ignored);
        }
    }
    MachineFolders(const MachineFolders&) = delete;
    MachineFolders& operator=(const MachineFolders&) = delete;
    // Its `count` files written from children reaped at once; whether all were.
    bool written(int count, const std::string& stamp)
    {
        bool all = true;
        for (int i = 0; i < count; ++i) {
            all = written_by_child(folders[static_cast<std::size_t>(i) % folders.size()]
                                       / (stamp + "-" + std::to_string(i) + ".txt"),
                                   "Mme LEFEVRE Marie, nee le 03/02/1958")
                    > 0
                && all;
        }
        return all;
    }
    std::vector<std::filesystem::path> folders;
};

TEST(PrivateTemp, WhatTheCounterWritesInItsOwnTemporaryFoldersIsItsAndAnotherProgramsFilesInTheMachinesAreNot)
{
    // The session in /tmp, as a test's is: passed through into the namespace.
    QTemporaryDir session_folder;
    const std::filesystem::path session(session_folder.path().toStdString());
    const auto places = velmora::sim::session_own_places(session);
    auto made = velmora::sim::PrivateTemp::make(places, {session});
    if (!made.temp) {
        GTEST_SKIP() << "no mount namespace of the counter's own here (it needs the administrator's capability): "
                     << made.refused;
    }
    const std::shared_ptr<const velmora::sim::PrivateTemp> own = std::move(made.temp);
    const auto starts = velmora::sim::ProcessStarts::listen();
    const velmora::sim::IdentitySentinel sentinel(PATIENT);
    std::mutex mutex;
    std::set<std::string> leaked;
    const auto look = [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
        auto leaks = sentinel.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
        if (!leaks.empty()) {
            const auto rest = entry.lexically_relative(session);
            const std::scoped_lock lock(mutex);
            leaked.insert((name ? "the name of " : "")
                          + (rest.empty() || *rest.begin() == ".." ? entry.string() : rest.string()));
        }
        return leaks;
    };
    // As a run watches: the session (its own temporary folders in it), and the counter's writes anywhere else.
    using velmora::sim::OutsideWatch;
    OutsideWatch inside({session}, {}, look, OutsideWatch::Asked::makers, OutsideWatch::Writes::in_folders,
                        velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), starts, own));
    OutsideWatch outside({}, {session}, look, OutsideWatch::Asked::makers, OutsideWatch::Writes::anywhere,
                         velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), starts, own));
    if (!inside.knows_makers() || !outside.knows_writers()) {
        GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                        "they are is not told";
    }
    // Another program writes her identity in the machine's folders from children reaped at once, before and while
    // the counter runs, and leaves one a zombie.
    MachineFolders machine;
    ASSERT_TRUE(machine.written(30, "before"));
    const pid_t other_zombie = written_by_child(machine.folders[0] / "zombie.txt", "LEFEVRE Marie", true);
    ASSERT_GT(other_zombie, 0);
    // The counter: a shell in its namespace whose helpers write her name in each of its temporary folders, each
    // reaped at once, one makes an entry named after her, and the last is left a zombie until the shell ends (its
    // last command reads what the test gives it). It writes nothing before the test has told both watches whose
    // writes are the counter's, as a run's counter, slower to start, never does.
    const std::string script = R"sh(
        read go
        for place in /tmp /var/tmp /dev/shm; do
            for i in 1 2 3 4 5; do (printf 'Patient : LEFEVRE MARIE' > "$place/helper-$i.txt"); done
        done
        (: > /tmp/Lefevre.lock)
        (printf 'LEFEVRE' > /dev/shm/zombie.txt; echo written) & exec cat > /dev/null
    )sh";
    auto counter = velmora::platform::start_child_process(
                       {.program = VELMORA_SIM_SUBREAPER,
                        .arguments = {"--mount-namespace", own->entry_path(), "sh", "-c", script},
                        .merge_standard_error = true,
                        // In the session, as the counter runs: this test's own folder may not be there.
                        .working_directory = session.string(),
                        .lowered_priority = false})
                       .process;
    ASSERT_NE(counter, nullptr);
    inside.watch_writes_of(counter->pid());
    outside.watch_writes_of(counter->pid());
    ASSERT_TRUE(counter->write_bytes("go\n"));
    std::string output;
    for (int i = 0; output.find("written") == std::string::npos && i < 600; ++i) {
        ASSERT_TRUE(machine.written(1, "during-" + std::to_string(i)));
        output += counter->read_line(1024, 0.05).bytes;
    }
    ASSERT_NE(output.find("written"), std::string::npos) << output;
    ASSERT_TRUE(machine.written(30, "after"));
    const auto inside_seen = inside.finish();
    const auto outside_seen = outside.finish();
    counter->close_stdin();
    counter->wait_for_exit(30.0);
    int status = 0;
    waitpid(other_zombie, &status, 0);

    std::set<std::string> expected {"the name of private-temp/tmp/Lefevre.lock", "private-temp/dev/shm/zombie.txt"};
    for (const char* place : {"tmp", "var/tmp", "dev/shm"}) {
        for (int i = 1; i <= 5; ++i) {
            expected.insert(std::string("private-temp/") + place + "/helper-" + std::to_string(i) + ".txt");
        }
    }
    if (!starts) {
        // Who made an entry is told by its maker's id alone: gone, it is known on the kernel's record only.
        expected.erase("the name of private-temp/tmp/Lefevre.lock");
    }
    const std::scoped_lock lock(mutex);
    EXPECT_EQ(leaked, expected) << ::testing::PrintToString(inside_seen.leaks)
                                << ::testing::PrintToString(outside_seen.leaks);
    EXPECT_FALSE(inside_seen.writes_lost);
    EXPECT_FALSE(outside_seen.writes_lost);
}

} // namespace private_temp_test
