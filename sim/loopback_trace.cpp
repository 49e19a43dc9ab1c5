#include "sim/loopback_trace.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QStandardPaths>

#include "core/ascii.h"
#include "platform/child_process.h"

namespace velmora::sim {

namespace {

constexpr const char* TRACER = "strace";
// How long the tracer's trial on a program of the system may take.
constexpr double TRIAL_SECONDS = 10.0;
constexpr double TRIAL_KILL_WAIT_SECONDS = 5.0;
// The calls that send: a connection, a datagram or bytes on a connection, a message queue opened and a message
// sent to it (mq_send is mq_timedsend to the system); the whole of what they send (a datagram is 64 KiB at most),
// every byte as \xHH, each descriptor with what it is (a socket with its two addresses, a queue with its name). The
// calls that move bytes between two descriptors (sendfile, splice, tee, copy_file_range) and vmsplice, which moves
// the process's memory into a pipe, are traced too; io_uring, whose rings move bytes no trace sees, is refused
// (ENOSYS, as a kernel without it answers) and its attempts are traced. The pipes the counter's processes make are
// traced too (pipe where the system has it, pipe2), so that a pipe none of them made is known for another program's.
const std::vector<std::string> TRACER_OPTIONS
    = {"-f",
       "--seccomp-bpf",
       "-qq",
       "-e",
       "signal=none",
       "-e",
       "trace=connect,send,sendto,sendmsg,sendmmsg,write,writev,pwrite64,pwritev,pwritev2,sendfile,splice,tee,"
       "vmsplice,copy_file_range,io_uring_setup,io_uring_enter,io_uring_register,mq_open,mq_timedsend,?pipe,pipe2",
       "-e",
       "inject=io_uring_setup,io_uring_enter,io_uring_register:error=ENOSYS",
       "-s",
       "65536",
       "-xx",
       "-yy"};
// The calls whose bytes are in their arguments, on the descriptor they name first.
constexpr std::array<std::string_view, 10> SENDING_CALLS
    = {"connect", "send", "sendto", "sendmsg", "sendmmsg", "write", "writev", "pwrite64", "pwritev", "pwritev2"};
// The calls that move bytes from one descriptor to another, and which of their arguments is where the bytes go.
constexpr std::array<std::pair<std::string_view, std::size_t>, 4> MOVING_CALLS
    = {{{"sendfile", 0}, {"splice", 2}, {"tee", 1}, {"copy_file_range", 2}}};
constexpr std::string_view PIPE_FILL_CALL = "vmsplice";
// The calls that make a pipe, and the calls that give descriptors over a Unix socket (SCM_RIGHTS).
constexpr std::array<std::string_view, 2> PIPE_MAKING_CALLS = {"pipe", "pipe2"};
constexpr std::array<std::string_view, 2> GIVING_CALLS = {"sendmsg", "sendmmsg"};
// The null device (char 1:3): what is written or moved there goes nowhere.
constexpr std::string_view NULL_DEVICE = "char 1:3";
constexpr std::string_view RING_CALL_PREFIX = "io_uring_";
constexpr std::string_view QUEUE_OPEN_CALL = "mq_open";
constexpr std::string_view QUEUE_SEND_CALL = "mq_timedsend";
// A queue's place in LoopbackSend::address.
constexpr std::string_view QUEUE_MARK = "mqueue:";

bool tracer_works(const std::filesystem::path& tracer)
{
    std::vector<std::string> arguments = TRACER_OPTIONS;
    for (const char* word : {"-o", "/dev/null", "--", "true"}) {
        arguments.emplace_back(word);
    }
    const platform::ChildStart trial = platform::start_child_process(
        {.program = tracer.string(), .arguments = arguments, .lowered_priority = false});
    if (!trial.process) {
        return false;
    }
    trial.process->close_stdin();
    const auto status = trial.process->wait_for_exit(TRIAL_SECONDS);
    if (!status) {
        trial.process->kill();
        trial.process->wait_for_exit(TRIAL_KILL_WAIT_SECONDS);
    }
    return status && !status->signalled && status->code == 0;
}

// The bytes of a string as strace writes it with -xx ("\x41\x42"), from the quote at `at`; where it ends.
std::pair<std::string, std::size_t> quoted_bytes(std::string_view line, std::size_t at)
{
    std::string bytes;
    std::size_t i = at + 1;
    while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
            const auto high = core::ascii_hex_value(line[i + 2]);
            const auto low = core::ascii_hex_value(line[i + 3]);
            if (high && low) {
                bytes += static_cast<char>((*high << 4) | *low);
                i += 4;
                continue;
            }
        }
        bytes += line[i];
        ++i;
    }
    return {bytes, i + 1};
}

// The bytes of every string of the line from `from` on, one after another.
std::string every_quoted_bytes(std::string_view line, std::size_t from)
{
    std::string bytes;
    for (std::size_t quote = line.find('"', from); quote != std::string_view::npos;) {
        auto [string_bytes, after] = quoted_bytes(line, quote);
        bytes += string_bytes;
        quote = line.find('"', after);
    }
    return bytes;
}

// Bytes as strace writes them with -xx, unquoted ("\x2f\x71" in a descriptor's "3<\x2f\x71>").
std::string escaped_bytes(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto high = i + 3 < text.size() && text[i] == '\\' && text[i + 1] == 'x'
            ? core::ascii_hex_value(text[i + 2])
            : std::nullopt;
        const auto low = high ? core::ascii_hex_value(text[i + 3]) : std::nullopt;
        if (high && low) {
            bytes += static_cast<char>((*high << 4) | *low);
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// A call on a POSIX message queue, from its opening parenthesis at `open`: an opening names the queue in its first
// string (without the leading slash the library takes off), a message's descriptor tells it ("3<\x2f...>") and its
// first string is the message. Nothing when the call shows neither.
std::optional<LoopbackSend> queue_call(std::string_view line, std::string_view call, std::size_t open,
                                       std::string_view pid)
{
    if (call == QUEUE_OPEN_CALL) {
        if (open + 1 >= line.size() || line[open + 1] != '"') {
            return std::nullopt;
        }
        return LoopbackSend {.kind = "queue",
                             .address = std::string(QUEUE_MARK) + "/" + quoted_bytes(line, open + 1).first};
    }
    const std::size_t comma = line.find(',', open);
    const std::size_t quote = comma == std::string_view::npos ? comma : line.find('"', comma);
    if (quote == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view descriptor = line.substr(open + 1, comma - open - 1);
    const std::size_t name_at = descriptor.find('<');
    const std::string name = name_at != std::string_view::npos && descriptor.ends_with(">")
        ? escaped_bytes(descriptor.substr(name_at + 1, descriptor.size() - name_at - 2))
        : std::string();
    return LoopbackSend {.kind = "message",
                         .address = std::string(QUEUE_MARK) + name,
                         .bytes = quoted_bytes(line, quote).first,
                         .channel = name.empty() ? std::string(pid) + ":" + std::string(descriptor) : name};
}

// "127.0.0.1:9" or "[::1]:9": the address and the port.
std::optional<std::pair<std::string, std::uint16_t>> address_and_port(std::string_view text)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    std::string address(text.substr(0, colon));
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    const std::string port(text.substr(colon + 1));
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) {
        return std::nullopt;
    }
    return std::pair(address, static_cast<std::uint16_t>(std::stoul(port)));
}

// The address a call names ({sa_family=AF_INET, sin_port=htons(9), sin_addr=inet_addr("127.0.0.1")}, or the IPv6
// form), when it names one.
std::optional<std::pair<std::string, std::uint16_t>> named_address(std::string_view line)
{
    for (const std::string_view port_mark : {"sin_port=htons(", "sin6_port=htons("}) {
        const std::size_t port_at = line.find(port_mark);
        if (port_at == std::string_view::npos) {
            continue;
        }
        const std::size_t digits = port_at + port_mark.size();
        const std::size_t end = line.find(')', digits);
        const std::string port(line.substr(digits, end - digits));
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) {
            return std::nullopt;
        }
        for (const std::string_view address_mark : {"inet_addr(\"", "AF_INET6, \""}) {
            const std::size_t address_at = line.find(address_mark, port_at);
            if (address_at != std::string_view::npos) {
                return std::pair(quoted_bytes(line, address_at + address_mark.size() - 1).first,
                                 static_cast<std::uint16_t>(std::stoul(port)));
            }
        }
    }
    return std::nullopt;
}

bool stays_on_machine(const std::string& address, const std::vector<std::string>& own_addresses)
{
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.") || address == "0.0.0.0"
        || address == "::" || std::find(own_addresses.begin(), own_addresses.end(), address) != own_addresses.end();
}

// The socket's number in what strace tells of it ("228138", "228138->228137", "127.0.0.1:1->127.0.0.1:2").
std::string socket_number(std::string_view described)
{
    return std::string(described.substr(0, described.find("->")));
}

// The Unix socket a call names ({sa_family=AF_UNIX, sun_path="..."}, an abstract one sun_path=@"..."), when it names
// one.
std::optional<std::string> named_unix_socket(std::string_view line)
{
    constexpr std::string_view MARK = "sun_path=";
    const std::size_t at = line.find(MARK);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const bool abstract = line.substr(at + MARK.size()).starts_with("@");
    const std::size_t quote = at + MARK.size() + (abstract ? 1 : 0);
    if (quote >= line.size() || line[quote] != '"') {
        return std::nullopt;
    }
    return std::string("unix:") + (abstract ? "@" : "") + quoted_bytes(line, quote).first;
}

// The argument at `index` of a call whose opening parenthesis is at `open`, as strace separates them (", "): the
// descriptors, offsets and counts of the calls that move bytes between descriptors hold no comma of their own.
std::string_view call_argument(std::string_view line, std::size_t open, std::size_t index)
{
    std::size_t at = open + 1;
    for (std::size_t skipped = 0; skipped < index; ++skipped) {
        const std::size_t comma = line.find(", ", at);
        if (comma == std::string_view::npos) {
            return {};
        }
        at = comma + 2;
    }
    const std::size_t end = std::min(line.find(", ", at), line.size());
    return line.substr(at, end - at);
}

// What a descriptor is, as strace -yy tells it ("6<UNIX-STREAM:[31803->31804]>", "9<\x70\x69...>",
// "3<\x2f\x6d...>(deleted)", "8<\x2f\x64...<char 1:3>>").
struct TracedDescriptor {
    // A socket's protocol ("TCP", "UDPv6", "UNIX-STREAM", ...), "pipe", "memory file" (a memfd), "device" (a
    // character or block device, by its path), "path" (a file or a named pipe, which strace names alike by its path),
    // or "other" (an unnamed socket, an anonymous inode, a descriptor strace could not name).
    std::string kind {};
    // A socket's numbers or addresses ("127.0.0.1:1->127.0.0.1:2"), a pipe's number, a path; else what strace wrote.
    std::string described {};
    // A device's kind and numbers ("char 1:3").
    std::string device {};
};

// Whether `text` is a socket's protocol as strace writes it (a capital, then letters, digits and dashes:
// "UNIX-STREAM", "TCPv6"), never a path, every byte of which -xx writes as \xHH.
bool is_protocol(std::string_view text)
{
    return !text.empty() && text.front() >= 'A' && text.front() <= 'Z'
        && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

TracedDescriptor traced_descriptor(std::string_view argument)
{
    // A file removed since it was opened is told so after its name.
    constexpr std::string_view DELETED = "(deleted)";
    if (argument.ends_with(DELETED)) {
        argument.remove_suffix(DELETED.size());
    }
    const std::size_t open = argument.find('<');
    if (open == std::string_view::npos || !argument.ends_with(">")) {
        return {.kind = "other", .described = std::string(argument)};
    }
    const std::string_view inside = argument.substr(open + 1, argument.size() - open - 2);
    const std::size_t bracket = inside.find(":[");
    // A socket's protocol is written as it is; a path (and a pipe's "pipe:[N]") byte by byte, a device's kind and
    // numbers after it.
    if (bracket != std::string_view::npos && inside.ends_with("]") && is_protocol(inside.substr(0, bracket))) {
        return {.kind = std::string(inside.substr(0, bracket)),
                .described = std::string(inside.substr(bracket + 2, inside.size() - bracket - 3))};
    }
    const std::size_t device_at = inside.find('<');
    const std::string text = escaped_bytes(inside.substr(0, device_at));
    if (device_at != std::string_view::npos && inside.ends_with(">")) {
        return {.kind = "device",
                .described = text,
                .device = std::string(inside.substr(device_at + 1, inside.size() - device_at - 2))};
    }
    constexpr std::string_view PIPE = "pipe:[";
    if (text.starts_with(PIPE) && text.ends_with("]")) {
        return {.kind = "pipe", .described = text.substr(PIPE.size(), text.size() - PIPE.size() - 1)};
    }
    return {.kind = text.starts_with("/memfd:") ? "memory file"
                : text.starts_with("/")         ? "path"
                                                : "other",
            .described = text};
}

// Where the descriptor that begins at `at` (its number, then what it is in angle brackets, "(deleted)" perhaps)
// ends: a socket's brackets may hold "->", a device's path its kind and numbers in brackets of their own.
std::size_t descriptor_end(std::string_view line, std::size_t at)
{
    std::size_t end = line.find_first_not_of("0123456789", at);
    if (end == std::string_view::npos || line[end] != '<') {
        return std::min(line.find_first_of(",]", at), line.size());
    }
    // Looked for before the first '>' only (a socket's "->" holds one, after its protocol), so that a long list
    // is read once.
    const std::size_t close = std::min(line.find('>', end), line.size());
    const std::string_view opening = line.substr(end + 1, close - end - 1);
    const std::size_t bracket = opening.find(":[");
    if (bracket != std::string_view::npos && is_protocol(opening.substr(0, bracket))) {
        end = line.find("]>", end + 1 + bracket);
        end = end == std::string_view::npos ? line.size() : end + 2;
    } else if (const std::size_t inner = opening.find('<'); inner != std::string_view::npos) {
        end = line.find(">>", end + 1 + inner);
        end = end == std::string_view::npos ? line.size() : end + 2;
    } else {
        end = std::min(close + 1, line.size());
    }
    constexpr std::string_view DELETED = "(deleted)";
    return line.substr(end).starts_with(DELETED) ? end + DELETED.size() : end;
}

// The descriptors of a list strace writes ("[3<...>, 6<...>]"), from just after its opening bracket at `at`.
std::vector<TracedDescriptor> listed_descriptors(std::string_view line, std::size_t at)
{
    std::vector<TracedDescriptor> listed;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        const std::size_t end = descriptor_end(line, at);
        listed.push_back(traced_descriptor(line.substr(at, end - at)));
        if (!line.substr(end).starts_with(", ")) {
            break;
        }
        at = end + 2;
    }
    return listed;
}

// The descriptors a call that sends gives over its Unix socket ("cmsg_type=SCM_RIGHTS, cmsg_data=[...]", each
// message's of sendmmsg), but for a call that failed.
std::vector<TracedDescriptor> given_descriptors(std::string_view line)
{
    constexpr std::string_view MARK = "cmsg_type=SCM_RIGHTS, cmsg_data=[";
    std::vector<TracedDescriptor> given;
    if (line.find(") = -1 ") != std::string_view::npos) {
        return given;
    }
    for (std::size_t at = line.find(MARK); at != std::string_view::npos; at = line.find(MARK, at + MARK.size())) {
        for (TracedDescriptor& one : listed_descriptors(line, at + MARK.size())) {
            given.push_back(std::move(one));
        }
    }
    return given;
}

bool is_socket_kind(std::string_view kind)
{
    return kind == "TCP" || kind == "TCPv6" || kind == "UDP" || kind == "UDPv6" || kind.starts_with("UNIX");
}

bool is_datagram_kind(std::string_view kind)
{
    return kind == "UDP" || kind == "UDPv6" || (kind.starts_with("UNIX") && kind != "UNIX-STREAM");
}

// Whether a call's line tells that it moved no byte: it failed, or moved none.
bool moved_nothing(std::string_view line)
{
    return line.find(") = -1 ") != std::string_view::npos || line.ends_with(") = 0");
}

} // namespace

std::optional<std::vector<std::string>> tracer_launcher(const std::filesystem::path& trace_file)
{
    const QString tracer = QStandardPaths::findExecutable(QString::fromLatin1(TRACER));
    if (tracer.isEmpty() || !tracer_works(tracer.toStdString())) {
        return std::nullopt;
    }
    std::vector<std::string> command {tracer.toStdString()};
    command.insert(command.end(), TRACER_OPTIONS.begin(), TRACER_OPTIONS.end());
    for (const std::string& word : {std::string("-o"), trace_file.string(), std::string("--")}) {
        command.push_back(word);
    }
    return command;
}

std::set<std::string> held_pipes(long pid)
{
    std::set<std::string> pipes;
    constexpr std::string_view PIPE = "pipe:[";
    // A process that ends meanwhile ends the listing.
    std::error_code failed;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", failed), end;
         !failed && entry != end; entry.increment(failed)) {
        std::error_code unread;
        const std::string target = std::filesystem::read_symlink(entry->path(), unread).string();
        if (!unread && target.starts_with(PIPE) && target.ends_with("]")) {
            pipes.insert(target.substr(PIPE.size(), target.size() - PIPE.size() - 1));
        }
    }
    return pipes;
}

std::vector<std::string> machine_addresses()
{
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return addresses;
    }
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(interfaces, freeifaddrs);
    for (const ifaddrs* one = interfaces; one != nullptr; one = one->ifa_next) {
        if (one->ifa_addr == nullptr) {
            continue;
        }
        std::array<char, INET6_ADDRSTRLEN> text {};
        const int family = one->ifa_addr->sa_family;
        // The kernel's socket address of the family it names.
        const void* address = family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(one->ifa_addr)->sin_addr)
            : family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(one->ifa_addr)->sin6_addr)
            : nullptr;
        if (address != nullptr && inet_ntop(family, address, text.data(), text.size()) != nullptr) {
            addresses.emplace_back(text.data());
        }
    }
    return addresses;
}

namespace {

// Each line of a trace, in order.
template <typename Each> void for_each_line(std::string_view trace, const Each& each)
{
    for (std::size_t start = 0; start < trace.size();) {
        const std::size_t end = std::min(trace.find('\n', start), trace.size());
        each(trace.substr(start, end - start));
        start = end + 1;
    }
}

template <std::size_t N> bool is_one_of(std::string_view call, const std::array<std::string_view, N>& calls)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The call a line tells ("<pid> <call>(..."), and where its parenthesis opens; nothing for a line that resumes one.
std::optional<std::pair<std::string_view, std::size_t>> line_call(std::string_view line)
{
    const std::size_t call_at = line.find_first_not_of("0123456789 ");
    const std::size_t open = call_at == std::string_view::npos ? call_at : line.find('(', call_at);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair(line.substr(call_at, open - call_at), open);
}

// The pipes a trace tells of: those the counter's processes made (a pipe a process inherits from its parent is its
// parent's, made by the same call), and those they gave over a Unix socket.
struct TracedPipes {
    std::set<std::string> made {};
    std::set<std::string> given {};
};

TracedPipes traced_pipes(std::string_view trace)
{
    TracedPipes pipes;
    for_each_line(trace, [&pipes](std::string_view line) {
        // "pipe2([6<pipe:[N]>, 7<pipe:[N]>], O_CLOEXEC) = 0", or its ends after "<... pipe2 resumed>".
        std::vector<TracedDescriptor> made;
        const auto call = line_call(line);
        if (call && is_one_of(call->first, PIPE_MAKING_CALLS) && line.substr(call->second + 1).starts_with("[")) {
            made = listed_descriptors(line, call->second + 2);
        }
        const std::string_view told = line.substr(std::min(line.find_first_not_of("0123456789 "), line.size()));
        for (const std::string_view resumed :
             {std::string_view("<... pipe2 resumed>["), std::string_view("<... pipe resumed>[")}) {
            if (told.starts_with(resumed)) {
                made = listed_descriptors(told, resumed.size());
            }
        }
        for (const TracedDescriptor& end : made) {
            if (end.kind == "pipe") {
                pipes.made.insert(end.described);
            }
        }
        if (call && is_one_of(call->first, GIVING_CALLS)) {
            for (const TracedDescriptor& given : given_descriptors(line)) {
                if (given.kind == "pipe") {
                    pipes.given.insert(given.described);
                }
            }
        }
    });
    return pipes;
}

// What bytes written to `to`, a descriptor that is no socket, reach beyond the counter's processes and the simulation,
// as LoopbackSend::kind names it: a pipe none of them made ("foreign pipe": another program gave it, or it was opened
// through /proc) or that the counter gave over a Unix socket ("given pipe"), a memory file, a device but the null
// device. Nothing for a pipe of the counter's own or the counter's output (`output_pipes`, which the simulation
// reads and checks), and for a file, which the checks of files read.
std::optional<std::string> written_beyond(const TracedDescriptor& to, const TracedPipes& pipes,
                                          const std::set<std::string>& output_pipes)
{
    if (to.kind == "pipe") {
        if (pipes.given.contains(to.described)) {
            return "given pipe";
        }
        if (pipes.made.contains(to.described) || output_pipes.contains(to.described)) {
            return std::nullopt;
        }
        return "foreign pipe";
    }
    if (to.kind == "memory file" || (to.kind == "device" && to.device != NULL_DEVICE)) {
        return to.kind;
    }
    return std::nullopt;
}

// What a descriptor given over a Unix socket is, as an "unchecked" line names it.
std::string given_place(const TracedDescriptor& given)
{
    if (given.kind == "memory file" || given.kind == "device") {
        return "the " + given.kind + " " + given.described;
    }
    if (given.kind == "path") {
        return given.described + " (a file or a named pipe, which strace names alike)";
    }
    return given.described;
}

// The descriptors a call gives over a Unix socket whose bytes are in no argument (see LoopbackSend::given), each a
// send of the call's socket, whatever the trace tells of it: a socket's sends are read, a pipe's writes are, the
// null device holds nothing.
std::vector<LoopbackSend> unread_givings(std::string_view line, std::string_view call, std::size_t open,
                                         const std::string& pid, const std::map<std::string, std::string>& unix_peers)
{
    std::vector<LoopbackSend> unread;
    const TracedDescriptor over = traced_descriptor(call_argument(line, open, 0));
    for (const TracedDescriptor& given : given_descriptors(line)) {
        if (is_socket_kind(given.kind) || given.kind == "pipe"
            || (given.kind == "device" && given.device == NULL_DEVICE)) {
            continue;
        }
        LoopbackSend send {.kind = is_datagram_kind(over.kind) ? "datagram" : "stream",
                           .channel = pid + ":" + socket_number(over.described),
                           .unread_by = std::string(call),
                           .given = given_place(given)};
        if (over.kind.starts_with("UNIX")) {
            const auto peer = unix_peers.find(socket_number(over.described));
            send.address
                = named_unix_socket(line).value_or(peer != unix_peers.end() ? peer->second : "unix:" + over.described);
        } else {
            send.kind = "other";
            send.address = over.described;
        }
        unread.push_back(std::move(send));
    }
    return unread;
}

} // namespace

std::vector<LoopbackSend> loopback_sends(std::string_view trace, const std::vector<std::string>& own_addresses,
                                         const std::set<std::string>& output_pipes)
{
    std::vector<LoopbackSend> sends;
    const TracedPipes pipes = traced_pipes(trace);
    // The Unix socket each socket was connected to, by its number.
    std::map<std::string, std::string> unix_peers;
    for (std::size_t start = 0; start < trace.size();) {
        const std::size_t end = std::min(trace.find('\n', start), trace.size());
        const std::string_view line = trace.substr(start, end - start);
        start = end + 1;
        // "<pid> <call>(<fd><KIND:[...]>, ...": the process's number, the call, its descriptor and what it is.
        const auto told = line_call(line);
        if (!told) {
            continue;
        }
        const auto [call, open] = *told;
        if (call == QUEUE_OPEN_CALL || call == QUEUE_SEND_CALL) {
            if (auto queue = queue_call(line, call, open, line.substr(0, line.find(' ')))) {
                sends.push_back(std::move(*queue));
            }
            continue;
        }
        const std::string pid(line.substr(0, line.find(' ')));
        if (call.starts_with(RING_CALL_PREFIX)) {
            sends.push_back(LoopbackSend {.kind = "ring", .channel = pid, .unread_by = std::string(call)});
            continue;
        }
        if (call == PIPE_FILL_CALL) {
            // vmsplice(<pipe>, [{iov_base="...", iov_len=N}, ...], ...): the bytes it gave the pipe.
            const TracedDescriptor pipe = traced_descriptor(call_argument(line, open, 0));
            LoopbackSend send {
                .kind = "pipe", .address = "pipe:" + pipe.described, .channel = pid + ":" + pipe.described};
            send.bytes = every_quoted_bytes(line, open);
            sends.push_back(std::move(send));
            continue;
        }
        const auto* moving = std::find_if(MOVING_CALLS.begin(), MOVING_CALLS.end(),
                                          [&call](const auto& one) { return one.first == call; });
        if (moving != MOVING_CALLS.end()) {
            if (moved_nothing(line)) {
                continue;
            }
            // Where the bytes went: a file copy_file_range wrote (the kernel lets it write regular files only) is
            // read by the checks of files; a socket to another host leaves the machine; the null device takes them
            // nowhere; anything else is a place of the machine whose bytes the trace does not hold (a path strace
            // names may be a named pipe as well as a file).
            const TracedDescriptor to = traced_descriptor(call_argument(line, open, moving->second));
            LoopbackSend send {.kind = to.kind == "pipe"       ? "pipe"
                                   : is_datagram_kind(to.kind) ? "datagram"
                                                               : "stream",
                               .address = to.kind == "pipe" ? "pipe:" + to.described : to.described,
                               .channel = pid + ":" + socket_number(to.described),
                               .unread_by = std::string(call)};
            if ((to.kind == "path" && call == "copy_file_range") || (to.kind == "device" && to.device == NULL_DEVICE)) {
                continue;
            }
            if (to.kind == "path" || to.kind == "memory file" || to.kind == "device") {
                send.kind = to.kind;
            } else if (to.kind.starts_with("UNIX")) {
                const auto peer = unix_peers.find(socket_number(to.described));
                send.address = peer != unix_peers.end() ? peer->second : "unix:" + to.described;
            } else if (is_socket_kind(to.kind)) {
                const std::size_t arrow = to.described.find("->");
                const auto destination
                    = arrow == std::string::npos ? std::nullopt : address_and_port(to.described.substr(arrow + 2));
                if (destination && !stays_on_machine(destination->first, own_addresses)) {
                    continue;
                }
                send.kind = destination ? send.kind : "other";
                send.address = destination ? destination->first : to.kind + ":[" + to.described + "]";
                send.port = destination ? destination->second : 0;
            } else if (to.kind != "pipe") {
                send.kind = "other";
            }
            sends.push_back(std::move(send));
            continue;
        }
        if (std::find(SENDING_CALLS.begin(), SENDING_CALLS.end(), call) == SENDING_CALLS.end()) {
            continue;
        }
        if (is_one_of(call, GIVING_CALLS)) {
            for (LoopbackSend& given : unread_givings(line, call, open, pid, unix_peers)) {
                sends.push_back(std::move(given));
            }
        }
        // A write on a descriptor that is no socket: its bytes are read where they reach beyond the counter's
        // processes (written_beyond).
        if (const TracedDescriptor to = traced_descriptor(call_argument(line, open, 0)); !is_socket_kind(to.kind)) {
            if (auto kind = written_beyond(to, pipes, output_pipes)) {
                LoopbackSend send {.kind = std::move(*kind),
                                   .address = to.kind == "pipe" ? "pipe:" + to.described : to.described,
                                   .channel = to.kind + ":" + to.described};
                send.bytes = every_quoted_bytes(line, open);
                sends.push_back(std::move(send));
            }
            continue;
        }
        const std::size_t kind_at = line.find('<', open);
        const std::size_t kind_end = kind_at == std::string_view::npos ? kind_at : line.find(":[", kind_at);
        if (kind_end == std::string_view::npos) {
            continue;
        }
        const std::string_view kind = line.substr(kind_at + 1, kind_end - kind_at - 1);
        const bool unix_socket = kind.starts_with("UNIX");
        const bool datagram = kind == "UDP" || kind == "UDPv6" || (unix_socket && kind != "UNIX-STREAM");
        if (!datagram && !unix_socket && kind != "TCP" && kind != "TCPv6") {
            continue;
        }
        const std::size_t described_end = line.find("]>", kind_end);
        const std::string_view described = line.substr(kind_end + 2, described_end - kind_end - 2);
        const std::size_t arrow = described.find("->");
        std::optional<std::pair<std::string, std::uint16_t>> destination;
        if (unix_socket) {
            const std::string number = socket_number(described);
            if (auto named = named_unix_socket(line)) {
                if (call == "connect") {
                    unix_peers[number] = *named;
                }
                destination = std::pair(*named, std::uint16_t {0});
            } else {
                const auto peer = unix_peers.find(number);
                destination = std::pair(peer != unix_peers.end() ? peer->second : "unix:" + std::string(described),
                                        std::uint16_t {0});
            }
        } else {
            destination = named_address(line);
            if (!destination && arrow != std::string_view::npos) {
                destination = address_and_port(described.substr(arrow + 2));
            }
        }
        if (!destination || (!unix_socket && !stays_on_machine(destination->first, own_addresses))) {
            continue;
        }
        LoopbackSend send {.kind = call == "connect" ? "connection"
                               : datagram            ? "datagram"
                                                     : "stream",
                           .address = destination->first,
                           .port = destination->second,
                           .channel = socket_number(described)};
        if (call != "connect") {
            // Every string after the descriptor but the addresses.
            for (std::size_t quote = line.find('"', described_end); quote != std::string_view::npos;) {
                auto [bytes, after] = quoted_bytes(line, quote);
                const std::string_view before = line.substr(0, quote);
                if (!before.ends_with("inet_addr(") && !before.ends_with("AF_INET6, ") && !before.ends_with("sun_path=")
                    && !before.ends_with("sun_path=@")) {
                    send.bytes += bytes;
                }
                quote = line.find('"', after);
            }
        }
        sends.push_back(std::move(send));
    }
    return sends;
}

namespace {

// Whether a send is bytes written to a descriptor that is no socket (written_beyond).
bool is_written_kind(std::string_view kind)
{
    return kind == "foreign pipe" || kind == "given pipe" || kind == "memory file" || kind == "device";
}

bool is_server_port(std::uint16_t port, const std::vector<std::uint16_t>& http_ports)
{
    return std::find(http_ports.begin(), http_ports.end(), port) != http_ports.end();
}

// Where a send's bytes went, as the timeline names it.
std::string where_sent(const LoopbackSend& send)
{
    // A pipe's address: "pipe:" and its number.
    const auto pipe = [&send] { return "the pipe " + send.address.substr(std::string_view("pipe:").size()); };
    if (send.kind == "pipe") {
        return pipe();
    }
    if (send.kind == "foreign pipe") {
        return pipe() + ", which no process of the counter's made";
    }
    if (send.kind == "given pipe") {
        return pipe() + ", which the counter gave over a Unix socket";
    }
    if (send.kind == "memory file" || send.kind == "device") {
        return "the " + send.kind + " " + send.address;
    }
    if (send.kind == "path") {
        return send.address + " (a file or a named pipe, which strace names alike)";
    }
    if (send.kind == "other") {
        return "the descriptor " + send.address;
    }
    const bool tcp = !send.address.starts_with("unix:");
    const std::string place = !tcp ? "the Unix socket " + send.address.substr(5)
                                   : send.address + ":" + std::to_string(send.port)
            + (stays_on_machine(send.address, {}) && send.address != "0.0.0.0" && send.address != "::"
                   ? " on loopback"
                   : " on the machine");
    return send.kind == "datagram" ? "the datagrams to " + place : "the stream of a connection to " + place;
}

} // namespace

std::vector<std::pair<std::string, std::string>> loopback_fields(const std::vector<LoopbackSend>& sends,
                                                                 const std::vector<std::uint16_t>& http_ports)
{
    // Each destination's datagrams, each connection's stream, joined in their order.
    std::vector<std::pair<std::string, std::string>> fields;
    std::map<std::string, std::size_t> field_of;
    // Each queue's messages, in their order: one a line (a date apart from another message's digits), then all of
    // them joined (a name cut across two messages).
    std::vector<std::pair<std::string, std::vector<std::string>>> queues;
    std::map<std::string, std::size_t> queue_of;
    for (const LoopbackSend& send : sends) {
        if (send.address.starts_with(QUEUE_MARK)) {
            const std::string name = send.address.substr(QUEUE_MARK.size());
            if (queue_of.emplace(name.empty() ? send.channel : name, queues.size()).second) {
                queues.emplace_back(name.empty() ? "a POSIX message queue strace could not name"
                                                 : "the POSIX message queue " + name,
                                    std::vector<std::string> {});
            }
            if (send.kind == "message") {
                queues[queue_of[name.empty() ? send.channel : name]].second.push_back(send.bytes);
            }
            continue;
        }
        const bool tcp = !send.address.starts_with("unix:");
        if (send.bytes.empty() || !send.unread_by.empty()
            || (send.kind == "stream" && tcp && is_server_port(send.port, http_ports))) {
            continue;
        }
        const std::string where = send.kind == "pipe" ? "the bytes vmsplice gave " + where_sent(send)
            : is_written_kind(send.kind)              ? "the bytes written to " + where_sent(send)
                                                      : where_sent(send);
        const std::string key = send.kind == "datagram" ? where : where + "\n" + send.channel;
        const auto [known, added] = field_of.emplace(key, fields.size());
        if (added) {
            fields.emplace_back(where, send.bytes);
        } else {
            fields[known->second].second += send.bytes;
        }
    }
    for (const auto& [queue, messages] : queues) {
        if (const std::size_t name = queue.find(" /"); name != std::string::npos) {
            fields.emplace_back("the name of " + queue, queue.substr(name + 1));
        }
        if (!messages.empty()) {
            std::string lines;
            std::string joined;
            for (const std::string& message : messages) {
                lines += message + "\n";
                joined += message;
            }
            fields.emplace_back("the messages sent to " + queue, lines + joined);
        }
    }
    return fields;
}

namespace {

// Whether `line` is an HTTP/1 request line: "<METHOD> <target> HTTP/1.x".
bool is_request_line(std::string_view line)
{
    const std::size_t space = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (space == std::string_view::npos || last <= space || space == 0 || space > 10
        || !line.substr(last + 1).starts_with("HTTP/1.")) {
        return false;
    }
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(space),
                       [](char c) { return c >= 'A' && c <= 'Z'; });
}

} // namespace

std::vector<std::pair<std::string, std::string>> unrecorded_requests(const std::vector<LoopbackSend>& sends,
                                                                     const std::vector<std::uint16_t>& http_ports,
                                                                     std::multiset<std::string> recorded)
{
    // Each connection's stream to a server, as it went.
    std::map<std::string, std::pair<std::string, std::string>> streams;
    for (const LoopbackSend& send : sends) {
        if (send.kind == "stream" && !send.address.starts_with("unix:") && is_server_port(send.port, http_ports)) {
            auto& [where, bytes] = streams[send.channel];
            where = send.address + ":" + std::to_string(send.port);
            bytes += send.bytes;
        }
    }
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [channel, stream] : streams) {
        const std::string& bytes = stream.second;
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t end = std::min(bytes.find("\r\n", start), bytes.size());
            const std::string_view line(bytes.data() + start, end - start);
            if (is_request_line(line)) {
                const auto known = recorded.find(std::string(line.substr(0, line.rfind(' '))));
                if (known != recorded.end()) {
                    recorded.erase(known);
                } else {
                    // The request line and its headers, to the blank line that ends them.
                    const std::size_t head_end = std::min(bytes.find("\r\n\r\n", start), bytes.size());
                    fields.emplace_back("a request to " + stream.first + " on loopback that its server did not record",
                                        bytes.substr(start, head_end - start));
                }
            }
            start = end + 2;
        }
    }
    return fields;
}

std::vector<std::string> loopback_unread(const std::vector<LoopbackSend>& sends)
{
    std::vector<std::string> unread;
    for (const LoopbackSend& send : sends) {
        if (send.unread_by.empty()) {
            continue;
        }
        const std::string process = "the counter's process " + send.channel.substr(0, send.channel.find(':'));
        if (send.kind == "ring") {
            unread.push_back(process + " called " + send.unread_by
                             + ", refused to it: the bytes an io_uring ring moves are in no call a trace reads");
        } else if (!send.given.empty()) {
            unread.push_back(process + " gave the descriptor of " + send.given + " by " + send.unread_by + " to "
                             + where_sent(send) + ": what a descriptor holds is in no argument the trace reads");
        } else {
            unread.push_back(process + " moved bytes by " + send.unread_by + " to " + where_sent(send)
                             + ": bytes moved between two descriptors are in no argument the trace reads");
        }
    }
    return unread;
}

std::string loopback_note(const std::vector<LoopbackSend>& sends, const std::vector<std::uint16_t>& http_ports)
{
    std::size_t to_servers = 0;
    std::size_t datagrams = 0;
    std::size_t messages = 0;
    std::set<std::string> elsewhere;
    std::set<std::string> queues;
    std::size_t unread = 0;
    std::size_t pipe_fills = 0;
    std::size_t written = 0;
    for (const LoopbackSend& send : sends) {
        if (!send.unread_by.empty() || send.kind == "pipe" || is_written_kind(send.kind)) {
            unread += send.unread_by.empty() ? 0 : 1;
            pipe_fills += send.unread_by.empty() && send.kind == "pipe" ? 1 : 0;
            written += send.unread_by.empty() && is_written_kind(send.kind) ? 1 : 0;
            continue;
        }
        if (send.address.starts_with(QUEUE_MARK)) {
            messages += send.kind == "message" ? 1 : 0;
            queues.insert(send.address == QUEUE_MARK ? send.channel : send.address);
            continue;
        }
        const bool unix_socket = send.address.starts_with("unix:");
        const std::string place = unix_socket ? send.address : send.address + ":" + std::to_string(send.port);
        if (send.kind == "datagram") {
            ++datagrams;
            elsewhere.insert(place);
        } else if (!unix_socket && send.kind == "connection" && is_server_port(send.port, http_ports)) {
            ++to_servers;
        } else if (unix_socket || !is_server_port(send.port, http_ports)) {
            elsewhere.insert(place);
        }
    }
    std::string places;
    for (const std::string& place : elsewhere) {
        places += (places.empty() ? " (" : ", ") + place;
    }
    return "traced with strace (the counter's connections, datagrams and sends on its sockets by every call that "
           "writes or sends, to loopback, to the machine's own addresses and on Unix sockets, the descriptors it "
           "gives over them, its writes to pipes another program gave or it gave away, to memory files and to "
           "devices, the bytes vmsplice gives a pipe, the calls that move bytes between descriptors, io_uring "
           "refused, and the POSIX message queues it opens and sends to): "
        + std::to_string(to_servers) + " connection(s) to the servers' HTTP ports, " + std::to_string(datagrams)
        + " datagram(s), " + std::to_string(elsewhere.size()) + " other place(s) reached" + places
        + (places.empty() ? "" : ")") + ", " + std::to_string(messages) + " message(s) to "
        + std::to_string(queues.size()) + " POSIX message queue(s), " + std::to_string(written)
        + " write(s) to such a pipe, a memory file or a device, " + std::to_string(pipe_fills) + " vmsplice call(s), "
        + std::to_string(unread)
        + " call(s) whose bytes the trace cannot read (each an \"unchecked\" line); every byte sent elsewhere than "
          "to the servers' HTTP requests is checked"
        + (unread == 0 ? "" : " but for those calls");
}

} // namespace velmora::sim
