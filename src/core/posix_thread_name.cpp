// This system's thread names (pthread_setname_np, 15 bytes); the Windows ones are platform/win32's
// (win32_thread_name.cpp, SetThreadDescription).

#include "core/threads.h"

#include <pthread.h>

#include "core/text_cap.h"

namespace velmora::core {

void name_thread_for_system(std::string_view name)
{
    const std::string kept(utf8_prefix(name, OS_THREAD_NAME_MAX_BYTES));
    // Fails only for a name over the system's length, which the cut rules out.
    static_cast<void>(::pthread_setname_np(::pthread_self(), kept.c_str()));
}

std::string system_thread_name()
{
    char name[OS_THREAD_NAME_MAX_BYTES + 1] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) == 0) {
        return name;
    }
    return {};
}

} // namespace velmora::core
