/*
 * Keeps a ProcessRecord current from the process events the kernel sends on a netlink connector
 * socket. Listening begins with a request and waits for the kernel's answer; only then does a
 * thread start that drains the socket as messages come in. Each question put to the record drains
 * the socket first, under the same mutex as the thread, so its answer covers what was queued by
 * then. A socket overflow is noted in the record, which then answers with less certainty.
 */
#include "sim/process_starts.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/threads.h"

namespace velmora::sim {

namespace {

// What the socket may hold while its reader is away: tens of thousands of messages, more than a machine starts in
// the time a busy reader takes to come back.
constexpr int STARTS_BUFFER_BYTES = 64 << 20;
// How long the kernel may take to answer the request to listen.
constexpr std::chrono::seconds LISTEN_ANSWER_LIMIT {2};
// Also bounds how late a stop request is noticed, since the reading thread tests it between polls.
constexpr int STARTS_POLL_MS = 200;
constexpr std::size_t NETLINK_HEADER_BYTES = (sizeof(nlmsghdr) + 3U) & ~std::size_t {3};

// Asks the kernel to tell this socket of the processes (PROC_CN_MCAST_LISTEN) or no longer (PROC_CN_MCAST_IGNORE),
// the request numbered `number` (its answer is numbered one more).
bool ask(int socket, proc_cn_mcast_op operation, std::uint32_t number)
{
    // Netlink header, connector header, then the operation: 16 + 20 + 4 = 40 bytes. The parts are
    // copied in with memcpy because a char array promises no alignment for the structures.
    std::array<char, NETLINK_HEADER_BYTES + sizeof(cn_msg) + sizeof(std::uint32_t)> message {};
    nlmsghdr header {};
    header.nlmsg_len = static_cast<std::uint32_t>(message.size());
    header.nlmsg_type = NLMSG_DONE;
    cn_msg request {};
    request.id.idx = CN_IDX_PROC;
    request.id.val = CN_VAL_PROC;
    request.ack = number;
    request.len = sizeof(std::uint32_t);
    const auto op = static_cast<std::uint32_t>(operation);
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + NETLINK_HEADER_BYTES, &request, sizeof request);
    std::memcpy(message.data() + NETLINK_HEADER_BYTES + sizeof request, &op, sizeof op);
    return send(socket, message.data(), message.size(), 0) == static_cast<ssize_t>(message.size());
}

// Hands each process event of a datagram the socket received to `take`, with its connector header.
template <class Take> void each_event(const char* data, std::size_t length, Take&& take)
{
    for (std::size_t at = 0; at + sizeof(nlmsghdr) <= length;) {
        nlmsghdr header {};
        std::memcpy(&header, data + at, sizeof header);
        // A length shorter than its own header would stall the walk, and one beyond the datagram
        // would read past its end; either ends the walk.
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > length - at) {
            return;
        }
        const std::size_t body = at + NETLINK_HEADER_BYTES;
        if (header.nlmsg_len >= NETLINK_HEADER_BYTES + sizeof(cn_msg)) {
            cn_msg message {};
            std::memcpy(&message, data + body, sizeof message);
            // Cannot wrap below zero, as the length was checked just above: a message of 76 bytes
            // leaves 76 - 16 - 20 = 40 for the event.
            const std::size_t room = at + header.nlmsg_len - body - sizeof message;
            if (message.id.idx == CN_IDX_PROC && message.id.val == CN_VAL_PROC && message.len <= room) {
                proc_event event {};
                // Copies no more than both sides hold; when the kernel's event is the shorter, the
                // remaining fields stay zero.
                std::memcpy(&event, data + body + sizeof message, std::min<std::size_t>(message.len, sizeof event));
                take(message, event);
            }
        }
        // Messages start on 4-byte bounds: one of 41 bytes puts the next 44 further on.
        at += (header.nlmsg_len + 3U) & ~3U;
    }
}

} // namespace

std::shared_ptr<ProcessStarts> ProcessStarts::listen()
{
    const int socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_CONNECTOR);
    if (socket < 0) {
        return nullptr;
    }
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    socklen_t address_length = sizeof address;
    const int buffer = STARTS_BUFFER_BYTES;
    // Binding with nl_pid 0 lets the kernel choose the number, so getsockname must read it back
    // before it can serve below.
    if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || getsockname(socket, reinterpret_cast<sockaddr*>(&address), &address_length) != 0) {
        close(socket);
        return nullptr;
    }
    // The forced size may exceed the system's limit but needs a capability; the plain one is
    // capped. A smaller buffer only overflows sooner, which read_told records as a loss.
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    // This socket's own number tells the kernel's answer to it from those to other listeners.
    const std::uint32_t number = address.nl_pid;
    // From here the object owns the socket: each return below closes it through the destructor.
    std::shared_ptr<ProcessStarts> starts(std::make_shared<ProcessStarts>(Socket {socket}));
    if (!ask(socket, PROC_CN_MCAST_LISTEN, number)) {
        return nullptr;
    }
    // The kernel answers each listener's request (a refusal too, with its error); a kernel that does not answer
    // tells nothing here (another namespace).
    std::optional<std::uint32_t> answer;
    const auto until = std::chrono::steady_clock::now() + LISTEN_ANSWER_LIMIT;
    while (!answer && std::chrono::steady_clock::now() < until) {
        pollfd ready {.fd = socket, .events = POLLIN, .revents = 0};
        poll(&ready, 1, STARTS_POLL_MS);
        const std::scoped_lock lock(starts->mutex_);
        // Starts and ends that arrive before the answer already go into the record; only other
        // events reach this function.
        starts->read_told([&answer, number](const cn_msg& message, const proc_event& event) {
            if (event.what == proc_event::PROC_EVENT_NONE && message.ack == number + 1) {
                answer = event.event_data.ack.err;
            }
        });
    }
    // An empty answer also differs from 0, so silence until the limit and a refusal both end here.
    if (answer != 0U) {
        return nullptr;
    }
    starts->listening_ = true;
    // The thread gets a plain pointer: a shared one would keep the object alive for as long as its
    // own thread runs. The destructor joins the thread, so the pointer stays valid.
    starts->thread_ = core::start_thread("sim starts", [raw = starts.get()](std::stop_token stop) { raw->run(stop); });
    return starts;
}

ProcessStarts::ProcessStarts(Socket socket) : socket_(socket.fd) { }

// The order matters: the thread must be gone before the socket closes, or it would poll a
// descriptor number that may by then belong to another file. The kernel is told to stop only if it
// had agreed to start.
ProcessStarts::~ProcessStarts()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (listening_) {
        ask(socket_, PROC_CN_MCAST_IGNORE, 0);
    }
    close(socket_);
}

// Reads until the socket has nothing more, never waiting, so it may be called with the mutex held
// and with no message there.
template <class Other> void ProcessStarts::read_told(Other&& other)
{
    alignas(nlmsghdr) std::array<char, 64 * 1024> buffer {};
    for (;;) {
        const ssize_t length = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (length < 0 && errno == ENOBUFS) {
            // The socket overflowed: what it dropped is lost.
            record_.lost();
            continue;
        }
        if (length <= 0) {
            return;
        }
        each_event(buffer.data(), static_cast<std::size_t>(length),
                   [this, &other](const cn_msg& message, const proc_event& event) {
                       switch (event.what) {
                       case proc_event::PROC_EVENT_FORK:
                           // A process, not a thread of one.
                           if (event.event_data.fork.child_pid == event.event_data.fork.child_tgid) {
                               // The parent is named by its process id too: a thread's id would be
                               // met in the record as an unknown, older process, and the line to
                               // the root would break there.
                               record_.started(event.event_data.fork.child_tgid, event.event_data.fork.parent_tgid);
                           }
                           break;
                       case proc_event::PROC_EVENT_EXEC:
                           record_.executed(event.event_data.exec.process_tgid);
                           break;
                       case proc_event::PROC_EVENT_EXIT:
                           // Only the first thread's exit counts as the process's end: with
                           // process 100, the exit of thread 105 is passed over.
                           if (event.event_data.exit.process_pid == event.event_data.exit.process_tgid) {
                               record_.ended(event.event_data.exit.process_tgid);
                           }
                           break;
                       default:
                           other(message, event);
                           break;
                       }
                   });
    }
}

void ProcessStarts::run(const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        pollfd ready {.fd = socket_, .events = POLLIN, .revents = 0};
        // Waits without the mutex, so questions are not held up meanwhile. If one of them drains
        // the socket first, read_told just finds nothing.
        if (poll(&ready, 1, STARTS_POLL_MS) > 0) {
            const std::scoped_lock lock(mutex_);
            read_told([](const cn_msg&, const proc_event&) {});
        }
    }
}

ProcessRecord::Entry ProcessStarts::at(long pid)
{
    const std::scoped_lock lock(mutex_);
    read_told([](const cn_msg&, const proc_event&) {});
    return record_.at(pid);
}

// Draining and asking happen under one lock; a start still queued would otherwise leave a new
// process unknown and judged as older than the record.
std::optional<bool> ProcessStarts::descends(long pid, WriterPresence presence, ProcessRecord::Entry root)
{
    const std::scoped_lock lock(mutex_);
    read_told([](const cn_msg&, const proc_event&) {});
    return record_.descends(pid, presence, root);
}

bool ProcessStarts::lost_some()
{
    const std::scoped_lock lock(mutex_);
    // This read may itself be the one that discovers the overflow.
    read_told([](const cn_msg&, const proc_event&) {});
    return record_.lost_some();
}

} // namespace velmora::sim
