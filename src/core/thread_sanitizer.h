#pragma once
// What the program does differently when it is built with the thread sanitizer (`make tsan`): the build is known by
// the compiler's own mark, so no other build can take this road.
//
// `keep_qt_pool_threads()`: Qt's global pool (on which Qt Gui paints and converts large images in bands) ends a
// thread after it stayed idle for 30 s, and the runtime forgets an ended thread once enough later threads ended
// (the counter starts a detached thread per event). A report whose other access was made on a forgotten thread
// cannot say whose thread it was, so the run's verdict keeps it (scripts/sanitizers/tsan_reports.py): under the
// sanitizer the pool keeps its threads until the application ends, and an access by Qt's pool stays Qt's. Call it
// once the application object exists, before anything paints. Without the sanitizer it does nothing.

#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#define VELMORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_THREAD_SANITIZER 1
#endif
#endif

namespace velmora::core {

inline void keep_qt_pool_threads()
{
#if defined(VELMORA_THREAD_SANITIZER)
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
#endif
}

} // namespace velmora::core
