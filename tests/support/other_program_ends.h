#pragma once

// Another program's ends of what a traced helper of the counter's may reach beyond its own processes: a named pipe
// that program reads, and a Unix stream socket it listens on, where it gives the first that connects the writing end
// of a pipe of its own, or takes the one descriptor the first that connects gives it. The test itself plays that
// program, and reads back what the helper put there (else a check that saw nothing proves nothing).

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::test {

// A named pipe made at `path` and held open for reading (without waiting for a writer), so that a writer's bytes
// wait there for read().
class NamedPipeReader {
public:
    explicit NamedPipeReader(std::filesystem::path path);
    ~NamedPipeReader();
    NamedPipeReader(const NamedPipeReader&) = delete;
    NamedPipeReader& operator=(const NamedPipeReader&) = delete;

    // False when the pipe could not be made or opened (the test then reports itself skipped).
    bool open() const { return descriptor_ >= 0; }
    // What is waiting in the pipe, up to 64 KiB, without waiting for more.
    std::string read() const;

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

// A Unix stream socket listening on an abstract name (`@name`, shared by every mount namespace of the machine).
class DescriptorPeer {
public:
    explicit DescriptorPeer(const std::string& name);
    ~DescriptorPeer();
    DescriptorPeer(const DescriptorPeer&) = delete;
    DescriptorPeer& operator=(const DescriptorPeer&) = delete;

    bool listening() const { return listener_ >= 0; }
    // "@<name>", as a helper names it.
    const std::string& address() const { return address_; }
    // Accepts a connection come within `bound_seconds` (0: only one already waiting) and gives it the writing end of
    // a pipe, whose reading end the peer keeps; false when none came or the pipe could not be given.
    bool give_pipe(double bound_seconds);
    // What is waiting in the pipe given, up to 64 KiB.
    std::string piped() const;
    // Accepts a connection come within `bound_seconds` and takes the descriptor it gives: what it holds from its
    // start, up to 64 KiB. Nothing when none came or it gave none.
    std::optional<std::string> taken(double bound_seconds);

private:
    std::string address_;
    int listener_ = -1;
    int pipe_read_end_ = -1;
};

} // namespace velmora::test
