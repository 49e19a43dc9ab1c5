#include "platform/desk/recording_directory_acl.h"

#include <system_error>
#include <utility>

namespace velmora::platform {

RecordingDirectoryAcl::RecordingDirectoryAcl(DirectoryAclOutcome outcome)
    : outcome_(std::move(outcome))
{
}

void RecordingDirectoryAcl::bind_security_functions() const
{
    const std::lock_guard lock(mutex_);
    if (outcome_.bind_error) {
        throw *outcome_.bind_error;
    }
}

std::string RecordingDirectoryAcl::current_account_sid() const
{
    const std::lock_guard lock(mutex_);
    if (outcome_.token_error) {
        throw *outcome_.token_error;
    }
    return outcome_.current_account_sid;
}

void RecordingDirectoryAcl::set_protected_dacl(const std::filesystem::path& directory,
                                               const std::vector<std::string>& sids) const
{
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        throw WinError(WIN_ERROR_FILE_NOT_FOUND, "SetNamedSecurityInfo : dossier introuvable");
    }
    const std::lock_guard lock(mutex_);
    if (outcome_.set_error) {
        throw *outcome_.set_error;
    }
    changes_.push_back({directory, sids});
}

void RecordingDirectoryAcl::set_outcome(DirectoryAclOutcome outcome)
{
    const std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
}

std::vector<DaclChange> RecordingDirectoryAcl::changes() const
{
    const std::lock_guard lock(mutex_);
    return changes_;
}

std::shared_ptr<const DirectoryAcl> make_directory_acl()
{
    return std::make_shared<const RecordingDirectoryAcl>();
}

} // namespace velmora::platform
