#pragma once
// The one road from a worker thread to the GUI thread: `post_to_gui(context, call)` queues `call` to run on the
// thread of `context` through its event loop, and drops it if `context` is destroyed first.
//
// Qt's event queue synchronises through code that the thread sanitizer does not see (Qt is not built with it), so
// a plain queued call would show every value it carries as a race between the worker that wrote it and the GUI
// thread that reads it. Under the sanitizer the call tells it about the hand-off, with the call's own place in the
// heap (inside Qt's slot object) as the token: the worker releases it once the call is stored there (the last
// write of ours on its side), and the GUI thread acquires it before it runs the call. Qt drops its last reference
// to the call on either thread, so the call is released again once run and acquired before it is destroyed (also
// when it is dropped unrun). The posting itself (the call's event, which Qt allocates, and the receiving thread's
// queue, where Qt inserts it) is Qt's own memory under a lock of Qt's, so the runtime leaves the posting thread's
// accesses inside Qt's call unwatched: otherwise two threads posting, or a worker posting while the GUI thread
// posts or runs its queue, show as races on the queue with nothing of ours in them. The GUI thread's side stays
// watched, and a worker reaching Qt any other way (a widget's method, a signal) stays reported. Without the
// sanitizer the call goes to Qt unchanged.
//
// The call is handed over, not shared: `post_to_gui` takes it as a non-const rvalue, and a worker moves into it
// (`[guard = std::move(guard), text = std::move(text)]`, from a `mutable` worker) its last reference to anything
// the GUI thread may free: a `QPointer`, a `QString`, any Qt value that shares its data. A copy left on the worker
// would be dropped there after the hand-off, an atomic decrement of a reference count the GUI thread's last drop
// may already have passed inside Qt's own code (`~QObject`, `~QVariant`), which the runtime cannot see ordered
// after it. A worker that posts more than once copies into all calls but its last, which takes the references.
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "core/thread_sanitizer.h"

#if defined(VELMORA_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>

// The runtime's own switch for the calling thread's reads and writes (synchronisation stays watched).
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace velmora::core {

#if defined(VELMORA_THREAD_SANITIZER)
namespace gui_handoff_detail {

// The call, releasing at the end of each move: Qt's slot object is the last place it is moved to, so that release
// is the one that counts. The token is the object's own address, which the receiving side has without reading
// memory the worker wrote.
template <class F>
class TokenCall {
public:
    explicit TokenCall(F call)
        : call_(std::move(call))
    {
    }
    TokenCall(TokenCall&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : call_(std::move(other.call_))
    {
        __tsan_release(this);
    }
    TokenCall(const TokenCall&) = delete;
    TokenCall& operator=(const TokenCall&) = delete;
    TokenCall& operator=(TokenCall&&) = delete;
    ~TokenCall() { __tsan_acquire(this); }

    void operator()()
    {
        __tsan_acquire(this);
        const ReleaseOnExit released{this};
        call_();
    }

private:
    // After the call, for the posting thread: Qt may drop its last reference to the call there, which destroys it.
    struct ReleaseOnExit {
        explicit ReleaseOnExit(void* released)
            : token(released)
        {
        }
        ReleaseOnExit(const ReleaseOnExit&) = delete;
        ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
        ~ReleaseOnExit() { __tsan_release(token); }
        void* token;
    };

    F call_;
};

// The posting thread's accesses inside Qt's posting, unwatched for as long as it lives.
struct UnwatchedPosting {
    UnwatchedPosting() { __tsan_ignore_thread_begin(); }
    UnwatchedPosting(const UnwatchedPosting&) = delete;
    UnwatchedPosting& operator=(const UnwatchedPosting&) = delete;
    ~UnwatchedPosting() { __tsan_ignore_thread_end(); }
};

} // namespace gui_handoff_detail
#endif

// Queues `call` (no arguments, moved in) to `context`'s thread; false when Qt refused it (no context). Any thread.
// Takes no lvalue and no const call, which would leave a copy on the posting thread.
template <class F>
requires(!std::is_reference_v<F> && !std::is_const_v<F>) bool post_to_gui(QObject* context, F&& call)
{
    if (context == nullptr) {
        return false;
    }
#if defined(VELMORA_THREAD_SANITIZER)
    gui_handoff_detail::TokenCall<F> token_call(std::forward<F>(call));
    const gui_handoff_detail::UnwatchedPosting unwatched;
    return QMetaObject::invokeMethod(context, std::move(token_call), Qt::QueuedConnection);
#else
    return QMetaObject::invokeMethod(context, std::forward<F>(call), Qt::QueuedConnection);
#endif
}

} // namespace velmora::core
