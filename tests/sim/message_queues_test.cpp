// The POSIX message queues the counter's processes held, read at a run's end; another program's queue beside them is
// never opened, and keeps its messages in their order.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/identity_sentinel.h"
#include "sim/message_queues.h"
#include "sim/process_watch.h"

namespace message_queues_test {

const velmora::sim::SimPatient PATIENT {.nom = "LEFEVRE", .prenom = "Marie", .dob = "03/02/1958"};
constexpr long QUEUE_ROOM = 4;
constexpr long MESSAGE_BYTES = 128;
constexpr int OTHER_PROGRAM_MESSAGES = 6;

std::string other_message(int i)
{
    return std::to_string(i) + " patient LEFEVRE Marie";
}

// Whether process `pid` waits in mq_timedsend now (the first number of /proc/<pid>/syscall).
bool waits_to_send(pid_t pid)
{
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return call >> number && number == SYS_mq_timedsend;
}

// Another program of the machine, no descendant of the test's (started by a process that ends at once): it makes
// `name` during the run and sends it six messages naming the patient, its queue holding four, so it waits for room
// to send the fifth. It tells its process id once four are in, and then how its sends ended ('0' when all went in).
class OtherProgramWriting {
public:
    explicit OtherProgramWriting(const std::string& name) : name_(name)
    {
        // Made before the fork: the process that sends them only calls the system.
        for (int i = 1; i <= OTHER_PROGRAM_MESSAGES; ++i) {
            messages_.push_back(other_message(i));
        }
        if (::pipe(told_) != 0) {
            return;
        }
        const pid_t starter = ::fork();
        if (starter == 0) {
            if (::fork() == 0) {
                write_messages();
            }
            ::_exit(0);
        }
        ::waitpid(starter, nullptr, 0);
        ::close(told_[1]);
        told_[1] = -1;
        if (::read(told_[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_)) {
            pid_ = -1;
        }
    }
    ~OtherProgramWriting()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
        }
        for (const int end : told_) {
            if (end >= 0) {
                ::close(end);
            }
        }
        mq_unlink(name_.c_str());
    }
    OtherProgramWriting(const OtherProgramWriting&) = delete;
    OtherProgramWriting& operator=(const OtherProgramWriting&) = delete;

    pid_t pid() const { return pid_; }
    // How its sends ended, once it has (30 s at most).
    char outcome()
    {
        pollfd told {.fd = told_[0], .events = POLLIN, .revents = 0};
        char outcome = 0;
        ended_ = ::poll(&told, 1, 30'000) == 1 && ::read(told_[0], &outcome, 1) == 1;
        return outcome;
    }

private:
    [[noreturn]] void write_messages() const
    {
        mq_attr attributes {};
        attributes.mq_maxmsg = QUEUE_ROOM;
        attributes.mq_msgsize = MESSAGE_BYTES;
        const mqd_t queue = mq_open(name_.c_str(), O_CREAT | O_WRONLY, 0600, &attributes);
        char outcome = queue == static_cast<mqd_t>(-1) ? '2' : '0';
        for (std::size_t i = 0; outcome == '0' && i < messages_.size(); ++i) {
            if (i == QUEUE_ROOM) {
                const pid_t self = ::getpid();
                static_cast<void>(::write(told_[1], &self, sizeof self));
            }
            outcome = mq_send(queue, messages_[i].data(), messages_[i].size(), 0) == 0 ? '0' : '1';
        }
        static_cast<void>(::write(told_[1], &outcome, 1));
        ::_exit(0);
    }

    const std::string name_;
    std::vector<std::string> messages_ {};
    int told_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ended_ = false;
};

TEST(MessageQueues, TheCountersQueueIsReadAndAnotherProgramsIsLeftAloneWithItsWaitingWriter)
{
    const auto before = velmora::sim::message_queue_names();
    if (!before) {
        GTEST_SKIP() << "the message queues cannot be listed here (mounting their file system needs the "
                        "administrator's capability)";
    }
    const std::string others = "/velmora-test-other-" + std::to_string(::getpid());
    const std::string counters = "/velmora-test-counter-" + std::to_string(::getpid());
    OtherProgramWriting writer(others);
    ASSERT_GT(writer.pid(), 0);
    if (!std::ifstream("/proc/" + std::to_string(writer.pid()) + "/syscall")) {
        GTEST_SKIP() << "another process's system call cannot be read here: the other program is not seen waiting";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!waits_to_send(writer.pid()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(waits_to_send(writer.pid())) << "the other program does not wait for room in its queue";

    // This test's process stands for the counter: the process watch sees the queue it holds, with her name.
    velmora::core::Event looked;
    velmora::sim::ProcessWatch watch([&looked](const std::string&, std::string_view) {
        looked.set();
        return std::vector<std::string> {};
    });
    mq_attr attributes {};
    attributes.mq_maxmsg = QUEUE_ROOM;
    attributes.mq_msgsize = MESSAGE_BYTES;
    const mqd_t own = mq_open(counters.c_str(), O_CREAT | O_RDWR | O_NONBLOCK, 0600, &attributes);
    ASSERT_NE(own, static_cast<mqd_t>(-1));
    const std::vector<std::string> own_messages {"patient LEFEVRE", "ne le 03/02/1958"};
    for (const std::string& message : own_messages) {
        ASSERT_EQ(mq_send(own, message.data(), message.size(), 1), 0);
    }
    watch.watch(::getpid());
    EXPECT_TRUE(looked.wait(30.0));
    const auto seen = watch.finish();
    std::set<std::string> held;
    for (const auto& queue : seen.queues) {
        held.insert(queue.name);
    }
    EXPECT_TRUE(held.contains(counters)) << "the queue the counter holds is not seen";
    EXPECT_FALSE(held.contains(others));

    const auto made = velmora::sim::message_queues_made(*before, seen.queues);
    const velmora::sim::IdentitySentinel sentinel(PATIENT);
    std::vector<std::string> leaks;
    for (const auto& [where, text] : made) {
        for (std::string& leak : sentinel.leaks_in(where, text)) {
            leaks.push_back(leak.substr(0, leak.find(" \"")));
        }
    }
    std::sort(leaks.begin(), leaks.end());
    EXPECT_EQ(leaks,
              (std::vector<std::string> {"the POSIX message queue " + counters + " holds her birth date",
                                         "the POSIX message queue " + counters + " holds her name"}));
    // The counter's queue holds its messages still, in their order.
    std::vector<std::string> still;
    std::string message(MESSAGE_BYTES, '\0');
    for (ssize_t got = 0; (got = mq_receive(own, message.data(), message.size(), nullptr)) >= 0;) {
        still.push_back(message.substr(0, static_cast<std::size_t>(got)));
    }
    EXPECT_EQ(still, own_messages);
    mq_close(own);
    mq_unlink(counters.c_str());

    // The other program's reader gets its six messages, in their order, and its writer ends well.
    const mqd_t reader = mq_open(others.c_str(), O_RDONLY);
    ASSERT_NE(reader, static_cast<mqd_t>(-1));
    std::vector<std::string> received;
    for (int i = 0; i < OTHER_PROGRAM_MESSAGES; ++i) {
        timespec until {};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 30;
        const ssize_t length = mq_timedreceive(reader, message.data(), message.size(), nullptr, &until);
        if (length < 0) {
            break;
        }
        received.push_back(message.substr(0, static_cast<std::size_t>(length)));
    }
    mq_close(reader);
    EXPECT_EQ(writer.outcome(), '0');
    std::vector<std::string> sent;
    for (int i = 1; i <= OTHER_PROGRAM_MESSAGES; ++i) {
        sent.push_back(other_message(i));
    }
    EXPECT_EQ(received, sent);
}

TEST(MessageQueues, AQueueRemovedAndMadeAgainUnderItsNameIsNotTheCounters)
{
    const auto before = velmora::sim::message_queue_names();
    if (!before) {
        GTEST_SKIP() << "the message queues cannot be listed here (mounting their file system needs the "
                        "administrator's capability)";
    }
    const std::string name = "/velmora-test-again-" + std::to_string(::getpid());
    mq_attr attributes {};
    attributes.mq_maxmsg = QUEUE_ROOM;
    attributes.mq_msgsize = MESSAGE_BYTES;
    const mqd_t first = mq_open(name.c_str(), O_CREAT | O_RDWR | O_NONBLOCK, 0600, &attributes);
    ASSERT_NE(first, static_cast<mqd_t>(-1));
    const auto held = velmora::sim::queues_held_by(::getpid());
    mq_close(first);
    mq_unlink(name.c_str());
    ASSERT_EQ(std::count_if(held.begin(), held.end(), [&name](const auto& queue) { return queue.name == name; }), 1);
    // Another program's queue under the same name, holding her name.
    const mqd_t again = mq_open(name.c_str(), O_CREAT | O_RDWR | O_NONBLOCK, 0600, &attributes);
    ASSERT_NE(again, static_cast<mqd_t>(-1));
    const std::string message = "patient LEFEVRE";
    ASSERT_EQ(mq_send(again, message.data(), message.size(), 0), 0);
    const auto made = velmora::sim::message_queues_made(*before, {held.begin(), held.end()});
    mq_attr now {};
    mq_getattr(again, &now);
    mq_close(again);
    mq_unlink(name.c_str());
    EXPECT_TRUE(made.empty()) << ::testing::PrintToString(made);
    EXPECT_EQ(now.mq_curmsgs, 1);
}

} // namespace message_queues_test
