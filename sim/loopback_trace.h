#pragma once
// What the counter sends on loopback besides the servers' HTTP requests: every connection it opens there and every
// datagram it sends there, with their bytes, told by strace on its network calls and its writes (its children
// followed; only those calls stop it, through a seccomp filter). Where strace is missing or may not trace, nothing
// is told, and the run says so.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::sim {

struct LoopbackSend {
    // "connection" (a connect call, its bytes empty) or "datagram" (UDP) or "stream" (bytes on a TCP connection).
    std::string kind {};
    // "127.0.0.1", "::1".
    std::string address {};
    std::uint16_t port = 0;
    std::string bytes {};
};

// The words before a program that run it traced, its trace written to `trace_file`: strace and its options. Nothing
// when strace is not installed or cannot trace here (tried once on a program of the system).
std::optional<std::vector<std::string>> tracer_launcher(const std::filesystem::path& trace_file);

// The sends to loopback in a trace that the launcher's strace wrote (connections, datagrams, and the bytes written on a
// connection), in order; every other call, to another address or on another kind of descriptor, left out.
std::vector<LoopbackSend> loopback_sends(std::string_view trace);

// The sends as texts to check, each with where it went, as fields of no route (none of theirs carries any of her):
// every datagram, and the bytes of every connection but those to `http_ports`, the servers' HTTP and HTTPS ports,
// whose requests are checked field by field.
std::vector<std::pair<std::string, std::string>> loopback_fields(const std::vector<LoopbackSend>& sends,
                                                                 const std::vector<std::uint16_t>& http_ports);

// What the trace told, for the timeline: the connections to the servers, the datagrams, the other places reached.
std::string loopback_note(const std::vector<LoopbackSend>& sends, const std::vector<std::uint16_t>& http_ports);

} // namespace velmora::sim
