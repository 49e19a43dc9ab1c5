#pragma once
// What the counter sends on loopback besides the servers' HTTP requests: every connection it opens there and every
// datagram it sends there, with their bytes, and every POSIX message queue it opens and message it sends to one,
// told by strace on its network calls, its writes and sends, the calls that move bytes between descriptors, the
// pipes it makes and its queue calls (its children followed; only those calls stop it, through a seccomp filter;
// io_uring refused to it). What it writes where another program may read it without a socket (a pipe that program
// gave, a pipe it gave away, a memory file, a device) and the descriptors it gives over a Unix socket are told too.
// Where strace is missing or may not trace, nothing is told, and the run says so.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::sim {

struct LoopbackSend {
    // "connection" (a connect call, its bytes empty) or "datagram" (UDP, a Unix datagram socket) or "stream" (bytes
    // on a TCP connection or a Unix stream socket); "queue" (a POSIX message queue opened, its bytes empty) or
    // "message" (a message sent to one); "pipe" (bytes vmsplice gave a pipe); bytes written to a descriptor that is no
    // socket, where they reach beyond the counter's processes: "foreign pipe" (a pipe none of them made: another
    // program gave it, or it was opened through /proc), "given pipe" (a pipe the counter gave over a Unix socket),
    // "memory file" (a memfd), "device" (but the null device).
    std::string kind {};
    // "127.0.0.1", "::1", one of the machine's own addresses, "0.0.0.0"; a Unix socket's path ("unix:/dev/log") or
    // abstract name ("unix:@name"), or "unix:" and its socket's number when the call names none; a queue's name
    // ("mqueue:/name"), or "mqueue:" when the trace names none; "pipe:" and a pipe's number; a memory file's or a
    // device's path ("/memfd:name", "/dev/pts/3"), or a path that may be a file or a named pipe.
    std::string address {};
    // 0 for a Unix socket.
    std::uint16_t port = 0;
    std::string bytes {};
    // The socket the bytes went out on (its number, or its two addresses): a stream's bytes are read as one. A
    // message's queue (its name, or the process and descriptor when the trace names none).
    std::string channel {};
    // The call that moved bytes there that the trace does not hold (sendfile, splice, tee or copy_file_range, which
    // move them between two descriptors; sendmsg or sendmmsg giving a descriptor; an io_uring call, refused to the
    // counter): empty for a send whose bytes are those above. Such a send is "pipe", "stream" or "datagram" where it
    // went, "memory file", "device" or "path" (a file or a named pipe: strace names them alike by the path), "other"
    // on a descriptor strace could not name (its address what strace wrote of it), "ring" for an io_uring call (its
    // channel the process).
    std::string unread_by {};
    // For a descriptor given over a Unix socket (SCM_RIGHTS), what it is ("the memory file /memfd:name", a path, what
    // strace wrote of it): a memory file, a file, a named pipe, a device, an anonymous inode, whose bytes are in no
    // argument. A pipe given is not one: its writes are read ("given pipe"); nor a socket, whose sends are read, nor
    // the null device.
    std::string given {};
};

// The addresses of the machine's own interfaces (IPv4 and IPv6, numeric): a datagram sent there stays on the machine.
std::vector<std::string> machine_addresses();

// The words before a program that run it traced, its trace written to `trace_file`: strace and its options. Nothing
// when strace is not installed or cannot trace here (tried once on a program of the system).
std::optional<std::vector<std::string>> tracer_launcher(const std::filesystem::path& trace_file);

// The sends that stay on the machine in a trace that the launcher's strace wrote (connections, datagrams, and the bytes
// written on a connection), in order: to loopback, to the unspecified address (0.0.0.0, ::), to one of
// `own_addresses`, and on a Unix socket (path or abstract, stream or datagram); and every queue opened, every message
// sent to one, whatever program made it; the bytes vmsplice gives a pipe; the bytes written to a pipe none of the
// counter's processes made (but `output_pipes`, the counter's output, which the simulation reads and checks) or that
// the counter gave over a Unix socket, to a memory file, to a device but the null device; the calls whose bytes the
// trace does not hold (`unread_by`); every other call, to another address or on another kind of descriptor (a file,
// whose bytes the checks of files read; the counter's own pipes), left out.
std::vector<LoopbackSend> loopback_sends(std::string_view trace, const std::vector<std::string>& own_addresses = {},
                                         const std::set<std::string>& output_pipes = {});

// The pipes the process `pid` holds, by number as the trace names them ("9100" for "pipe:[9100]"): the launcher's,
// which the counter inherits as its standard input and output from the simulation.
std::set<std::string> held_pipes(long pid);

// The sends as texts to check, each with where it went, as fields of no route (none of theirs carries any of her):
// the datagrams to each destination joined in their order, and the bytes of each connection as one stream but those
// to `http_ports`, the servers' HTTP and HTTPS ports, whose requests are checked field by field (a name cut across
// several datagrams or writes is seen whole); each queue's name, and its messages one a line then joined.
std::vector<std::pair<std::string, std::string>> loopback_fields(const std::vector<LoopbackSend>& sends,
                                                                 const std::vector<std::uint16_t>& http_ports);

// The requests written to the servers' HTTP ports (`http_ports`) that the servers never recorded, each its request
// line and headers with where it went: a request a server refused before recording it (a request line or a header
// too long, a malformed one) holds what the counter sent all the same, and carries nothing of her, as a field of no
// route. `recorded` holds each request the servers recorded as "<method> <target>", as many times as it came.
std::vector<std::pair<std::string, std::string>> unrecorded_requests(const std::vector<LoopbackSend>& sends,
                                                                     const std::vector<std::uint16_t>& http_ports,
                                                                     std::multiset<std::string> recorded);

// The sends whose bytes the trace does not hold, each as an "unchecked" line: a call that moved bytes between two
// descriptors (sendfile, splice, tee, copy_file_range) to a place of the machine (a socket that stays on the machine,
// a pipe, a memory file, a device, a descriptor strace could not name, a path, which may be a named pipe as well as
// a file) but a file copy_file_range wrote (the kernel lets it write regular files only; a file's bytes are read by
// the checks of files, whatever wrote them) and the null device; a descriptor given over a Unix socket (`given`);
// every io_uring call (refused to the counter).
std::vector<std::string> loopback_unread(const std::vector<LoopbackSend>& sends);

// What the trace told, for the timeline: the connections to the servers, the datagrams, the other places reached.
std::string loopback_note(const std::vector<LoopbackSend>& sends, const std::vector<std::uint16_t>& http_ports);

} // namespace velmora::sim
