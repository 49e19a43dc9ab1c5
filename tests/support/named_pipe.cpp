#include "support/named_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace velmora::test {

bool make_named_pipe(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool returns_without_a_writer(const std::filesystem::path& pipe, const std::function<void()>& read,
                              double bound_seconds)
{
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread reader([&read, &done] {
        try {
            read();
        } catch (...) {
            // What the read answers is the caller's to check; only its return counts here.
        }
        done.set_value();
    });
    const bool in_time
        = returned.wait_for(std::chrono::duration<double>(bound_seconds)) == std::future_status::ready;
    while (returned.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The reader waits in its open (a writer's open then succeeds) or in a read (closing the writer ends it).
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
        returned.wait_for(std::chrono::milliseconds(50));
    }
    reader.join();
    return in_time;
}

} // namespace velmora::test
