#pragma once

// A disk that refuses every byte written, for the tests of a failed write: while it lives, the process may create
// files but not write into them (RLIMIT_FSIZE at 0, its SIGXFSZ ignored, so a write fails with EFBIG), whatever
// the file's name and whatever rights the account running the tests has. Everything is put back as it was.

#include <csignal>

#include <sys/resource.h>

namespace velmora::testing {

class RefusedFileBytes {
public:
    RefusedFileBytes()
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = before_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~RefusedFileBytes()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    RefusedFileBytes(const RefusedFileBytes&) = delete;
    RefusedFileBytes& operator=(const RefusedFileBytes&) = delete;

private:
    rlimit before_ {};
    void (*previous_handler_)(int) = nullptr;
};

} // namespace velmora::testing
