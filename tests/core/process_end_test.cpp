#include "core/process_end.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

namespace velmora::core {
namespace process_end_test {

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs in the death test's child: a logger that never flushes by itself, a thread that never ends and an exit
// handler that says when it runs, then the end of the process.
[[noreturn]] void end_with_a_thread_still_running(const std::filesystem::path& log_file)
{
    auto logger = spdlog::basic_logger_mt("process-end-test", log_file.string(), true);
    logger->flush_on(spdlog::level::off);
    logger->info("the last line before the end");
    std::atexit([] { std::cerr << "exit handlers ran\n"; });
    std::thread([] {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        never.wait(lock, [] { return false; });
    }).detach();
    std::cout << "unflushed standard output";
    end_process(7);
}

TEST(ProcessEnd, EndsWithTheStatusAfterFlushingLogsWithoutExitHandlersWhileAThreadRuns)
{
    // One name for the test and the child that runs the statement (a death test may run it in a new process).
    const std::filesystem::path log_file = std::filesystem::temp_directory_path() / "velmora_process_end_test.log";
    std::filesystem::remove(log_file);
    EXPECT_EXIT(end_with_a_thread_still_running(log_file), ::testing::ExitedWithCode(7),
                ::testing::Not(::testing::HasSubstr("exit handlers ran")));
    EXPECT_THAT(read_text(log_file), ::testing::HasSubstr("the last line before the end"));
    std::filesystem::remove(log_file);
}

} // namespace process_end_test
} // namespace velmora::core
