#pragma once

// The end of a program whose one-shot threads are never joined. Returning from `main` runs the C library's exit
// handlers and the destructors of static objects, among them OpenSSL's clean-up and the allocator's own, while a
// one-shot thread may still be inside a transfer that uses them: a freed error state, a crash inside the
// allocator. A program that has destroyed its own objects ends through here instead.

namespace velmora::core {

// Flushes every logger and the standard streams, then ends the process with `status` at once, without exit
// handlers, thread-exit clean-up or static destructors. LeakSanitizer's end-of-process check does not run either:
// run before that clean-up, it would take what only the clean-up frees (Qt's per-thread event queue and the
// calls still posted to it) for leaks. The program's objects are destroyed before this and the tests check
// their leaks.
[[noreturn]] void end_process(int status);

} // namespace velmora::core
