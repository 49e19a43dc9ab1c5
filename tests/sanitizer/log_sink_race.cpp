// A log sink of ours that counts its lines without a lock, written by two threads at once through one logger: a
// real race, inside our own code but under spdlog's frames. The thread sanitizer run expects this program to
// give exactly that one report (tests/CMakeLists.txt), which proves that the suppressions for spdlog's own
// teardown do not hide races in the sinks and filters we write.
#include <latch>
#include <memory>
#include <thread>

#include <spdlog/details/null_mutex.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace {

constexpr int LINES_PER_THREAD = 200;

class UnguardedCountSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    int lines() const { return lines_; }

protected:
    void sink_it_(const spdlog::details::log_msg& /*msg*/) override { ++lines_; }
    void flush_() override {}

private:
    int lines_ = 0;
};

} // namespace

int main()
{
    const auto sink = std::make_shared<UnguardedCountSink>();
    spdlog::register_logger(std::make_shared<spdlog::logger>("unguarded-count", sink));
    std::latch together(2);
    const auto write_lines = [&together] {
        const std::shared_ptr<spdlog::logger> log = spdlog::get("unguarded-count");
        together.arrive_and_wait();
        for (int i = 0; i < LINES_PER_THREAD; ++i) {
            log->info("ligne {}", i);
        }
    };
    std::thread first(write_lines);
    std::thread second(write_lines);
    first.join();
    second.join();
    return sink->lines() > 0 ? 0 : 1;
}
