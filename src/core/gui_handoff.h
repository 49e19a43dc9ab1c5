#pragma once
// The one road from a worker thread to the GUI thread: `post_to_gui(context, call)` queues `call` to run on the
// thread of `context` through its event loop, and drops it if `context` is destroyed first.
//
// Qt's event queue synchronises through code that the thread sanitizer does not see (Qt is not built with it), so
// a plain queued call would show every value it carries as a race between the worker that wrote it and the GUI
// thread that reads it. Under the sanitizer the call travels with a heap token: the worker releases the token once
// the call is stored in Qt's slot object (the last write of ours on its side), and the GUI thread acquires it
// before it runs or destroys the call. Without the sanitizer the call goes to Qt unchanged.
#include <memory>
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
#define VELMORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_THREAD_SANITIZER 1
#endif
#endif

#if defined(VELMORA_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace velmora::core {

#if defined(VELMORA_THREAD_SANITIZER)
namespace gui_handoff_detail {

// The call with its token. Qt moves it into its slot object as the last step of our code on the posting thread,
// so the release sits at the end of the move; the receiving side acquires before the call runs and before the
// call's captures are destroyed (also when the call is dropped unrun).
template <class F>
class TokenCall {
public:
    explicit TokenCall(F call)
        : token_(std::make_shared<char>())
        , call_(std::move(call))
    {
        __tsan_release(token_.get());
    }
    TokenCall(TokenCall&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : token_(other.token_)
        , call_(std::move(other.call_))
    {
        __tsan_release(token_.get());
    }
    TokenCall(const TokenCall&) = delete;
    TokenCall& operator=(const TokenCall&) = delete;
    TokenCall& operator=(TokenCall&&) = delete;
    ~TokenCall() { __tsan_acquire(token_.get()); }

    void operator()()
    {
        __tsan_acquire(token_.get());
        call_();
    }

private:
    std::shared_ptr<char> token_;
    F call_;
};

} // namespace gui_handoff_detail
#endif

// Queues `call` (no arguments) to `context`'s thread; false when Qt refused it (no context). Any thread.
template <class F>
bool post_to_gui(QObject* context, F call)
{
    if (context == nullptr) {
        return false;
    }
#if defined(VELMORA_THREAD_SANITIZER)
    return QMetaObject::invokeMethod(context, gui_handoff_detail::TokenCall<F>(std::move(call)),
                                     Qt::QueuedConnection);
#else
    return QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
#endif
}

} // namespace velmora::core
