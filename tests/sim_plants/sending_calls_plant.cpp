// A program that moves a text by one of the system's calls to a place of the machine, for the tests of what the
// simulation's trace reads of the counter's sends:
//   velmora_sending_calls_plant <call> <tcp|unix|pipe|file:<path>|given:<socket>|received:<socket>> <text>
// The place is one of its own: a TCP connection to a listener of its own on loopback, a Unix stream socket pair,
// a pipe, whatever stands at a path (a file, a named pipe, a device; made a file when nothing does); or another
// program's, over a Unix stream socket it listens on (a path, or "@name" for an abstract one): "given" a memory file
// of its own, given to that program over the socket once the text is in it, "received" the descriptor that program
// gives it over the socket. Exit status: 0 the text moved whole, 3 the call was refused (ENOSYS), 2 a call or place it
// does not know or that cannot go there, 1 any other failure.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int MOVED = 0;
constexpr int FAILED = 1;
constexpr int UNKNOWN = 2;
constexpr int REFUSED = 3;

// Where the text goes: the descriptor written to (and, for a pipe, its other end kept open; for a memory file given
// to another program, the socket it is given over).
struct Place {
    int descriptor = -1;
    int other_end = -1;
};

constexpr std::string_view GIVEN = "given:";
constexpr std::string_view RECEIVED = "received:";

// A Unix stream socket connected to `name` (a path, or "@name": an abstract one), or -1.
int connected_to(std::string_view name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name.front() == '@') {
        address.sun_path[0] = '\0';
    }
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    const int socket_end = socket(AF_UNIX, SOCK_STREAM, 0);
    // The socket API takes the address as its generic form.
    if (socket_end < 0 || connect(socket_end, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        return -1;
    }
    return socket_end;
}

// The one descriptor a message on `socket_end` carries (SCM_RIGHTS), or -1.
int received_descriptor(int socket_end)
{
    char byte = 0;
    iovec part {&byte, 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const cmsghdr* header = recvmsg(socket_end, &message, 0) == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
    return descriptor;
}

// Gives `descriptor` over `socket_end` with one byte of data, as a program hands a file to another.
bool give_descriptor(int socket_end, int descriptor)
{
    char byte = 'f';
    iovec part {&byte, 1};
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
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    return sendmsg(socket_end, &message, MSG_NOSIGNAL) == 1;
}

Place tcp_place()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The socket API takes the address as its generic form.
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (listener < 0 || bind(listener, generic, length) != 0 || listen(listener, 1) != 0
        || getsockname(listener, generic, &length) != 0) {
        return {};
    }
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    if (connection < 0 || connect(connection, generic, length) != 0) {
        return {};
    }
    return {.descriptor = connection, .other_end = listener};
}

Place place_of(std::string_view name)
{
    if (name == "tcp") {
        return tcp_place();
    }
    std::array<int, 2> ends {-1, -1};
    if (name == "unix") {
        return socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) == 0 ? Place {ends[0], ends[1]} : Place {};
    }
    if (name == "pipe") {
        return pipe(ends.data()) == 0 ? Place {ends[1], ends[0]} : Place {};
    }
    if (name.starts_with("file:")) {
        const std::string path(name.substr(5));
        return {.descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600)};
    }
    if (name.starts_with(GIVEN)) {
        const int socket_end = connected_to(name.substr(GIVEN.size()));
        const int file = socket_end < 0 ? -1 : static_cast<int>(syscall(SYS_memfd_create, "plant-given", 0U));
        return file < 0 ? Place {} : Place {file, socket_end};
    }
    if (name.starts_with(RECEIVED)) {
        const int socket_end = connected_to(name.substr(RECEIVED.size()));
        return socket_end < 0 ? Place {} : Place {received_descriptor(socket_end), socket_end};
    }
    return {};
}

// A file holding the text, at its start, for the calls that move bytes from a file: a temporary file, removed at
// once (what the checks of files read, so that only the call moving its bytes is the trace's subject).
int source_file(const std::string& text)
{
    std::array<char, 32> name {};
    std::snprintf(name.data(), name.size(), "/tmp/plant-source-XXXXXX");
    const int file = mkstemp(name.data());
    if (file < 0) {
        return -1;
    }
    unlink(name.data());
    if (write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return -1;
    }
    return file;
}

// A pipe holding the text, for the calls that move bytes from a pipe: its reading end.
int source_pipe(const std::string& text)
{
    std::array<int, 2> ends {-1, -1};
    if (pipe(ends.data()) != 0 || write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return -1;
    }
    return ends[0];
}

// The bytes `call` moved of `text` to `to`, or -1.
ssize_t moved_by(std::string_view call, int to, std::string text, const std::string& place)
{
    const std::size_t half = text.size() / 2;
    std::array<iovec, 2> parts {iovec {text.data(), half}, iovec {text.data() + half, text.size() - half}};
    if (call == "write") {
        return write(to, text.data(), text.size());
    }
    if (call == "pwrite64") {
        return pwrite(to, text.data(), text.size(), 0);
    }
    if (call == "writev") {
        return writev(to, parts.data(), 2);
    }
    if (call == "pwritev") {
        return pwritev(to, parts.data(), 2, 0);
    }
    if (call == "pwritev2") {
        // At the descriptor's own position (-1): the form a socket or a pipe takes.
        return pwritev2(to, parts.data(), 2, -1, 0);
    }
    if (call == "send") {
        return send(to, text.data(), text.size(), 0);
    }
    if (call == "sendto") {
        return sendto(to, text.data(), text.size(), 0, nullptr, 0);
    }
    msghdr message {};
    message.msg_iov = parts.data();
    message.msg_iovlen = parts.size();
    if (call == "sendmsg") {
        return sendmsg(to, &message, 0);
    }
    if (call == "sendmmsg") {
        std::array<mmsghdr, 1> messages {mmsghdr {message, 0}};
        return sendmmsg(to, messages.data(), 1, 0) == 1 ? static_cast<ssize_t>(messages[0].msg_len) : -1;
    }
    if (call == "vmsplice") {
        return vmsplice(to, parts.data(), 2, 0);
    }
    if (call == "sendfile") {
        off_t offset = 0;
        return sendfile(to, source_file(text), &offset, text.size());
    }
    if (call == "splice") {
        return splice(source_pipe(text), nullptr, to, nullptr, text.size(), 0);
    }
    if (call == "tee") {
        return tee(source_pipe(text), to, text.size(), 0);
    }
    if (call == "copy_file_range") {
        // From a file beside the one written: the kernel copies between regular files only.
        const std::string source_path = place.substr(5) + ".source";
        const int source = open(source_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (source < 0 || write(source, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            return -1;
        }
        off_t from = 0;
        return copy_file_range(source, &from, to, nullptr, text.size(), 0);
    }
    errno = EINVAL;
    return -2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: velmora_sending_calls_plant <call> <tcp|unix|pipe|file:<path>> <text>\n", stderr);
        return UNKNOWN;
    }
    const std::string_view call = argv[1];
    const std::string text = argv[3];
    if (call == "io_uring_setup") {
        // A ring of four entries, its parameters the kernel's defaults.
        std::array<unsigned char, 120> parameters {};
        const long ring = syscall(SYS_io_uring_setup, 4U, parameters.data());
        return ring >= 0 ? MOVED : errno == ENOSYS ? REFUSED : FAILED;
    }
    const Place place = place_of(argv[2]);
    if (place.descriptor < 0) {
        return UNKNOWN;
    }
    const ssize_t moved = moved_by(call, place.descriptor, text, argv[2]);
    if (moved == -2) {
        return UNKNOWN;
    }
    if (moved != static_cast<ssize_t>(text.size())) {
        return FAILED;
    }
    const bool given
        = !std::string_view(argv[2]).starts_with(GIVEN) || give_descriptor(place.other_end, place.descriptor);
    return given ? MOVED : FAILED;
}
