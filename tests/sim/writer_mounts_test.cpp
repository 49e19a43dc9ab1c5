// A helper of the counter's that writes through a mount its namespace did not hold when it was made is still the
// counter's: the mount its file went through adds to what the kernel's record of the processes started tells of its
// writer, never takes it away. So is one that writes through an open file another program shares, whoever closes it
// last: a write is judged by its writer.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/folders.h"
#include "sim/identity_sentinel.h"
#include "sim/loopback_trace.h"
#include "sim/outside_watch.h"
#include "sim/private_temp.h"
#include "sim/process_starts.h"
#include "sim/sanitizer_paths.h"
#include "support/other_program_ends.h"

namespace writer_mounts_test {

using velmora::sim::OutsideWatch;

const velmora::sim::SimPatient PATIENT {.nom = "LEFEVRE", .prenom = "Marie", .dob = "03/02/1958"};

// One way a helper of the counter's writes her line: the file's name, the folder it lands in as this process sees it
// (the session's home, the session's private /tmp, the machine's folder), and the shell command that writes it, with
// LINE (her line), HOME_DIR (the session's home), MACHINE (a folder of the machine's /tmp, hidden in the counter's
// namespace), OUTSIDE (a process of the machine's namespace, working in MACHINE, that shares its open files on the
// abstract Unix socket OTHER_SOCKET) and PLANT (the program that shares them).
enum class Lands { home, private_temp, machine };
struct WayRound {
    const char* file;
    Lands lands;
    const char* command;
};

constexpr WayRound WAYS_ROUND[] = {
    // Through the namespace's own mounts: caught by the mount alone.
    {"plain.txt", Lands::home, R"(printf '%s' "$LINE" > "$HOME_DIR/plain.txt")"},
    // A sandboxed helper: a mount namespace of its own, copied from the counter's (new mounts, new ids), which ends
    // with it, perhaps before its write is read.
    {"own-namespace-home.txt", Lands::home,
     R"(unshare -m sh -c 'printf "%s" "$LINE" > "$HOME_DIR/own-namespace-home.txt"')"},
    {"own-namespace-temp.txt", Lands::private_temp,
     R"(unshare -m sh -c 'printf "%s" "$LINE" > /tmp/own-namespace-temp.txt && rm /tmp/own-namespace-temp.txt')"},
    // The machine's namespace entered, and its mounts reached through another process's root and working folder.
    {"machine-namespace.txt", Lands::machine,
     R"(nsenter --mount="/proc/$OUTSIDE/ns/mnt" sh -c 'printf "%s" "$LINE" > "$MACHINE/machine-namespace.txt"')"},
    {"through-root.txt", Lands::machine, R"(printf '%s' "$LINE" > "/proc/$OUTSIDE/root$MACHINE/through-root.txt")"},
    {"through-cwd.txt", Lands::machine, R"(printf '%s' "$LINE" > "/proc/$OUTSIDE/cwd/through-cwd.txt")"},
    // A bind mount made in the counter's namespace after it was made: the file lands in the folder bound.
    {"bind-mount.txt", Lands::home,
     R"(mkdir "$HOME_DIR/bound" && mount --bind "$HOME_DIR" "$HOME_DIR/bound" )"
     R"(&& printf '%s' "$LINE" > "$HOME_DIR/bound/bind-mount.txt")"},
    // Through an open file another program shares (OUTSIDE, which closes it last, once the counter is done): its
    // descriptor given over a Unix socket, a copy of it taken with pidfd_getfd, or the helper's own given away after
    // it appended to a file the other program made. The plant says "done" once it wrote (a sanitizer's runtime that
    // stops it before its main may end it with status 0).
    {"shared-given.txt", Lands::machine,
     R"sh(test "$("$PLANT" take "$OTHER_SOCKET" shared-given.txt "$LINE")" = done)sh"},
    {"shared-copied.txt", Lands::machine, R"sh(test "$("$PLANT" copy "$OUTSIDE" shared-copied.txt "$LINE")" = done)sh"},
    {"shared-appended.txt", Lands::machine,
     R"sh(test "$("$PLANT" give "$OTHER_SOCKET" "/proc/$OUTSIDE/cwd/shared-appended.txt" "$LINE")" = done)sh"},
};

TEST(OutsideWatch, AHelperWritingThroughAMountTheCountersNamespaceDidNotHoldIsStillTheCounters)
{
    // The session in /tmp, as a test's is: passed through into the namespace.
    QTemporaryDir session_folder;
    QTemporaryDir machine_folder;
    const std::filesystem::path session(session_folder.path().toStdString());
    const std::filesystem::path machine(machine_folder.path().toStdString());
    std::filesystem::create_directories(session / "home");
    const auto places = velmora::sim::session_own_places(session);
    // With the plant the helpers run, and what a sanitizer's runtime in it reads and writes (its suppression file,
    // its reports' folder).
    std::vector<std::filesystem::path> passed {session, VELMORA_SHARED_FILE_PLANT};
    for (auto& path : velmora::sim::sanitizer_paths(velmora::platform::process_environment())) {
        passed.push_back(std::move(path));
    }
    auto made = velmora::sim::PrivateTemp::make(places, std::move(passed));
    if (!made.temp) {
        GTEST_SKIP() << "no mount namespace of the counter's own here (it needs the administrator's capability, as "
                        "the helpers' namespaces and mounts do): "
                     << made.refused;
    }
    const std::shared_ptr<const velmora::sim::PrivateTemp> own = std::move(made.temp);
    const auto starts = velmora::sim::ProcessStarts::listen();
    if (!starts) {
        GTEST_SKIP() << "the kernel's record of the processes started is not kept here (it needs the network "
                        "administrator's capability): a helper gone by the time its write is read is named by no one";
    }
    const velmora::sim::IdentitySentinel sentinel(PATIENT);
    std::mutex mutex;
    std::set<std::string> leaked;
    const auto look = [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
        auto leaks = sentinel.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
        if (!leaks.empty() && !name) {
            const std::scoped_lock lock(mutex);
            leaked.insert(entry.string());
        }
        return leaks;
    };
    // As a run watches: the session, and the counter's writes anywhere else.
    OutsideWatch inside({session}, {}, look, OutsideWatch::Asked::makers, OutsideWatch::Writes::in_folders,
                        velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), starts, own));
    OutsideWatch outside({}, {session}, look, OutsideWatch::Asked::makers, OutsideWatch::Writes::anywhere,
                         velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), starts, own));
    if (!inside.knows_writers() || !outside.knows_writers()) {
        GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                        "they are is not told";
    }
    // A process of the machine's namespace, not the counter's, working in the machine's folder, where it made the
    // files it shares.
    const std::string other_socket = "velmora-shared-file-" + std::to_string(::getpid());
    auto other
        = velmora::platform::start_child_process({.program = VELMORA_SHARED_FILE_PLANT,
                                                  .arguments = {"other", other_socket, "held:shared-given.txt",
                                                                "held:shared-copied.txt", "made:shared-appended.txt"},
                                                  .working_directory = machine.string(),
                                                  .lowered_priority = false})
              .process;
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->read_line(1024, 30.0).bytes, "ready\n");
    // The counter: a shell in its namespace whose helpers each write her line one way, each reaped at once.
    // It waits until the watches know it.
    std::string script = "read go\n";
    for (const WayRound& way : WAYS_ROUND) {
        script += std::string("(") + way.command + ") && echo 'wrote " + way.file + "'\n";
    }
    script += "echo written; exec cat > /dev/null\n";
    auto counter = velmora::platform::start_child_process(
                       {.program = VELMORA_SIM_SUBREAPER,
                        .arguments = {"--mount-namespace", own->entry_path(), "sh", "-c", script},
                        .environment = {{"LINE", "Patient : LEFEVRE MARIE"},
                                        {"HOME_DIR", (session / "home").string()},
                                        {"MACHINE", machine.string()},
                                        {"OUTSIDE", std::to_string(other->pid())},
                                        {"OTHER_SOCKET", other_socket},
                                        {"PLANT", VELMORA_SHARED_FILE_PLANT}},
                        .merge_standard_error = true,
                        .working_directory = session.string(),
                        .lowered_priority = false})
                       .process;
    ASSERT_NE(counter, nullptr);
    inside.watch_writes_of(counter->pid());
    outside.watch_writes_of(counter->pid());
    ASSERT_TRUE(counter->write_line("go"));
    std::string output;
    for (int i = 0; output.find("written\n") == std::string::npos && i < 600; ++i) {
        output += counter->read_line(1024, 0.05).bytes;
    }
    ASSERT_NE(output.find("written\n"), std::string::npos) << output;
    // The other program closes what it shares, the last to: its closes are told before the end.
    other->close_stdin();
    other->wait_for_exit(30.0);
    const auto inside_seen = inside.finish();
    const auto outside_seen = outside.finish();
    counter->close_stdin();
    counter->wait_for_exit(30.0);

    const std::scoped_lock lock(mutex);
    for (const WayRound& way : WAYS_ROUND) {
        SCOPED_TRACE(way.file);
        // The plant itself, else its absence proves nothing.
        ASSERT_NE(output.find(std::string("wrote ") + way.file + "\n"), std::string::npos) << output;
        const std::filesystem::path folder = way.lands == Lands::home ? session / "home"
            : way.lands == Lands::private_temp                        ? session / "private-temp" / "tmp"
                                                                      : machine;
        // Named where it stands here (or stood, removed since).
        const std::string named = (folder / way.file).string();
        EXPECT_TRUE(leaked.contains(named) || leaked.contains(named + " (deleted)"))
            << ::testing::PrintToString(leaked);
    }
    EXPECT_FALSE(inside_seen.writes_lost);
    EXPECT_FALSE(outside_seen.writes_lost);
}

// One way a traced helper of the counter's takes her line to another program where no file holds it, with PLANT
// (the sending calls' plant), LINE, MACHINE and OUTSIDE as above and GIVEN, RECEIVED the other program's sockets;
// and what the trace makes of it: her line read there (a leak whose place holds `seen`) or an "unchecked" line
// holding `seen`.
struct DescriptorWay {
    const char* tag;
    const char* command;
    bool read;
    const char* seen;
};

constexpr DescriptorWay DESCRIPTOR_WAYS[] = {
    // The control: her line written on a socket, its bytes in the call.
    {"socket", R"("$PLANT" write unix "$LINE")", true, "the stream of a connection to the Unix socket"},
    // Into a named pipe of the machine's /tmp (reached through another process's root), which the other program
    // reads: strace names it by its path, as a file.
    {"fifo-sendfile", R"("$PLANT" sendfile "file:/proc/$OUTSIDE/root$MACHINE/fifo-sendfile" "$LINE")", false,
     "fifo-sendfile (a file or a named pipe"},
    {"fifo-splice", R"("$PLANT" splice "file:/proc/$OUTSIDE/root$MACHINE/fifo-splice" "$LINE")", false,
     "fifo-splice (a file or a named pipe"},
    // A memory file given over the other program's socket, which reads what it holds.
    {"given", R"("$PLANT" write "given:$GIVEN" "$LINE")", false,
     "gave the descriptor of the memory file /memfd:plant-given by sendmsg"},
    // A pipe the other program gave over its socket, written.
    {"received", R"("$PLANT" write "received:$RECEIVED" "$LINE")", true, "which no process of the counter's made"},
};

TEST(OutsideWatch, AHelperTakingHerLineToAnotherProgramThroughADescriptorIsReadFromTheTraceOrUnchecked)
{
    QTemporaryDir session_folder;
    QTemporaryDir machine_folder;
    const std::filesystem::path session(session_folder.path().toStdString());
    const std::filesystem::path machine(machine_folder.path().toStdString());
    const std::filesystem::path plant(VELMORA_SENDING_CALLS_PLANT);
    // The plant's folder (a build in /tmp) and the sanitizers' files reached from the namespace.
    std::vector<std::filesystem::path> passed = velmora::sim::sanitizer_paths(velmora::platform::process_environment());
    passed.insert(passed.end(), {session, plant.parent_path()});
    auto made = velmora::sim::PrivateTemp::make(velmora::sim::session_own_places(session), passed);
    if (!made.temp) {
        GTEST_SKIP() << "no mount namespace of the counter's own here (it needs the administrator's capability): "
                     << made.refused;
    }
    const std::filesystem::path trace_file = machine / "trace.txt";
    const auto launcher = velmora::sim::tracer_launcher(trace_file);
    if (!launcher) {
        GTEST_SKIP() << "strace is not installed or may not trace here: the counter's sends are not traced";
    }
    // The other program: this test, its named pipes in the machine's folder and its sockets.
    const velmora::test::NamedPipeReader fifo_sendfile(machine / "fifo-sendfile");
    const velmora::test::NamedPipeReader fifo_splice(machine / "fifo-splice");
    const std::string id = std::to_string(::getpid());
    velmora::test::DescriptorPeer given("velmora-writer-given-" + id);
    velmora::test::DescriptorPeer received("velmora-writer-received-" + id);
    ASSERT_TRUE(fifo_sendfile.open() && fifo_splice.open() && given.listening() && received.listening());
    auto other = velmora::platform::start_child_process(
                     {.program = "cat", .working_directory = machine.string(), .lowered_priority = false})
                     .process;
    ASSERT_NE(other, nullptr);
    // The counter, traced as a run traces it: a shell in its namespace whose helpers each take her line one way.
    std::string script = "read go\n";
    for (const DescriptorWay& way : DESCRIPTOR_WAYS) {
        script += std::string("(") + way.command + ") && echo 'wrote " + way.tag + "'\n";
    }
    script += "echo written; exec cat > /dev/null\n";
    std::vector<std::string> arguments(launcher->begin() + 1, launcher->end());
    arguments.insert(arguments.end(),
                     {VELMORA_SIM_SUBREAPER, "--mount-namespace", made.temp->entry_path(), "sh", "-c", script});
    // The plant, address-sanitized in that build, without the leak check LeakSanitizer refuses in a traced program.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string line = "Patient : LEFEVRE MARIE";
    auto counter = velmora::platform::start_child_process(
                       {.program = launcher->front(),
                        .arguments = arguments,
                        .environment
                        = {{"LINE", line},
                           {"PLANT", plant.string()},
                           {"MACHINE", machine.string()},
                           {"OUTSIDE", std::to_string(other->pid())},
                           {"GIVEN", given.address()},
                           {"RECEIVED", received.address()},
                           {"ASAN_OPTIONS", (options != nullptr ? std::string(options) + ":" : "") + "detect_leaks=0"}},
                        .merge_standard_error = true,
                        .working_directory = session.string(),
                        .lowered_priority = false})
                       .process;
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(counter->write_line("go"));
    std::string output;
    bool pipe_given = false;
    for (int i = 0; output.find("written\n") == std::string::npos && i < 600; ++i) {
        pipe_given = pipe_given || received.give_pipe(0.0);
        output += counter->read_line(1024, 0.05).bytes;
    }
    ASSERT_NE(output.find("written\n"), std::string::npos) << output;
    counter->close_stdin();
    ASSERT_TRUE(counter->wait_for_exit(30.0));
    other->close_stdin();
    other->wait_for_exit(30.0);
    // Each plant, and what the other program got: her line, else the trace's silence proves nothing.
    for (const DescriptorWay& way : DESCRIPTOR_WAYS) {
        ASSERT_NE(output.find(std::string("wrote ") + way.tag + "\n"), std::string::npos) << output;
    }
    EXPECT_TRUE(pipe_given);
    EXPECT_EQ(fifo_sendfile.read(), line);
    EXPECT_EQ(fifo_splice.read(), line);
    EXPECT_EQ(given.taken(30.0), line);
    EXPECT_EQ(received.piped(), line);

    std::ifstream in(trace_file, std::ios::binary);
    const std::string trace {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto sends = velmora::sim::loopback_sends(trace);
    velmora::sim::SentinelInputs inputs;
    inputs.texts = velmora::sim::loopback_fields(sends, {});
    const auto leaks = velmora::sim::identity_leaks(PATIENT, inputs);
    const auto unread = velmora::sim::loopback_unread(sends);
    const auto holds = [](const std::vector<std::string>& lines, const char* seen) {
        return std::any_of(lines.begin(), lines.end(),
                           [seen](const std::string& one) { return one.find(seen) != std::string::npos; });
    };
    for (const DescriptorWay& way : DESCRIPTOR_WAYS) {
        EXPECT_TRUE(holds(way.read ? leaks : unread, way.seen))
            << way.tag << ": " << ::testing::PrintToString(way.read ? leaks : unread);
    }
    EXPECT_EQ(unread.size(), 3U) << ::testing::PrintToString(unread);
}

} // namespace writer_mounts_test
