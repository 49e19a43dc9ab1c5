#pragma once

// Runs a piece of a test on a thread whose stack is as small as a thread's on the counter's machines (1 MB on
// Windows; a std::thread gets 8 MB here), so that unbounded recursion over hostile input crashes in the test
// as it would in the field.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace velmora::testing {

inline constexpr std::size_t WINDOWS_THREAD_STACK_BYTES = std::size_t{1} << 20;

// Calls `body` on a new thread with a stack of `stack_bytes` and waits for it; rethrows what `body` threw.
inline void run_on_small_stack(const std::function<void()>& body,
                               std::size_t stack_bytes = WINDOWS_THREAD_STACK_BYTES)
{
    struct Call {
        const std::function<void()>* body;
        std::exception_ptr failure;
    } call{&body, nullptr};
    const auto trampoline = [](void* argument) -> void* {
        auto* const running = static_cast<Call*>(argument);
        try {
            (*running->body)();
        } catch (...) {
            running->failure = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        throw std::runtime_error("pthread_attr_init failed");
    }
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0
                         && pthread_create(&thread, &attributes, trampoline, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        throw std::runtime_error("cannot start a thread with a small stack");
    }
    pthread_join(thread, nullptr);
    if (call.failure) {
        std::rethrow_exception(call.failure);
    }
}

} // namespace velmora::testing
