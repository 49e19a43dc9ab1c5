// The watch outside the session knows the counter's processes by more than their ids, and a watch that could not
// read all the system told says so.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/threads.h"
#include "sim/identity_sentinel.h"
#include "sim/outside_watch.h"
#include "sim/process_starts.h"

namespace outside_watch_test {

using velmora::sim::IdentitySentinel;
using velmora::sim::OutsideWatch;
using velmora::sim::ProcessStat;

const velmora::sim::SimPatient PATIENT {.nom = "LEFEVRE", .prenom = "Marie", .dob = "03/02/1958"};

// A process table a test writes: the processes it names (real ids, told what the test wants of them) and the
// counter's, an id no process of the machine has.
class FakeProcessTable {
public:
    static constexpr long COUNTER = 4'000'000;
    static constexpr std::uint64_t COUNTER_STARTED = 1000;

    void set(long pid, ProcessStat stat)
    {
        const std::scoped_lock lock(mutex_);
        processes_[pid] = stat;
    }
    velmora::sim::ProcessStatOf stat_of()
    {
        return [this](long pid) -> std::optional<ProcessStat> {
            if (pid == COUNTER) {
                return ProcessStat {.parent = 1, .started = COUNTER_STARTED};
            }
            const std::scoped_lock lock(mutex_);
            const auto found = processes_.find(pid);
            return found != processes_.end() ? std::optional<ProcessStat>(found->second) : std::nullopt;
        };
    }

private:
    std::mutex mutex_;
    std::map<long, ProcessStat> processes_;
};

// Writes `text` into `file` from a child process, once `table` tells it as `stat`; its id. The child is reaped at
// once, or, when `left_unreaped`, left for the caller to reap (a zombie until then, which still holds its id).
pid_t written_by_child(const std::filesystem::path& file, const std::string& text, FakeProcessTable& table,
                       ProcessStat stat, bool left_unreaped = false)
{
    std::array<int, 2> go {};
    if (pipe(go.data()) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only what may run in a child of a program with threads.
        char byte = 0;
        if (read(go[0], &byte, 1) == 1) {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
                close(fd);
                _exit(0);
            }
        }
        _exit(1);
    }
    close(go[0]);
    table.set(child, stat);
    [[maybe_unused]] const auto sent = write(go[1], "x", 1);
    close(go[1]);
    if (!left_unreaped) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    return child;
}

TEST(OutsideWatch, AProcessIsKnownByItsIdAndItsStartSoAnIdGivenAgainIsJudgedAfresh)
{
    // This test's process writes each file; the table tells it as one of the counter's helpers or as another program
    // of the machine that was given the same id (a later start), in turn. A helper of the counter's (a child, its
    // own id) writes a file after each phase: once it is read, what came before was judged. The helper is reaped
    // only then: without the kernel's record of the processes started, a writer reaped before its write is judged
    // is named by nothing and taken for no one's.
    struct Phase {
        const char* file;
        bool counter_s;
        std::uint64_t started;
    };
    struct Case {
        const char* what;
        std::vector<Phase> phases;
    };
    const Case cases[] = {
        {"a helper's id given to another program",
         {{"helper.txt", true, 1200}, {"other.txt", false, 1900}, {"helper-again.txt", true, 2500}}},
        {"another program's id given to a helper", {{"before.txt", false, 400}, {"helper.txt", true, 1300}}},
    };
    const auto own = ::getpid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::filesystem::path tmp(folder.path().toStdString());
        const IdentitySentinel sentinel(PATIENT);
        FakeProcessTable table;
        std::mutex mutex;
        std::set<std::string> read;
        velmora::core::Event fence_read;
        OutsideWatch watch(
            {tmp}, {},
            [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                auto leaks = sentinel.leaks_in(entry.filename().string(), bytes);
                if (!name && !leaks.empty()) {
                    const std::scoped_lock lock(mutex);
                    read.insert(entry.filename().string());
                    if (entry.filename().string().starts_with("fence")) {
                        fence_read.set();
                    }
                }
                return leaks;
            },
            OutsideWatch::Asked::writers, OutsideWatch::Writes::in_folders,
            velmora::sim::WriterVerdicts(table.stat_of()));
        if (!watch.knows_writers()) {
            GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                            "they are is not told";
        }
        watch.watch_writes_of(FakeProcessTable::COUNTER);
        std::set<std::string> expected;
        int fences = 0;
        for (const Phase& phase : c.phases) {
            table.set(
                own, ProcessStat {.parent = phase.counter_s ? FakeProcessTable::COUNTER : 1, .started = phase.started});
            std::ofstream(tmp / phase.file) << "Mme LEFEVRE";
            if (phase.counter_s) {
                expected.insert(phase.file);
            }
            const std::string fence = "fence-" + std::to_string(++fences) + ".txt";
            fence_read.clear();
            const pid_t helper = written_by_child(
                tmp / fence, "LEFEVRE", table,
                {.parent = FakeProcessTable::COUNTER, .started = FakeProcessTable::COUNTER_STARTED + 1}, true);
            ASSERT_GT(helper, 0);
            const bool fenced = fence_read.wait(30.0);
            int status = 0;
            waitpid(helper, &status, 0);
            ASSERT_TRUE(fenced) << fence;
            expected.insert(fence);
        }
        watch.finish();
        const std::scoped_lock lock(mutex);
        EXPECT_EQ(read, expected);
    }
}

TEST(WriterVerdicts, AWriterNothingCanNameIsCountedAndTakenForNoOnes)
{
    // No record of the processes started: a writer gone (reaped, or its id empty now) is named by nothing.
    FakeProcessTable table;
    velmora::sim::WriterVerdicts verdicts(table.stat_of());
    verdicts.set_root(FakeProcessTable::COUNTER);
    constexpr long GONE = 3'999'999;
    EXPECT_FALSE(verdicts.counter_s({.pid = GONE, .pidfd = -1, .reaped = true}));
    EXPECT_FALSE(verdicts.counter_s(GONE));
    EXPECT_EQ(verdicts.unnamed(), 2U);
    // A writer still there is judged by its line.
    table.set(GONE,
              ProcessStat {.parent = FakeProcessTable::COUNTER, .started = FakeProcessTable::COUNTER_STARTED + 1});
    EXPECT_TRUE(verdicts.counter_s(GONE));
    EXPECT_EQ(verdicts.unnamed(), 2U);
}

// What a helper leaves: a file, its text written or through a mapping (as a shared-memory file is filled).
struct Plant {
    std::filesystem::path file;
    std::string text;
    bool mapped = false;
};

// In a child of this test's process, which has threads: only what may run there. Starts a process that leaves
// `plant` and ends, and reaps it at once; whether it left it.
bool left_by_helper(const Plant& plant)
{
    const pid_t helper = fork();
    if (helper == 0) {
        const int fd = open(plant.file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool done = fd >= 0;
        if (done && plant.mapped && !plant.text.empty()) {
            done = ftruncate(fd, static_cast<off_t>(plant.text.size())) == 0;
            void* const map = done ? mmap(nullptr, plant.text.size(), PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
            done = map != MAP_FAILED;
            if (done) {
                std::memcpy(map, plant.text.data(), plant.text.size());
                munmap(map, plant.text.size());
            }
        } else if (done) {
            done = write(fd, plant.text.data(), plant.text.size()) == static_cast<ssize_t>(plant.text.size());
        }
        _exit(done && close(fd) == 0 ? 0 : 1);
    }
    int status = 0;
    return helper > 0 && waitpid(helper, &status, 0) == helper && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A stand-in for the counter: a child of this test's process that, for each plant it is asked for, starts a helper
// that leaves it and ends, reaped at once. Any other process this test starts is another program of the machine.
class CounterStandIn {
public:
    explicit CounterStandIn(std::vector<Plant> plants) : plants_(std::move(plants))
    {
        if (pipe(asked_.data()) != 0 || pipe(answered_.data()) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(asked_[1]);
            close(answered_[0]);
            for (unsigned char index = 0; read(asked_[0], &index, 1) == 1;) {
                const char done = index < plants_.size() && left_by_helper(plants_[index]) ? 'y' : 'n';
                if (write(answered_[1], &done, 1) != 1) {
                    break;
                }
            }
            _exit(0);
        }
        close(asked_[0]);
        close(answered_[1]);
    }
    ~CounterStandIn()
    {
        close(asked_[1]);
        close(answered_[0]);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    CounterStandIn(const CounterStandIn&) = delete;
    CounterStandIn& operator=(const CounterStandIn&) = delete;

    pid_t pid() const { return pid_; }
    // Has plant `index` left; whether it was, its helper ended and reaped.
    bool leave(std::size_t index)
    {
        const auto asked = static_cast<unsigned char>(index);
        char done = 'n';
        return write(asked_[1], &asked, 1) == 1 && read(answered_[0], &done, 1) == 1 && done == 'y';
    }

private:
    const std::vector<Plant> plants_;
    std::array<int, 2> asked_ {-1, -1};
    std::array<int, 2> answered_ {-1, -1};
    pid_t pid_ = -1;
};

// `look`, the watching thread held in its look into the file named `first` until `released`.
OutsideWatch::Look held_at(const std::string& first, velmora::core::Event& held, velmora::core::Event& released,
                           OutsideWatch::Look look)
{
    return [&held, &released, first, look = std::move(look)](const std::filesystem::path& entry, bool name,
                                                             std::string_view bytes) {
        if (!name && entry.filename() == first && !held.is_set()) {
            held.set();
            released.wait(60.0);
        }
        return look(entry, name, bytes);
    };
}

TEST(OutsideWatch, AHelperThatEndedAndWasReapedBeforeItsEventWasReadIsStillTheCounters)
{
    // The watching thread held in its look at a first file of the counter's while twenty helpers of the counter each
    // write her name into a file (ten through a mapping) and end, reaped at once by their parent, and one makes an
    // entry named after her; another program does the same. Once let go, the watch reads their events, their ids
    // gone.
    QTemporaryDir folder;
    const std::filesystem::path tmp(folder.path().toStdString());
    constexpr std::size_t HELPERS = 20;
    std::vector<Plant> plants {{.file = tmp / "first.txt", .text = "x"}};
    std::set<std::string> expected;
    for (std::size_t i = 0; i < HELPERS; ++i) {
        plants.push_back({.file = tmp / ("helper-" + std::to_string(i) + ".txt"),
                          .text = "Patient : LEFEVRE MARIE",
                          .mapped = i % 2 == 1});
        expected.insert(plants.back().file.filename().string());
    }
    plants.push_back({.file = tmp / "Lefevre.lock", .text = ""});
    expected.insert("the name of Lefevre.lock");
    const auto starts = velmora::sim::ProcessStarts::listen();
    const IdentitySentinel sentinel(PATIENT);
    velmora::core::Event held;
    velmora::core::Event released;
    std::mutex mutex;
    std::set<std::string> read;
    OutsideWatch watch({tmp}, {},
                       held_at("first.txt", held, released,
                               [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                                   auto leaks = sentinel.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
                                   if (!leaks.empty()) {
                                       const std::scoped_lock lock(mutex);
                                       read.insert((name ? "the name of " : "") + entry.filename().string());
                                   }
                                   return leaks;
                               }),
                       OutsideWatch::Asked::makers, OutsideWatch::Writes::in_folders,
                       velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), starts));
    if (!watch.knows_makers()) {
        GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                        "and entries they are is not told";
    }
    CounterStandIn counter(plants);
    ASSERT_GT(counter.pid(), 0);
    watch.watch_writes_of(counter.pid());
    ASSERT_TRUE(counter.leave(0));
    ASSERT_TRUE(held.wait(30.0));
    for (std::size_t i = 1; i < plants.size(); ++i) {
        ASSERT_TRUE(counter.leave(i)) << plants[i].file;
    }
    // Another program's, reaped as well.
    ASSERT_TRUE(left_by_helper({.file = tmp / "other.txt", .text = "Mme LEFEVRE"}));
    ASSERT_TRUE(left_by_helper({.file = tmp / "Lefevre-other.lock", .text = ""}));
    released.set();
    const auto seen = watch.finish();
    const std::scoped_lock lock(mutex);
    EXPECT_FALSE(seen.writes_lost);
    if (!starts) {
        // Not knowing them once gone, the watch names none of the writers: another program's file is never taken
        // for the counter's.
        EXPECT_FALSE(read.contains("other.txt")) << ::testing::PrintToString(seen.leaks);
        EXPECT_FALSE(read.contains("the name of Lefevre-other.lock")) << ::testing::PrintToString(seen.leaks);
        EXPECT_GT(seen.writers_unnamed, 0U);
        GTEST_SKIP() << "the kernel's record of the processes started is not kept here (it needs the network "
                        "administrator's capability): a writer gone is named by no one";
    }
    EXPECT_EQ(read, expected) << ::testing::PrintToString(seen.leaks);
    EXPECT_EQ(seen.writers_unnamed, 0U);
}

TEST(OutsideWatch, AFloodOfAnotherProgramsFilesFailsNoCleanRunAndTheCountersPlantsAreStillCaught)
{
    // The watching thread held in its look at a first file of the counter's while another program (this test's
    // process) writes far more files than inotify's queue keeps (16384 events by default): inotify drops what
    // follows. The watch walks its folders for what changed since it began: a clean run is not failed, and what the
    // counter's helpers left meanwhile (a file holding her name in a folder there before, an entry named after her)
    // is caught. Only a walk that cannot end in its time fails the run. The files are written in a folder that the
    // scenario runs' watches leave out, as they leave out a run's output (the folder above it holds the mark,
    // written before the folder is made), so that the flood overflows no other watch: the working folder may itself
    // lie in a temporary folder they watch whole.
    struct Case {
        const char* what;
        OutsideWatch::Asked asked;
        bool planted;
        bool walk_bounded;
    };
    const Case cases[] = {
        {"makers known, clean", OutsideWatch::Asked::makers, false, false},
        {"makers known, planted", OutsideWatch::Asked::makers, true, false},
        {"inotify alone, clean", OutsideWatch::Asked::nothing, false, false},
        {"inotify alone, planted", OutsideWatch::Asked::nothing, true, false},
        {"a walk that cannot end in its time", OutsideWatch::Asked::makers, false, true},
    };
    std::vector<std::string> not_granted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/overflowed-XXXXXX"));
        const std::filesystem::path around(folder.path().toStdString());
        const std::filesystem::path marked = around / "marked";
        ASSERT_TRUE(std::filesystem::create_directory(marked));
        std::ofstream(marked / velmora::sim::SIM_OUTPUT_MARK) << "";
        const std::filesystem::path tmp = marked / "flood";
        ASSERT_TRUE(std::filesystem::create_directories(tmp / "old"));
        // A watch of the folder around, as a scenario run's watch of the temporary folders: the flood is not its.
        OutsideWatch bystander(
            {around}, {},
            [](const std::filesystem::path&, bool, std::string_view) { return std::vector<std::string> {}; }, c.asked);
        const IdentitySentinel sentinel(PATIENT);
        velmora::core::Event held;
        velmora::core::Event released;
        OutsideWatch watch({tmp}, {},
                           held_at("first.txt", held, released,
                                   [&sentinel](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                                       return sentinel.leaks_in(
                                           (name ? "the name of " : "") + entry.filename().string(), bytes);
                                   }),
                           c.asked);
        ASSERT_TRUE(watch.watching());
        if (c.asked == OutsideWatch::Asked::makers && !watch.knows_makers()) {
            not_granted.emplace_back(c.what);
            continue;
        }
        if (c.walk_bounded) {
            watch.bound_walk(std::chrono::seconds {0});
        }
        CounterStandIn counter({{.file = tmp / "first.txt", .text = "x"},
                                {.file = tmp / "old" / "job.txt", .text = "Mme LEFEVRE"},
                                {.file = tmp / "Lefevre.lock", .text = ""}});
        ASSERT_GT(counter.pid(), 0);
        watch.watch_writes_of(counter.pid());
        ASSERT_TRUE(counter.leave(0));
        ASSERT_TRUE(held.wait(30.0));
        for (int i = 0; i < 20'000; ++i) {
            std::ofstream(tmp / (std::to_string(i) + ".txt")) << "";
            if (c.planted && i == 15'000) {
                ASSERT_TRUE(counter.leave(1));
                ASSERT_TRUE(counter.leave(2));
            }
        }
        released.set();
        const auto seen = watch.finish();
        EXPECT_TRUE(seen.walked) << "inotify dropped nothing: the flood did not overflow its queue";
        EXPECT_EQ(seen.writes_lost, c.walk_bounded);
        std::vector<std::string> places;
        for (const std::string& leak : seen.leaks) {
            places.push_back(leak.substr(0, leak.find(" holds")));
        }
        std::sort(places.begin(), places.end());
        const std::vector<std::string> expected = c.planted
            ? std::vector<std::string> {"job.txt", "the name of Lefevre.lock"}
            : std::vector<std::string> {};
        EXPECT_EQ(places, expected) << ::testing::PrintToString(seen.leaks);
        EXPECT_FALSE(bystander.finish().writes_lost) << "the flood overflowed a watch of the folder around it";
    }
    // Where nothing was dropped, nothing is walked.
    QTemporaryDir folder;
    const std::filesystem::path tmp(folder.path().toStdString());
    OutsideWatch quiet(
        {tmp}, {}, [](const std::filesystem::path&, bool, std::string_view) { return std::vector<std::string> {}; });
    quiet.watch_writes_of(::getpid());
    std::ofstream(tmp / "one.txt") << "x";
    const auto seen = quiet.finish();
    EXPECT_FALSE(seen.writes_lost);
    EXPECT_FALSE(seen.walked);
    if (!not_granted.empty()) {
        GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): "
                     << ::testing::PrintToString(not_granted) << " not played";
    }
}

TEST(OutsideWatch, WithoutTheKernelsRecordTheEndEndsWithinItsBoundOrAtAnInterruptAndLeavesAnotherRunsOutputOut)
{
    // Without the network administrator's capability the kernel's record of the processes started is not kept (the
    // watch is given none): a writer gone is named by nothing and taken for no one's. As the check's end begins,
    // another run's output folder (marked during the run) gets five pictures naming the patient and is removed,
    // another program's short-lived children (reaped at once) write thirty pictures and PDFs naming her into a
    // folder of theirs, and the counter itself (this test's process, which stays) writes thirty of its own. Each
    // file looked into takes a minute of the watch's clock. The end reads within its bound (15 minutes) and leaves
    // the rest unchecked, or stops at an interrupt that comes during it; neither the other run's output, though
    // gone by then, nor the other program's files are looked into. The folders lie in one marked as a
    // simulation's output, so that the scenario runs' watches of the temporary folders leave these writes alone.
    struct Case {
        const char* what;
        bool interrupted;
    };
    const Case cases[] = {{"bounded", false}, {"interrupted", true}};
    constexpr int OTHER_FILES = 30;
    constexpr int BOUND_MINUTES = 15;
    constexpr int INTERRUPTED_AFTER = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/unbounded-XXXXXX"));
        const std::filesystem::path marked = std::filesystem::path(folder.path().toStdString()) / "marked";
        ASSERT_TRUE(std::filesystem::create_directory(marked));
        std::ofstream(marked / velmora::sim::SIM_OUTPUT_MARK) << "";
        const std::filesystem::path tmp = marked / "watched";
        const std::filesystem::path build = tmp / "build";
        const std::filesystem::path other_run = tmp / "other-run";
        const std::filesystem::path own = tmp / "own";
        ASSERT_TRUE(std::filesystem::create_directories(build));
        ASSERT_TRUE(std::filesystem::create_directories(own));

        std::atomic<int> minutes {0};
        std::atomic<bool> ending {false};
        std::atomic<int> looked_at_end {0};
        std::mutex mutex;
        std::vector<std::filesystem::path> looked;
        velmora::core::Event fence_read;
        OutsideWatch watch(
            {tmp}, {},
            [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                if (name) {
                    return std::vector<std::string> {};
                }
                bool first_look = false;
                {
                    const std::scoped_lock lock(mutex);
                    first_look = std::find(looked.begin(), looked.end(), entry) == looked.end();
                    if (first_look) {
                        looked.push_back(entry);
                    }
                }
                if (entry.filename() == "fence.txt") {
                    fence_read.set();
                }
                // A minute a file (its contents, its attributes).
                if (first_look && ending) {
                    ++looked_at_end;
                }
                if (first_look) {
                    ++minutes;
                }
                return bytes.find("LEFEVRE") != std::string_view::npos
                    ? std::vector<std::string> {entry.string() + " holds her name"}
                    : std::vector<std::string> {};
            },
            OutsideWatch::Asked::writers, OutsideWatch::Writes::in_folders,
            velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), nullptr));
        if (!watch.knows_writers()) {
            GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                            "they are is not told";
        }
        // As the end reads on once its watching thread has ended (its second look at the clock: the first sets its
        // bound as the thread is stopped), the other run ends and the other program writes.
        bool written = false;
        int end_looks = 0;
        watch.bound_end(std::chrono::minutes {BOUND_MINUTES}, [&] {
            if (ending && ++end_looks == 2) {
                written = true;
                for (int i = 0; i < 5; ++i) {
                    left_by_helper({.file = other_run / ("step-" + std::to_string(i) + ".png"),
                                    .text = "\x89PNG\r\n\x1A\nLEFEVRE Marie"});
                }
                std::error_code ignored;
                std::filesystem::remove_all(other_run, ignored);
                for (int i = 0; i < OTHER_FILES; ++i) {
                    const bool pdf = i % 2 == 0;
                    left_by_helper(
                        {.file = build / ("patient-" + std::to_string(i) + (pdf ? ".pdf" : ".png")),
                         .text = std::string(pdf ? "%PDF-1.4\n" : "\x89PNG\r\n\x1A\n") + "LEFEVRE Marie 03/02/1958"});
                    std::ofstream(own / ("sheet-" + std::to_string(i) + (pdf ? ".pdf" : ".png")))
                        << (pdf ? "%PDF-1.4\n" : "\x89PNG\r\n\x1A\n") << "LEFEVRE Marie 03/02/1958";
                }
            }
            return std::chrono::steady_clock::time_point {} + std::chrono::minutes {minutes.load()};
        });
        if (c.interrupted) {
            watch.end_when([&] { return looked_at_end >= INTERRUPTED_AFTER; });
        }
        // Another run marks its output folder during the run; then the counter writes a file: once it is read,
        // what came before it was told.
        watch.watch_writes_of(::getpid());
        ASSERT_TRUE(std::filesystem::create_directory(other_run));
        std::ofstream(other_run / velmora::sim::SIM_OUTPUT_MARK) << "";
        std::ofstream(tmp / "fence.txt") << "x";
        ASSERT_TRUE(fence_read.wait(30.0));

        ending = true;
        const OutsideWatch::Seen seen = watch.finish();
        ASSERT_TRUE(written) << "the end never looked at its clock";
        EXPECT_TRUE(seen.writes_lost) << "what the end left unread is told lost";
        EXPECT_EQ(seen.interrupted, c.interrupted);
        if (c.interrupted) {
            EXPECT_LE(looked_at_end.load(), INTERRUPTED_AFTER);
        } else {
            EXPECT_LE(looked_at_end.load(), BOUND_MINUTES + 1);
        }
        EXPECT_FALSE(seen.leaks.empty()) << "the counter's own files were not looked into";
        const std::scoped_lock lock(mutex);
        EXPECT_TRUE(std::none_of(looked.begin(), looked.end(), [&](const std::filesystem::path& entry) {
            return entry.string().starts_with(other_run.string()) || entry.string().starts_with(build.string());
        })) << ::testing::PrintToString(looked);
    }
}

TEST(OutsideWatch, AFolderOrALargeFileReadAsTheEndBeginsIsReadOnlyToItsBoundOrAnInterruptAndTheRunIsUnchecked)
{
    // With inotify alone, another program moves in a folder of forty pictures naming the patient, or a file of forty
    // pieces: as the end begins (read by finish() itself), or during the run, the watching thread then reading it
    // (held at its first look until the end has begun). Each look at contents takes a second of the watch's clock;
    // the end is bounded to 15 s, or interrupted once three have been read since it began. The walk and the file's
    // pieces stop there, and what was left unread is told lost; cut short by the end, the file is not said cut short
    // in its own time, nor taken for read as it is.
    struct Case {
        const char* what;
        bool file;
        bool in_thread;
        bool interrupted;
    };
    const Case cases[] = {
        {"a folder moved in as the end begins, its bound passing mid-walk", false, false, false},
        {"a folder moved in as the end begins, interrupted mid-walk", false, false, true},
        {"a folder the watching thread walks as the end begins, its bound passing", false, true, false},
        {"a folder the watching thread walks as the end begins, interrupted", false, true, true},
        {"a file the watching thread reads as the end begins, its bound passing", true, true, false},
        {"a file the watching thread reads as the end begins, interrupted mid-file", true, true, true},
    };
    constexpr int MOVED = 40;
    constexpr int BOUND_SECONDS = 15;
    constexpr int INTERRUPTED_AFTER = 3;
    constexpr std::size_t PIECE = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/ending-XXXXXX"));
        const std::filesystem::path marked = std::filesystem::path(folder.path().toStdString()) / "marked";
        const std::filesystem::path tmp = marked / "watched";
        const std::filesystem::path staging = marked / "staging";
        ASSERT_TRUE(std::filesystem::create_directories(tmp));
        ASSERT_TRUE(std::filesystem::create_directories(staging / "pictures"));
        std::ofstream(marked / velmora::sim::SIM_OUTPUT_MARK) << "";
        const std::string line = "CONTENTS LEFEVRE Marie\n";
        const std::filesystem::path moved = c.file ? std::filesystem::path("big.bin") : "pictures";
        if (c.file) {
            std::ofstream big(staging / moved, std::ios::binary);
            for (std::size_t written = 0; written < MOVED * PIECE; written += line.size()) {
                big << line;
            }
        } else {
            for (int i = 0; i < MOVED; ++i) {
                std::ofstream(staging / moved / ("picture-" + std::to_string(i) + ".png")) << "\x89PNG\r\n\x1A\n"
                                                                                           << line;
            }
        }

        std::atomic<bool> ending {false};
        std::atomic<bool> begun {false};
        std::atomic<int> looks {0};
        std::atomic<int> looks_at_end {0};
        velmora::core::Event held;
        velmora::core::Event released;
        OutsideWatch watch(
            {tmp}, {},
            [&](const std::filesystem::path&, bool name, std::string_view bytes) {
                if (name || bytes.find("CONTENTS") == std::string_view::npos) {
                    return std::vector<std::string> {};
                }
                if (ending) {
                    ++looks_at_end;
                }
                ++looks;
                if (c.in_thread && !held.is_set()) {
                    held.set();
                    released.wait(20.0);
                }
                return std::vector<std::string> {"a look holds her name"};
            },
            OutsideWatch::Asked::nothing, OutsideWatch::Writes::in_folders,
            velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), nullptr), PIECE);
        ASSERT_TRUE(watch.watching());
        // The end's first look at its clock: the folder or file comes (when not already there), the thread goes on.
        watch.bound_end(std::chrono::seconds {BOUND_SECONDS}, [&] {
            if (ending && !begun.exchange(true)) {
                if (!c.in_thread) {
                    std::filesystem::rename(staging / moved, tmp / moved);
                }
                released.set();
            }
            return std::chrono::steady_clock::time_point {} + std::chrono::seconds {looks.load()};
        });
        if (c.interrupted) {
            watch.end_when([&] { return looks_at_end >= INTERRUPTED_AFTER; });
        }
        if (c.in_thread) {
            std::filesystem::rename(staging / moved, tmp / moved);
            ASSERT_TRUE(held.wait(30.0)) << "the watching thread never looked into what was moved in";
        }

        ending = true;
        const OutsideWatch::Seen seen = watch.finish();
        ASSERT_TRUE(begun) << "the end never looked at its clock";
        EXPECT_TRUE(seen.writes_lost) << "what the end left unread is told lost";
        EXPECT_EQ(seen.interrupted, c.interrupted);
        EXPECT_GE(looks_at_end.load(), 1) << "nothing was read as the end went on";
        EXPECT_LE(looks_at_end.load(), c.interrupted ? INTERRUPTED_AFTER : BOUND_SECONDS);
        EXPECT_TRUE(seen.cut_short.empty()) << ::testing::PrintToString(seen.cut_short);
        if (c.file) {
            EXPECT_FALSE(watch.looked_into_as_is(tmp / moved)) << "a file read in part taken for read as it is";
        }
    }
}

// Writes `text` into `file` and, before closing it (so that a watch told of its close sees it), does `then` on it.
void written(const std::filesystem::path& file, const std::string& text, const std::function<void(int fd)>& then)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << file;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    then(fd);
    close(fd);
}

// A file's modification time set to 10:00 UTC on a day.
void modified_on(int fd, int year, int month, int day)
{
    struct tm when { };
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = 10;
    const std::array<timespec, 2> times {
        {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = timegm(&when), .tv_nsec = 0}}};
    futimens(fd, times.data());
}

// An entry's modification time (and its access time too when `both`) set to 10:00 UTC on a day, without a write.
void dated(const std::filesystem::path& entry, int year, int month, int day, bool both)
{
    struct tm when { };
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = 10;
    const timespec set {.tv_sec = timegm(&when), .tv_nsec = 0};
    const std::array<timespec, 2> times {{both ? set : timespec {.tv_sec = 0, .tv_nsec = UTIME_OMIT}, set}};
    ASSERT_EQ(utimensat(AT_FDCWD, entry.c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0) << entry;
}

std::vector<std::string> places_of(const std::vector<std::string>& leaks)
{
    std::vector<std::string> places;
    for (const std::string& leak : leaks) {
        places.push_back(leak.substr(0, leak.find(" \"")));
    }
    std::sort(places.begin(), places.end());
    return places;
}

TEST(OutsideWatch, WhatAnEntryCarriesBesideItsContentsIsNamedAndASparseFileIsReadPastItsHoles)
{
    bool attributes = false;
    // Knowing who writes (where the system tells) or not, alike.
    for (const OutsideWatch::Asked asked : {OutsideWatch::Asked::makers, OutsideWatch::Asked::nothing}) {
        SCOPED_TRACE(asked == OutsideWatch::Asked::makers ? "makers asked" : "inotify alone");
        QTemporaryDir folder;
        const std::filesystem::path root(folder.path().toStdString());
        const std::filesystem::path folder_before = root / "archive";
        const std::filesystem::path file_before = root / "old.txt";
        std::filesystem::create_directory(folder_before);
        std::ofstream(file_before) << "rien";
        const IdentitySentinel sentinel(PATIENT);
        OutsideWatch watch(
            {root}, {},
            [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                return sentinel.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
            },
            asked);
        watch.watch_writes_of(::getpid());
        // Dated her birth day without a write: a folder made meanwhile (its modification time alone), the folder and
        // the file there before (both times, the modification time alone).
        const std::filesystem::path folder_made = root / "spool";
        std::filesystem::create_directory(folder_made);
        dated(folder_made, 1958, 2, 3, false);
        dated(folder_before, 1958, 2, 3, true);
        dated(file_before, 1958, 2, 3, false);
        // A file dated her birth day, one tagged with attributes that hold her first name and name her, and her
        // name past a hole of 300 MiB.
        const std::filesystem::path stamped = root / "stamp.txt";
        const std::filesystem::path tagged = root / "tagged.txt";
        const std::filesystem::path sparse = root / "sparse.bin";
        written(stamped, "rien", [](int fd) { modified_on(fd, 1958, 2, 3); });
        written(tagged, "rien", [&attributes](int fd) {
            attributes
                = ::fsetxattr(fd, "user.note", "Marie", 5, 0) == 0 && ::fsetxattr(fd, "user.LEFEVRE", "1", 1, 0) == 0;
        });
        {
            std::ofstream out(sparse, std::ios::binary);
            out.seekp(std::streamoff {300} << 20);
            out << "Mme LEFEVRE";
        }
        const auto seen = watch.finish();
        std::vector<std::string> expected {"the modification time of " + stamped.string() + " holds her birth date",
                                           sparse.string() + " holds her name"};
        for (const auto& dated_entry : {folder_made, folder_before, file_before}) {
            expected.push_back("the modification time of " + dated_entry.string() + " holds her birth date");
        }
        if (attributes) {
            expected.push_back("the extended attribute user.note of " + tagged.string() + " holds her first name");
            expected.push_back("the name of the extended attribute user.LEFEVRE of " + tagged.string()
                               + " holds her name");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(places_of(seen.leaks), expected);
        // The end's look over the folder names them alike.
        EXPECT_EQ(places_of(velmora::sim::identity_leaks(PATIENT, velmora::sim::SentinelInputs {.folders = {root}})),
                  expected);
    }
    if (!attributes) {
        GTEST_SKIP() << "this file system keeps no user extended attributes: they were not planted";
    }
}

TEST(OutsideWatch, AFileTheWatchReadIsNotReadAgainAtTheEndUnlessItChanged)
{
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    struct statfs filesystem { };
    if (statfs(root.c_str(), &filesystem) != 0 || filesystem.f_type == TMPFS_MAGIC) {
        GTEST_SKIP() << "the temporary folder is in memory, where a write through a mapping keeps the file's times: "
                        "every file there is read again";
    }
    const IdentitySentinel sentinel(PATIENT);
    std::map<std::string, int> reads;
    OutsideWatch watch({root}, {}, [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
        // Its contents (its modification time is looked into apart).
        reads[entry.filename().string()] += !name && bytes.starts_with("Mme") ? 1 : 0;
        return sentinel.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
    });
    watch.watch_writes_of(::getpid());
    std::ofstream(root / "kept.txt") << "Mme LEFEVRE";
    std::ofstream(root / "changed.txt") << "Mme LEFEVRE";
    const auto seen = watch.finish();
    EXPECT_EQ(reads["kept.txt"], 1);
    EXPECT_EQ(seen.leaks.size(), 2U) << ::testing::PrintToString(seen.leaks);
    // The end's look reads only what changed since.
    std::ofstream(root / "changed.txt", std::ios::app) << ", 03/02/1958";
    const auto leaks = velmora::sim::identity_leaks(
        PATIENT,
        velmora::sim::SentinelInputs {.folders = {root},
                                      .looked_into_as_is = [&watch](const std::filesystem::path& file) {
                                          return watch.looked_into_as_is(file);
                                      }});
    EXPECT_EQ(places_of(leaks),
              (std::vector<std::string> {(root / "changed.txt").string() + " holds her birth date",
                                         (root / "changed.txt").string() + " holds her name"}));
}

// A child of this test's process, told by `table` as `stat`, that writes `text` through each of `fds` (open files it
// shares with this process, as a descriptor given over a Unix socket or copied with pidfd_getfd is shared) and ends;
// left for the caller to reap once it has ended (a zombie until then, which still holds its id).
pid_t written_through(const std::vector<int>& fds, const std::string& text, FakeProcessTable& table, ProcessStat stat)
{
    std::array<int, 2> go {};
    if (pipe(go.data()) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        bool done = read(go[0], &byte, 1) == 1;
        for (const int fd : fds) {
            done = done && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        }
        _exit(done ? 0 : 1);
    }
    close(go[0]);
    table.set(child, stat);
    [[maybe_unused]] const auto sent = write(go[1], "x", 1);
    close(go[1]);
    return child;
}

TEST(OutsideWatch, AFileIsJudgedByWhoWroteItWhoeverClosesItLast)
{
    // Another program (this test's process, as the table tells it) holds files open for writing that a helper shares:
    // the helper writes her line through each and ends, and the other program, the last to hold them, closes them
    // during the run, or after the end (the watch kept a descriptor of each, up to its bound; past it a file is read
    // by the name it had, and one removed meanwhile is told unread), or once it has removed them. The same write by
    // another program's helper is left alone.
    enum class Closed { during_the_run, after_the_end, removed_then_after_the_end };
    struct Case {
        const char* what;
        bool counter_s;
        Closed closed;
        std::size_t files;
    };
    constexpr std::size_t BEYOND = velmora::sim::WATCH_HELD_FILES_MAX + 2;
    const Case cases[] = {
        {"closed by the other program during the run", true, Closed::during_the_run, 1},
        {"still open at the end", true, Closed::after_the_end, 1},
        {"removed and still open at the end", true, Closed::removed_then_after_the_end, 1},
        {"more still open at the end than the watch keeps, the last removed", true, Closed::after_the_end, BEYOND},
        {"written by another program's helper", false, Closed::during_the_run, 1},
    };
    const auto own = ::getpid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::filesystem::path tmp(folder.path().toStdString());
        const IdentitySentinel sentinel(PATIENT);
        FakeProcessTable table;
        table.set(own, ProcessStat {.parent = 1, .started = 900});
        std::mutex mutex;
        std::set<std::string> read;
        velmora::core::Event fence_read;
        OutsideWatch watch(
            {tmp}, {},
            [&](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                auto leaks = sentinel.leaks_in(entry.string(), bytes);
                if (!name && !leaks.empty()) {
                    const std::scoped_lock lock(mutex);
                    read.insert(entry.string());
                    if (entry.filename() == "fence.txt") {
                        fence_read.set();
                    }
                }
                return leaks;
            },
            OutsideWatch::Asked::writers, OutsideWatch::Writes::in_folders,
            velmora::sim::WriterVerdicts(table.stat_of()));
        if (!watch.knows_writers()) {
            GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                            "they are is not told";
        }
        watch.watch_writes_of(FakeProcessTable::COUNTER);
        std::vector<std::filesystem::path> files;
        std::vector<int> fds;
        for (std::size_t i = 0; i < c.files; ++i) {
            files.push_back(tmp / ("shared-" + std::to_string(i) + ".txt"));
            fds.push_back(open(files.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            ASSERT_GE(fds.back(), 0) << files.back();
        }
        const ProcessStat helper_s {.parent = c.counter_s ? FakeProcessTable::COUNTER : 1,
                                    .started = FakeProcessTable::COUNTER_STARTED + 1};
        const pid_t writer = written_through(fds, "Patient : LEFEVRE MARIE", table, helper_s);
        ASSERT_GT(writer, 0);
        siginfo_t ended {};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(writer), &ended, WEXITED | WNOWAIT), 0);
        // A helper of the counter's writes a file after: once it is read, the writes before it were judged.
        const pid_t fence = written_by_child(
            tmp / "fence.txt", "LEFEVRE", table,
            {.parent = FakeProcessTable::COUNTER, .started = FakeProcessTable::COUNTER_STARTED + 2}, true);
        ASSERT_GT(fence, 0);
        const bool fenced = fence_read.wait(30.0);
        int status = 0;
        waitpid(fence, &status, 0);
        waitpid(writer, &status, 0);
        ASSERT_TRUE(fenced);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper did not write through every file";
        const bool removed = c.closed == Closed::removed_then_after_the_end || c.files == BEYOND;
        if (removed) {
            std::filesystem::remove(files.back());
        }
        const auto close_all = [&fds] {
            for (const int fd : fds) {
                close(fd);
            }
        };
        if (c.closed == Closed::during_the_run) {
            close_all();
        }
        const auto seen = watch.finish();
        close_all();

        std::set<std::string> expected {(tmp / "fence.txt").string()};
        std::vector<std::filesystem::path> unread;
        for (std::size_t i = 0; i < files.size() && c.counter_s; ++i) {
            if (i == velmora::sim::WATCH_HELD_FILES_MAX + 1) {
                unread.push_back(files[i]);
            } else {
                expected.insert(files[i].string() + (removed && i + 1 == files.size() ? " (deleted)" : ""));
            }
        }
        const std::scoped_lock lock(mutex);
        EXPECT_EQ(read, expected);
        EXPECT_EQ(seen.unread, unread);
        EXPECT_FALSE(seen.writes_lost);
    }
}

// Writes `text` into `file` as the replacing write does: made unnamed in its folder, written, named, renamed over
// its name, then closed; or, when not `named`, closed unnamed (gone with its descriptor). Whether it was.
bool replaced(const std::filesystem::path& file, const std::string& text, bool named = true)
{
    const int fd = open(file.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::filesystem::path temporary = file.parent_path() / ("." + file.filename().string() + ".tmp");
    bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (named) {
        done = done
            && linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), AT_FDCWD, temporary.c_str(),
                      AT_SYMLINK_FOLLOW)
                == 0
            && rename(temporary.c_str(), file.c_str()) == 0;
    }
    return close(fd) == 0 && done;
}

TEST(OutsideWatch, FilesWrittenUnnamedAndNamedAfterwardsAreNamedWithoutAListingOfTheirFolderForEach)
{
    // The counter (this test's process) writes its files as the replacing write does into a folder of many other
    // entries, one of them under the patient's name, and others it never names. Each is judged under the name it
    // holds: by the file's handle where the system gives one, else by its folder's entries, the folder listed once at
    // the end however many files were written there, never once a file.
    struct Case {
        const char* what;
        bool handles;
    };
    const Case cases[] = {{"named by their handles", true}, {"no handle, as a file system may give none", false}};
    constexpr int WRITTEN = 100;
    constexpr int OTHERS = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::filesystem::path tmp(folder.path().toStdString());
        for (int i = 0; i < OTHERS; ++i) {
            std::ofstream(tmp / ("other-" + std::to_string(i))) << "";
        }
        std::atomic<int> listings {0};
        velmora::sim::UnnamedFileNames names = velmora::sim::system_unnamed_file_names();
        if (!c.handles) {
            names.by_handle = [](int, const std::filesystem::path&) { return std::nullopt; };
        }
        names.listing = [&listings, listing = names.listing](const std::filesystem::path& listed,
                                                             const std::function<bool()>& stop) {
            ++listings;
            return listing(listed, stop);
        };
        const IdentitySentinel sentinel(PATIENT);
        OutsideWatch watch(
            {tmp}, {},
            [&sentinel](const std::filesystem::path& entry, bool name, std::string_view bytes) {
                return sentinel.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
            },
            OutsideWatch::Asked::writers, OutsideWatch::Writes::in_folders,
            velmora::sim::WriterVerdicts(velmora::sim::proc_process_stat(), nullptr), velmora::sim::WATCH_PIECE_BYTES,
            names);
        if (!watch.knows_writers()) {
            GTEST_SKIP() << "fanotify is not available here (it needs the administrator's capability): whose writes "
                            "they are is not told";
        }
        watch.watch_writes_of(::getpid());
        std::vector<std::string> expected {"the name of " + (tmp / "LEFEVRE.txt").string() + " holds her name"};
        for (int i = 0; i < WRITTEN; ++i) {
            const std::filesystem::path sheet = tmp / ("sheet-" + std::to_string(i) + ".txt");
            if (!replaced(sheet, "Patient : LEFEVRE")) {
                GTEST_SKIP() << "this file system makes no unnamed file (O_TMPFILE)";
            }
            expected.push_back(sheet.string() + " holds her name");
            ASSERT_TRUE(replaced(tmp / ("draft-" + std::to_string(i) + ".txt"), "rien", false));
        }
        ASSERT_TRUE(replaced(tmp / "LEFEVRE.txt", "rien"));
        const auto seen = watch.finish();
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(places_of(seen.leaks), expected);
        EXPECT_LE(listings.load(), 1);
        EXPECT_FALSE(seen.writes_lost);
    }
}

} // namespace outside_watch_test
