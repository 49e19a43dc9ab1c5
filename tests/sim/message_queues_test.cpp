// The POSIX message queues made during a run are listed and read at its end, and hold their messages still.
#include <algorithm>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mqueue.h>
#include <unistd.h>

#include "sim/identity_sentinel.h"
#include "sim/message_queues.h"

namespace message_queues_test {

TEST(MessageQueues, AQueueMadeMeanwhileIsReadAndKeepsItsMessages)
{
    const auto before = velmora::sim::message_queue_names();
    if (!before) {
        GTEST_SKIP() << "the message queues cannot be listed here (mounting their file system needs the "
                        "administrator's capability)";
    }
    const std::string name = "/velmora-test-" + std::to_string(::getpid());
    mq_attr attributes {};
    attributes.mq_maxmsg = 4;
    attributes.mq_msgsize = 128;
    const mqd_t queue = mq_open(name.c_str(), O_CREAT | O_RDWR | O_NONBLOCK, 0600, &attributes);
    ASSERT_NE(queue, static_cast<mqd_t>(-1));
    const std::string first = "patient LEFEVRE";
    const std::string second = "ne le 03/02/1958";
    mq_send(queue, first.data(), first.size(), 1);
    mq_send(queue, second.data(), second.size(), 1);

    const auto made = velmora::sim::message_queues_made(*before);
    const auto found = std::find_if(
        made.begin(), made.end(), [&name](const auto& one) { return one.first == "the POSIX message queue " + name; });
    ASSERT_NE(found, made.end()) << ::testing::PrintToString(made);
    const velmora::sim::IdentitySentinel sentinel(
        velmora::sim::SimPatient {.nom = "LEFEVRE", .prenom = "Marie", .dob = "03/02/1958"});
    EXPECT_EQ(sentinel.leaks_in(found->first, found->second).size(), 2U) << found->second;
    // Still there, in their order.
    mq_attr now {};
    mq_getattr(queue, &now);
    EXPECT_EQ(now.mq_curmsgs, 2);
    std::string message(128, '\0');
    const ssize_t got = mq_receive(queue, message.data(), message.size(), nullptr);
    EXPECT_EQ(message.substr(0, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), first);
    mq_close(queue);
    mq_unlink(name.c_str());
    // A queue there before is the machine's, not the run's.
    const auto after = velmora::sim::message_queue_names();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->contains(name));
}

} // namespace message_queues_test
