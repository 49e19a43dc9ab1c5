#pragma once

// A named pipe planted where a reader expects a file, and a check that a read of it ends without a writer: a reader
// that opens the pipe and waits for one would block its thread (and the test) for good, so the check releases it
// itself, by opening the pipe's writing end, once the bound has passed.

#include <filesystem>
#include <functional>

namespace velmora::test {

// Makes a named pipe at `path`; false when this system cannot (the test then reports itself skipped).
bool make_named_pipe(const std::filesystem::path& path);

// Runs `read` on a thread of its own and answers whether it returned within `bound_seconds` with nobody writing to
// the pipe at `pipe`. A read still waiting then is released (the pipe's writing end opened and closed) and joined.
bool returns_without_a_writer(const std::filesystem::path& pipe, const std::function<void()>& read,
                              double bound_seconds = 10.0);

} // namespace velmora::test
