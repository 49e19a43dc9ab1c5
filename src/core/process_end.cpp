#include "core/process_end.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <spdlog/spdlog.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velmora::core {

void end_process(int status)
{
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // The threads still running are stopped and scanned: what they hold is reachable, not leaked.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

} // namespace velmora::core
