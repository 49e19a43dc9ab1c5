#pragma once

// The directory access lists on the simulated desk: the calls recorded, with outcomes set by the test or the
// demo (see platform/directory_acl.h).

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory_acl.h"
#include "platform/win_error.h"

namespace velmora::platform {

// Outcomes of the recording stand-in: each error, when set, is thrown by its call.
struct DirectoryAclOutcome {
    std::optional<WinError> bind_error{};
    std::optional<WinError> token_error{};
    std::string current_account_sid = "S-1-5-21-1004336348-1177238915-682003330-1001";
    std::optional<WinError> set_error{};
};

// One SetNamedSecurityInfo call that succeeded.
struct DaclChange {
    std::filesystem::path directory;
    std::vector<std::string> sids;
};

class RecordingDirectoryAcl final : public DirectoryAcl {
public:
    explicit RecordingDirectoryAcl(DirectoryAclOutcome outcome = {});

    void bind_security_functions() const override;
    std::string current_account_sid() const override;
    // Fails with ERROR_FILE_NOT_FOUND when `directory` is not an existing folder, else with `set_error` when
    // set, else records the change.
    void set_protected_dacl(const std::filesystem::path& directory,
                            const std::vector<std::string>& sids) const override;

    void set_outcome(DirectoryAclOutcome outcome);
    // Successful changes, oldest first.
    std::vector<DaclChange> changes() const;

private:
    mutable std::mutex mutex_;
    DirectoryAclOutcome outcome_;
    mutable std::vector<DaclChange> changes_;
};

} // namespace velmora::platform
