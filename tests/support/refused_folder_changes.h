#pragma once

// A folder that refuses every entry made, removed or renamed in it, for the tests of a removal or a write the
// folder turns down: while it lives, the folder is readable and searchable but not writable (0555), and the thread
// that made it works without the right to override file permissions (CAP_DAC_OVERRIDE, which an administrator's
// account holds), so that it is refused as any account would be. The files in the folder stay readable.
// Capabilities belong to a thread: the refusal holds on the thread that made the object, which must also be the
// one that ends it. Everything is put back as it was.

#include <filesystem>
#include <system_error>
#include <utility>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::testing {

class RefusedFolderChanges {
public:
    // r-x for every account.
    static constexpr std::filesystem::perms READ_AND_SEARCH = static_cast<std::filesystem::perms>(0555);

    explicit RefusedFolderChanges(std::filesystem::path folder)
        : folder_(std::move(folder)), before_(std::filesystem::status(folder_).permissions())
    {
        std::filesystem::permissions(folder_, READ_AND_SEARCH);
        if (::syscall(SYS_capget, &header_, capabilities_) == 0) {
            read_ = true;
            __user_cap_data_struct without[_LINUX_CAPABILITY_U32S_3] = {capabilities_[0], capabilities_[1]};
            without[0].effective &= ~(1U << CAP_DAC_OVERRIDE);
            ::syscall(SYS_capset, &header_, without);
        }
    }

    ~RefusedFolderChanges()
    {
        if (read_) {
            ::syscall(SYS_capset, &header_, capabilities_);
        }
        std::error_code ignored;
        std::filesystem::permissions(folder_, before_, ignored);
    }

    RefusedFolderChanges(const RefusedFolderChanges&) = delete;
    RefusedFolderChanges& operator=(const RefusedFolderChanges&) = delete;

    // Whether the folder does refuse a new entry on this thread (a test that needs the refusal skips otherwise).
    bool refuses() const
    {
        const std::filesystem::path probe = folder_ / ".probe";
        std::error_code error;
        std::filesystem::create_directory(probe, error);
        if (error) {
            return true;
        }
        std::filesystem::remove(probe, error);
        return false;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::perms before_;
    __user_cap_header_struct header_ {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct capabilities_[_LINUX_CAPABILITY_U32S_3] {};
    bool read_ = false;
};

} // namespace velmora::testing
