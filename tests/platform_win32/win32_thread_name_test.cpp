#include "core/threads.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/win32_thread_name.h"

#include <windows.h>

namespace velmora::core {
namespace win32_thread_name_test {

// Core's threads get their whole name at the system, read back with GetThreadDescription.
TEST(Win32ThreadName, CoreThreadsAreNamedForTheSystem)
{
    if (GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription") == nullptr) {
        GTEST_SKIP() << "this system has no thread names (SetThreadDescription)";
    }
    std::wstring seen_by_system;
    std::string seen_by_core;
    {
        const std::jthread thread = start_thread("velmora-capture-ordonnances", [&](std::stop_token) {
            seen_by_system = platform::win32::this_thread_name();
            seen_by_core = system_thread_name();
        });
    }
    EXPECT_EQ(seen_by_system, L"velmora-capture-ordonnances");
    EXPECT_EQ(seen_by_core, "velmora-capture-ordonnances");

    // Owned by the detached thread too: it may still be leaving set() when the wait returns.
    auto detached_name = std::make_shared<std::wstring>();
    auto done = std::make_shared<Event>();
    run_detached("mise-\xC3\xA0-jour", [detached_name, done] {
        *detached_name = platform::win32::this_thread_name();
        done->set();
    });
    ASSERT_TRUE(done->wait(30.0));
    EXPECT_EQ(*detached_name, L"mise-\u00e0-jour");
}

} // namespace win32_thread_name_test
} // namespace velmora::core
