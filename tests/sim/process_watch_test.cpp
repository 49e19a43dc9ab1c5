// What the counter's processes show the machine while they run, what a helper it leaves running writes, and the
// shared memory they leave: the counter runs as a child subreaper, so a process it starts detached (re-parented once
// its starter ends) stays among its descendants.
#include <algorithm>
#include <fstream>
#include <mutex>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/shm.h>

#include "core/threads.h"
#include "platform/child_process.h"
#include "sim/identity_sentinel.h"
#include "sim/outside_watch.h"
#include "sim/process_watch.h"
#include "sim/shared_memory.h"

namespace process_watch_test {

using velmora::sim::IdentitySentinel;

const velmora::sim::SimPatient PATIENT {.nom = "LEFÈVRE-DUPRÉ", .prenom = "Marie-Hélène", .dob = "03/02/1958"};

// A stand-in for the counter: a shell run through the subreaper, which runs `script` and stays a few seconds.
std::unique_ptr<velmora::platform::ChildProcess> counter_running(const std::string& script,
                                                                 const std::vector<std::string>& script_arguments = {})
{
    std::vector<std::string> arguments {"sh", "-c", script + "; sleep 10", "counter"};
    arguments.insert(arguments.end(), script_arguments.begin(), script_arguments.end());
    return velmora::platform::start_child_process(
               {.program = VELMORA_SIM_SUBREAPER, .arguments = arguments, .lowered_priority = false})
        .process;
}

// Started in a subshell that ends at once: `command` runs detached, re-parented once its starter has ended, as a
// helper started with QProcess::startDetached is; it waits (5 s at most) until the counter has adopted it. Its $1...
// are `arguments`.
std::string detached(const std::string& command, const std::string& arguments)
{
    return R"sh(( sh -c 'i=0; while [ "$(cut -d" " -f4 /proc/$$/stat)" != "$0" ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done; )sh"
        + command + R"sh(; sleep 10; :' "$$" )sh" + arguments + " & )";
}

// Her name and first name as the shell's printf joins them from pieces: the counter's own command line does not
// hold them (octal escapes would: the check reads them).
const std::string NAME_MADE = R"sh("$(printf '%s%s' LEF EVRE)")sh";
const std::string FIRST_NAME_MADE = R"sh("$(printf '%s%s' Hel ene)")sh";

TEST(ProcessWatch, ReadsTheCommandLinesAndThreadNamesOfTheCountersProcessesThoseItLeftRunningToo)
{
    const IdentitySentinel sentinel(PATIENT);
    std::mutex mutex;
    std::set<std::string> kinds;
    velmora::core::Event both_seen;
    velmora::sim::ProcessWatch watch([&](const std::string& where, std::string_view text) {
        auto leaks = sentinel.leaks_in(where, text);
        if (!leaks.empty()) {
            const std::scoped_lock lock(mutex);
            kinds.insert(where.substr(0, where.find(" of ")));
            if (kinds.size() == 2) {
                both_seen.set();
            }
        }
        return leaks;
    });
    // A helper whose command line carries her name, left running; the counter names its own thread after her.
    const auto counter
        = counter_running(detached(":", NAME_MADE) + "; printf %s " + FIRST_NAME_MADE + " > /proc/$$/comm");
    ASSERT_NE(counter, nullptr);
    watch.watch(counter->pid());
    EXPECT_TRUE(both_seen.wait(30.0));
    const auto seen = watch.finish();
    counter->kill();
    counter->wait_for_exit(5.0);
    std::vector<std::string> found;
    for (const std::string& leak : seen.leaks) {
        found.push_back(leak.substr(0, leak.find(" of ")) + " " + leak.substr(leak.find("her ")));
    }
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), 2U) << ::testing::PrintToString(seen.leaks);
    EXPECT_TRUE(found[0].starts_with("command line her name")) << found[0];
    EXPECT_TRUE(found[1].starts_with("name her first name")) << found[1];
    EXPECT_GE(seen.texts, 3U);
}

TEST(ProcessWatch, AHelpersEnvironmentIsReadForWhatTheCounterGaveIt)
{
    const IdentitySentinel sentinel(PATIENT);
    velmora::core::Event found;
    velmora::sim::ProcessWatch watch([&](const std::string& where, std::string_view text) {
        auto leaks = sentinel.leaks_in(where, text);
        if (!leaks.empty()) {
            found.set();
        }
        return leaks;
    });
    // The counter's own environment is the simulation's: her first name there, which every helper inherits, is not
    // the counter's doing. A helper it starts with her name in a variable of its own is.
    const auto counter
        = velmora::platform::start_child_process(
              {.program = VELMORA_SIM_SUBREAPER,
               .arguments = {"sh", "-c", "{ VELMORA_HELPER_NOTE=" + NAME_MADE + " sleep 10 & }; sleep 10", "counter"},
               .environment = {{"VELMORA_SIM_NOTE", "Helene"}},
               .lowered_priority = false})
              .process;
    ASSERT_NE(counter, nullptr);
    watch.watch(counter->pid());
    EXPECT_TRUE(found.wait(30.0));
    const auto seen = watch.finish();
    counter->kill();
    counter->wait_for_exit(5.0);
    ASSERT_EQ(seen.leaks.size(), 1U) << ::testing::PrintToString(seen.leaks);
    EXPECT_TRUE(seen.leaks[0].starts_with("environment of process ")) << seen.leaks[0];
    EXPECT_NE(seen.leaks[0].find(" holds her name \"lefevre\""), std::string::npos) << seen.leaks[0];
}

TEST(ProcessWatch, SharedMemoryTheCountersProcessesLeftIsLookedInto)
{
    // This test's process stands for the counter: a System V segment holding her, as QSharedMemory leaves one.
    velmora::core::Event looked;
    velmora::sim::ProcessWatch watch([&looked](const std::string&, std::string_view) {
        looked.set();
        return std::vector<std::string> {};
    });
    watch.watch(::getpid());
    const int segment = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    ASSERT_GE(segment, 0);
    void* const mapped = ::shmat(segment, nullptr, 0);
    ASSERT_NE(mapped, reinterpret_cast<void*>(-1));
    const std::string planted = "{\"patient\": \"LEFEVRE-DUPRE\", \"dob\": \"03/02/1958\"}";
    std::copy(planted.begin(), planted.end(), static_cast<char*>(mapped));
    ::shmdt(mapped);
    EXPECT_TRUE(looked.wait(30.0));
    const auto seen = watch.finish();
    const auto left = velmora::sim::shared_memory_left(seen.processes);
    ::shmctl(segment, IPC_RMID, nullptr);

    const IdentitySentinel sentinel(PATIENT);
    std::vector<std::string> leaks;
    for (const auto& [where, bytes] : left) {
        for (std::string& leak : sentinel.leaks_in(where, bytes)) {
            leaks.push_back(std::move(leak));
        }
    }
    const std::string where = "the System V shared memory segment " + std::to_string(segment);
    EXPECT_EQ(std::count_if(leaks.begin(), leaks.end(),
                            [&where](const std::string& leak) { return leak.starts_with(where); }),
              2)
        << ::testing::PrintToString(leaks);
    // Another program's segment is left alone.
    EXPECT_TRUE(velmora::sim::shared_memory_left({}).empty());
}

TEST(OutsideWatch, WhatAHelperTheCounterLeftRunningWritesIsTheCounters)
{
    QTemporaryDir folder;
    const std::filesystem::path tmp(folder.path().toStdString());
    const std::filesystem::path written = tmp / "helper-out.txt";
    const IdentitySentinel sentinel(PATIENT);
    velmora::core::Event read;
    velmora::sim::OutsideWatch watch(
        {tmp}, {},
        [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
            auto leaks = sentinel.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
            if (!name && entry == written && !leaks.empty()) {
                read.set();
            }
            return leaks;
        },
        velmora::sim::OutsideWatch::Asked::writers);
    if (!watch.knows_writers()) {
        GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                        "they are is not told";
    }
    // The helper writes once the watch knows the counter (the fence is made after `watch_writes_of`): a write
    // judged before would be no one's.
    const std::filesystem::path fence = tmp / "fence";
    const auto counter = counter_running(
        detached(R"(i=0; while [ ! -e "$2" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; echo LEFEVRE > "$1")",
                 R"("$1" "$2")"),
        {written.string(), fence.string()});
    ASSERT_NE(counter, nullptr);
    watch.watch_writes_of(counter->pid());
    std::ofstream(fence).flush();
    EXPECT_TRUE(read.wait(30.0));
    const auto seen = watch.finish();
    counter->kill();
    counter->wait_for_exit(5.0);
    ASSERT_EQ(seen.leaks.size(), 1U) << ::testing::PrintToString(seen.leaks);
    EXPECT_TRUE(seen.leaks[0].starts_with(written.string() + " holds her name")) << seen.leaks[0];
}

} // namespace process_watch_test
