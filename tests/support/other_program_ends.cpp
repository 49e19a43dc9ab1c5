/*
 * Plays the other side of a named pipe and of a Unix socket, using raw Linux calls. Constructors
 * do not throw on a failed system call: they leave a descriptor at -1, which the other methods
 * turn into an empty or false result. DescriptorPeer accepts one connection per call, then passes
 * a descriptor out or takes one in as SCM_RIGHTS control data.
 */
#include "support/other_program_ends.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace velmora::test {

namespace {

constexpr std::size_t READ_MAX = 64 * 1024;

// What `descriptor` gives from where it stands, up to READ_MAX, without waiting (a pipe read non-blocking).
std::string waiting_bytes(int descriptor)
{
    std::string bytes(READ_MAX, '\0');
    // A single read: 0 (no writer left) and -1 (a writer but no bytes yet) both give an empty
    // string. Bytes beyond READ_MAX stay for the next call.
    const ssize_t got = ::read(descriptor, bytes.data(), bytes.size());
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// A connection accepted within `bound_seconds` on `listener`, or -1.
int accepted(int listener, double bound_seconds)
{
    pollfd waiting {.fd = listener, .events = POLLIN, .revents = 0};
    // poll takes milliseconds, so 0.5 becomes 500. It ignores a negative descriptor, so a peer
    // that is not listening waits out the bound and gives -1.
    if (::poll(&waiting, 1, static_cast<int>(bound_seconds * 1000)) != 1) {
        return -1;
    }
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace

NamedPipeReader::NamedPipeReader(std::filesystem::path path) : path_(std::move(path))
{
    if (::mkfifo(path_.c_str(), 0600) == 0) {
        // Non-blocking, the open returns without a writer; holding this end open then lets a
        // writer's own open succeed at once.
        descriptor_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
}

NamedPipeReader::~NamedPipeReader()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string NamedPipeReader::read() const
{
    return descriptor_ >= 0 ? waiting_bytes(descriptor_) : std::string();
}

DescriptorPeer::DescriptorPeer(const std::string& name) : address_("@" + name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // One byte of sun_path goes to the leading NUL, so a longer name leaves the peer not
    // listening.
    if (name.size() + 1 > sizeof address.sun_path) {
        return;
    }
    // An abstract name: a NUL, then the name, its length the address's.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // Trailing NULs would count as part of an abstract name, so the length must be exact: "peer"
    // gives 2 + 1 + 4 = 7.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The socket API takes the address as its generic form.
    if (listener >= 0 && ::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0
        && ::listen(listener, 4) == 0) {
        listener_ = listener;
    } else if (listener >= 0) {
        ::close(listener);
    }
}

DescriptorPeer::~DescriptorPeer()
{
    for (const int descriptor : {listener_, pipe_read_end_}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

bool DescriptorPeer::give_pipe(double bound_seconds)
{
    const int connection = accepted(listener_, bound_seconds);
    if (connection < 0) {
        return false;
    }
    std::array<int, 2> ends {-1, -1};
    // Non-blocking on both ends: piped() never waits, and a helper writing into a full pipe gets
    // an error instead of hanging.
    bool given = ::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0;
    if (given) {
        // A stream socket needs at least one byte of ordinary data to carry the descriptor; its
        // value has no meaning.
        char byte = 'p';
        iovec part {.iov_base = &byte, .iov_len = 1};
        // Aligned because the CMSG macros read this buffer as a cmsghdr. CMSG_SPACE includes the
        // padding after the descriptor, CMSG_LEN below does not.
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control {};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &ends[1], sizeof(int));
        // MSG_NOSIGNAL turns a vanished receiver into an error instead of a SIGPIPE that would end
        // the test. The receiver gets a duplicate, so our writing end can be closed right after.
        given = ::sendmsg(connection, &message, MSG_NOSIGNAL) == 1;
        ::close(ends[1]);
        // Kept even when the sending failed; the destructor closes it.
        pipe_read_end_ = ends[0];
    }
    ::close(connection);
    return given;
}

std::string DescriptorPeer::piped() const
{
    return pipe_read_end_ >= 0 ? waiting_bytes(pipe_read_end_) : std::string();
}

std::optional<std::string> DescriptorPeer::taken(double bound_seconds)
{
    const int connection = accepted(listener_, bound_seconds);
    if (connection < 0) {
        return std::nullopt;
    }
    char byte = 0;
    iovec part {.iov_base = &byte, .iov_len = 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t got = ::recvmsg(connection, &message, MSG_CMSG_CLOEXEC);
    ::close(connection);
    // A connection closed without sending gives 0 bytes, and a byte without control data gives no
    // header; both count as nothing given.
    const cmsghdr* header = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        return std::nullopt;
    }
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
    std::string bytes(READ_MAX, '\0');
    // The descriptor shares its file position with the giver's, which may stand at the end after
    // writing; pread starts at offset 0 and leaves that position alone. It fails on a pipe, which
    // gives an empty string rather than nothing.
    const ssize_t read = ::pread(descriptor, bytes.data(), bytes.size(), 0);
    ::close(descriptor);
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return bytes;
}

} // namespace velmora::test
