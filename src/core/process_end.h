#pragma once

// The end of a program whose one-shot threads are never joined. Returning from `main` runs the C library's exit
// handlers and the destructors of static objects, among them OpenSSL's clean-up and the allocator's own, while a
// one-shot thread may still be inside a transfer that uses them: a freed error state, a crash inside the
// allocator. A program that has destroyed its own objects ends through here instead.

namespace velmora::core {

// Flushes every logger and the standard streams, runs LeakSanitizer's end-of-process check when the build has
// it (so a leak of ours is still reported, and fails the run), then ends the process with `status` at once,
// without exit handlers or static destructors.
[[noreturn]] void end_process(int status);

} // namespace velmora::core
