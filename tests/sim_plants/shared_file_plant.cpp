// A program that shares an open file between processes, for the tests of whose write the simulation's watch judges:
//   velmora_shared_file_plant other <socket> <made:<file>|held:<file>>...
//       another program of the machine: makes each file (a line of its own in a made one, which it closes; a held
//       one it keeps open for writing), then serves on the abstract Unix socket <socket>: a client that sends
//       "?<name>" is given the descriptor of the held file of that name, one that sends a descriptor has it kept
//       open. Says "ready" once it serves; at the end of its standard input closes all it holds and ends.
//   velmora_shared_file_plant take <socket> <name> <text>
//       asks <socket> for the descriptor of its held file <name>, writes <text> through it and closes it.
//   velmora_shared_file_plant copy <pid> <name> <text>
//       takes a copy of the descriptor process <pid> holds for its file <name> (pidfd_getfd), writes <text>
//       through it and closes it.
//   velmora_shared_file_plant give <socket> <file> <text>
//       opens <file> to append, writes <text>, gives the descriptor to <socket> and closes it.
// A helper's role says "done" once it has written. Exit status: 0 done, 2 a role or arguments it does not know, 1 any
// other failure.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int DONE = 0;
constexpr int FAILED = 1;
constexpr int UNKNOWN = 2;

// The abstract address `name` (no file: any mount namespace reaches it).
std::pair<sockaddr_un, socklen_t> abstract_address(const std::string& name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)};
}

int connected(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto [address, length] = abstract_address(name);
    // The socket API takes the address as its generic form.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        return -1;
    }
    return fd;
}

// Sends `bytes` on `socket`, with `descriptor` when it is one.
bool sent(int socket, const std::string& bytes, int descriptor)
{
    std::string data = bytes;
    iovec part {.iov_base = data.data(), .iov_len = data.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (descriptor >= 0) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    }
    return sendmsg(socket, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

// What a message on `socket` holds: its bytes, and the descriptor it carries (-1 when none).
struct Received {
    std::string bytes {};
    int descriptor = -1;
};

std::optional<Received> received(int socket)
{
    std::array<char, 512> data {};
    iovec part {.iov_base = data.data(), .iov_len = data.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t length = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (length <= 0) {
        return std::nullopt;
    }
    Received got {.bytes = std::string(data.data(), static_cast<std::size_t>(length))};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            std::memcpy(&got.descriptor, CMSG_DATA(header), sizeof got.descriptor);
        }
    }
    return got;
}

bool written_whole(int fd, const std::string& text)
{
    return fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int other(const std::string& socket_name, const std::vector<std::string>& places)
{
    std::map<std::string, int> held;
    for (const std::string& place : places) {
        const bool keep = place.starts_with("held:");
        if (!keep && !place.starts_with("made:")) {
            return UNKNOWN;
        }
        const std::string file = place.substr(5);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return FAILED;
        }
        if (keep) {
            held[std::filesystem::path(file).filename().string()] = fd;
        } else if (!written_whole(fd, "rien\n") || close(fd) != 0) {
            return FAILED;
        }
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto [address, length] = abstract_address(socket_name);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || listen(listener, 8) != 0) {
        return FAILED;
    }
    std::puts("ready");
    std::fflush(stdout);
    std::vector<int> kept;
    for (;;) {
        std::array<pollfd, 2> fds {
            {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0}, {.fd = listener, .events = POLLIN, .revents = 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            return FAILED;
        }
        if (fds[0].revents != 0) {
            std::array<char, 256> ignored {};
            if (read(STDIN_FILENO, ignored.data(), ignored.size()) <= 0) {
                break;
            }
        }
        if ((fds[1].revents & POLLIN) == 0) {
            continue;
        }
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const auto got = client >= 0 ? received(client) : std::nullopt;
        if (got && got->descriptor >= 0) {
            kept.push_back(got->descriptor);
            sent(client, "k", -1);
        } else if (got && got->bytes.starts_with('?')) {
            const auto file = held.find(got->bytes.substr(1));
            sent(client, file != held.end() ? "y" : "n", file != held.end() ? file->second : -1);
        }
        if (client >= 0) {
            close(client);
        }
    }
    for (const auto& [name, fd] : held) {
        close(fd);
    }
    for (const int fd : kept) {
        close(fd);
    }
    return DONE;
}

int take(const std::string& socket_name, const std::string& name, const std::string& text)
{
    const int socket = connected(socket_name);
    if (socket < 0 || !sent(socket, "?" + name, -1)) {
        return FAILED;
    }
    const auto got = received(socket);
    close(socket);
    if (!got || got->descriptor < 0) {
        return FAILED;
    }
    const bool done = written_whole(got->descriptor, text);
    return close(got->descriptor) == 0 && done ? DONE : FAILED;
}

int copy(const std::string& pid_text, const std::string& name, const std::string& text)
{
    const long pid = std::strtol(pid_text.c_str(), nullptr, 10);
    const std::filesystem::path descriptors = "/proc/" + pid_text + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        std::error_code unread;
        if (std::filesystem::read_symlink(entry.path(), unread).filename() != name) {
            continue;
        }
        const auto pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        const auto number = static_cast<int>(std::strtol(entry.path().filename().c_str(), nullptr, 10));
        const auto fd = pidfd >= 0 ? static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, number, 0)) : -1;
        const bool done = written_whole(fd, text);
        return fd >= 0 && close(fd) == 0 && done ? DONE : FAILED;
    }
    return FAILED;
}

int give(const std::string& socket_name, const std::string& file, const std::string& text)
{
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int socket = written_whole(fd, text) ? connected(socket_name) : -1;
    if (socket < 0 || !sent(socket, "!", fd)) {
        return FAILED;
    }
    const auto answer = received(socket);
    close(socket);
    return close(fd) == 0 && answer && answer->bytes == "k" ? DONE : FAILED;
}

int helper(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 4) {
        return UNKNOWN;
    }
    if (arguments[0] == "take") {
        return take(arguments[1], arguments[2], arguments[3]);
    }
    if (arguments[0] == "copy") {
        return copy(arguments[1], arguments[2], arguments[3]);
    }
    if (arguments[0] == "give") {
        return give(arguments[1], arguments[2], arguments[3]);
    }
    return UNKNOWN;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 2 && arguments[0] == "other") {
        return other(arguments[1], std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    }
    const int status = helper(arguments);
    if (status == DONE) {
        std::puts("done");
    }
    return status;
}
