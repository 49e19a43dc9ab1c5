// The replacing write and its fallback, the same on every system; the system's own steps are core/posix_write_steps.cpp
// here and platform/file_write_steps.h's on Windows.

#include "core/atomic_write.h"

#include <utility>

#include "core/files.h"
#include "core/log.h"

namespace velmora::core {

namespace {

// The temporary file of one write, removed when the write ends unless it was renamed away.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) { }
    ~TemporaryFile()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void renamed_away() { path_.clear(); }

private:
    std::filesystem::path path_;
};

} // namespace

bool is_refused_rename(std::error_code error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted
        || error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy;
}

std::filesystem::path temporary_path_for(const std::filesystem::path& path)
{
    auto tmp = path;
    tmp += ".tmp";
    return tmp;
}

AtomicWriteResult replace_file(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteSteps& steps,
                               InPlaceFallback fallback)
{
    TemporaryFile temporary(temporary_path_for(path));
    if (const std::error_code error = steps.write_synced(temporary.path(), bytes)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = error};
    }
    const std::error_code refused = steps.rename_over(temporary.path(), path);
    if (!refused) {
        temporary.renamed_away();
        return {.outcome = AtomicWriteOutcome::Replaced};
    }
    if (fallback != InPlaceFallback::WhenRenameRefused || !is_refused_rename(refused)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = refused};
    }
    if (const std::error_code error = steps.write_synced(path, bytes)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = error};
    }
    return {.outcome = AtomicWriteOutcome::WrittenInPlace, .error = refused};
}

FileReplacer::FileReplacer(AtomicWriteSteps steps, std::shared_ptr<spdlog::logger> log)
    : steps_(std::move(steps)), log_(log ? std::move(log) : logger("velmora"))
{ }

AtomicWriteResult FileReplacer::write(const std::filesystem::path& path, std::string_view bytes) const
{
    const AtomicWriteResult result = replace_file(path, bytes, steps_, InPlaceFallback::WhenRenameRefused);
    if (result.outcome == AtomicWriteOutcome::WrittenInPlace && !fallback_logged_.exchange(true)) {
        log_->warn("[FILES] {} rewritten in place: renaming over it was refused ({})", path.string(),
                   result.error.message());
    }
    return result;
}

} // namespace velmora::core
