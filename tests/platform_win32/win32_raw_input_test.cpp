#include "platform/win32/win32_raw_input.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

namespace velmora::platform::win32 {
namespace win32_raw_input_test {

using namespace std::chrono_literals;
using Kind = RawInputMessage::Kind;

constexpr unsigned TIMER_ID = 7;
constexpr const char* CLASS_NAME = "VelmoraRawInputTest";

// What the listener thread took from its queue, shared with the test's thread.
struct Taken {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RawInputMessage> messages;

    template <typename Predicate>
    bool wait_for(Predicate predicate)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return predicate(messages); });
    }
};

bool has_timer(const std::vector<RawInputMessage>& messages)
{
    return std::any_of(messages.begin(), messages.end(), [](const auto& m) { return m.kind == Kind::timer; });
}

TEST(Win32RawInputSource, AMessageOnlyKeyboardSinkGetsItsTimerTicksUntilAQuitFromAnotherThread)
{
    Taken taken;
    std::promise<RawInputThreadId> listening;
    std::thread listener([&taken, ready = &listening] {
        Win32RawInputSource source;
        // The class outlives the window: a listener started again in this process finds it registered.
        const RawInputStep first = source.register_window_class(CLASS_NAME);
        const bool set_up = (first.ok || first.last_error == ERROR_CLASS_ALREADY_EXISTS)
                            && source.create_message_window(CLASS_NAME, "Velmora scanner").ok
                            && source.register_keyboard_sink().ok && source.start_timer(TIMER_ID, 10).ok;
        const RawInputStep again = source.register_window_class(CLASS_NAME);
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.last_error, ERROR_CLASS_ALREADY_EXISTS);
        EXPECT_NE(FindWindowExW(HWND_MESSAGE, nullptr, L"VelmoraRawInputTest", L"Velmora scanner"), nullptr);
        ready->set_value(set_up ? source.current_thread_id() : 0);
        for (bool running = set_up; running;) {
            const RawInputMessage message = source.wait_message();
            running = message.kind != Kind::quit && message.kind != Kind::failed;
            {
                const std::lock_guard lock(taken.mutex);
                taken.messages.push_back(message);
            }
            taken.changed.notify_all();
        }
        // The timer ends with the window: no tick waits any more.
        source.destroy_window();
        EXPECT_EQ(source.poll_message(), std::nullopt);
    });
    const RawInputThreadId thread = listening.get_future().get();
    if (thread == 0) {
        listener.join();
        FAIL() << "the listener could not be set up";
    }

    EXPECT_TRUE(taken.wait_for(has_timer));

    EXPECT_TRUE(Win32RawInputSource().post_quit(thread));
    listener.join();
    EXPECT_EQ(taken.messages.back().kind, Kind::quit);
}

TEST(Win32RawInputSource, ReadsTheNameOfEachKeyboardAndNothingForAHandleThatIsNoDevice)
{
    Win32RawInputSource source;
    UINT count = 0;
    ASSERT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0U);
    std::vector<RAWINPUTDEVICELIST> devices(count);
    if (count > 0) {
        ASSERT_EQ(GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST)), count);
    }
    for (const auto& device : devices) {
        const auto path = source.device_path(reinterpret_cast<RawDeviceHandle>(device.hDevice));
        ASSERT_TRUE(path.has_value());
        EXPECT_FALSE(path->empty());
        EXPECT_EQ(path->find(u'\0'), std::u16string::npos);
    }
    EXPECT_EQ(source.device_path(0x7654321), std::nullopt);
    if (devices.empty()) {
        GTEST_SKIP() << "no raw-input device is listed here: only a handle that is no device was read";
    }
}

} // namespace win32_raw_input_test
} // namespace velmora::platform::win32
