// The replacing write and its fallback, the same on every system; the system's own steps are core/posix_write_steps.cpp
// here and platform/file_write_steps.h's on Windows.

#include "core/atomic_write.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/error_text.h"
#include "core/files.h"
#include "core/log.h"
#include "core/utf8_path.h"

namespace velmora::core {

namespace {

// The temporary file of one write, removed from its held folder when the write ends unless it was renamed away.
class TemporaryFile {
public:
    TemporaryFile(const HeldFolder& folder, std::string name) : folder_(folder), name_(std::move(name)) { }
    ~TemporaryFile()
    {
        if (!name_.empty()) {
            static_cast<void>(folder_.remove(name_));
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void renamed_away() { name_.clear(); }

private:
    const HeldFolder& folder_;
    std::string name_;
};

// How many fresh names a write tries before it gives up: another is tried only when the name is taken, which no
// honest program does to a random name.
constexpr int FRESH_NAME_TRIES = 8;
// The random part of a fresh name: 16 hexadecimal digits in lower case.
constexpr std::size_t TOKEN_LENGTH = 16;

// Whether `head` ends with "." and a token, after at least one character of the stem.
bool ends_with_token(std::string_view head)
{
    if (head.size() <= TOKEN_LENGTH + 1 || head[head.size() - TOKEN_LENGTH - 1] != '.') {
        return false;
    }
    const std::string_view token = head.substr(head.size() - TOKEN_LENGTH);
    return std::all_of(token.begin(), token.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string random_token()
{
    std::random_device source;
    std::uniform_int_distribution<std::uint32_t> words;
    return fmt::format("{:08x}{:08x}", words(source), words(source));
}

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

std::filesystem::path fresh_temporary_path_for(const std::filesystem::path& path, std::string_view token)
{
    std::filesystem::path name = path.stem();
    name += path_from_utf8("." + std::string(token));
    name += path.extension();
    name += ".tmp";
    return path.parent_path() / name;
}

bool is_fresh_temporary_name(std::string_view file_name)
{
    constexpr std::string_view SUFFIX = ".tmp";
    if (!file_name.ends_with(SUFFIX)) {
        return false;
    }
    const std::string_view base = file_name.substr(0, file_name.size() - SUFFIX.size());
    if (ends_with_token(base)) {
        return true;
    }
    const std::size_t extension = base.rfind('.');
    return extension != std::string_view::npos && ends_with_token(base.substr(0, extension));
}

AtomicWriteResult replace_file(const FileUnder& target, std::string_view bytes, const AtomicWriteSteps& steps,
                               InPlaceFallback fallback)
{
    return replace_file_named_after(target, target.name(), bytes, steps, fallback);
}

AtomicWriteResult replace_file_named_after(const FileUnder& target, std::string_view named_after,
                                           std::string_view bytes, const AtomicWriteSteps& steps,
                                           InPlaceFallback fallback)
{
    const WriteFolder held = hold_write_folder(target);
    if (!held.folder) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = held.error};
    }
    return replace_file(*held.folder, target.name(), named_after, bytes, steps, fallback);
}

AtomicWriteResult replace_file(const HeldFolder& folder, const std::string& name, std::string_view named_after,
                               std::string_view bytes, const AtomicWriteSteps& steps, InPlaceFallback fallback)
{
    const std::filesystem::path named_after_path = path_from_utf8(std::string(named_after));
    std::string fresh;
    NativeFile written;
    std::error_code created = std::make_error_code(std::errc::file_exists);
    for (int tries = 0; tries < FRESH_NAME_TRIES && created == std::errc::file_exists; ++tries) {
        fresh = utf8_of_path(fresh_temporary_path_for(named_after_path, random_token()));
        created = steps.write_synced(FileInFolder(folder, fresh), bytes, written);
    }
    if (created == std::errc::file_exists) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = created};
    }
    // Made by this write, whole or cut short: it goes unless renamed away, once closed (declared before `written`
    // goes, so that the file is closed first: an open file cannot go on every system).
    TemporaryFile temporary(folder, fresh);
    const NativeFile file = std::move(written);
    if (created) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = created};
    }
    const FileInFolder target(folder, name);
    const std::error_code refused = steps.rename_over(file, FileInFolder(folder, fresh), target);
    if (!refused) {
        temporary.renamed_away();
        return {.outcome = AtomicWriteOutcome::Replaced};
    }
    if (fallback != InPlaceFallback::WhenRenameRefused || !is_refused_rename(refused)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = refused};
    }
    if (const std::error_code error = steps.rewrite_synced(target, bytes)) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = error};
    }
    return {.outcome = AtomicWriteOutcome::WrittenInPlace, .error = refused};
}

namespace unheld {

AtomicWriteResult replace_file(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteSteps& steps,
                               InPlaceFallback fallback)
{
    return replace_file_named_after(path, path, bytes, steps, fallback);
}

AtomicWriteResult replace_file_named_after(const std::filesystem::path& path, const std::filesystem::path& named_after,
                                           std::string_view bytes, const AtomicWriteSteps& steps,
                                           InPlaceFallback fallback)
{
    const HeldParent held = hold_parent_as_it_is(path);
    if (!held.folder) {
        return {.outcome = AtomicWriteOutcome::Failed, .error = held.error};
    }
    return core::replace_file(*held.folder, utf8_of_path(path.filename()), utf8_of_path(named_after.filename()), bytes,
                              steps, fallback);
}

} // namespace unheld

FileReplacer::FileReplacer(AtomicWriteSteps steps, std::shared_ptr<spdlog::logger> log)
    : steps_(std::move(steps)), log_(log ? std::move(log) : logger("velmora"))
{ }

AtomicWriteResult FileReplacer::write(const FileUnder& target, std::string_view bytes) const
{
    const AtomicWriteResult result = replace_file(target, bytes, steps_, InPlaceFallback::WhenRenameRefused);
    if (result.outcome == AtomicWriteOutcome::WrittenInPlace && !fallback_logged_.exchange(true)) {
        log_->warn("[FILES] {} rewritten in place: renaming over it was refused ({})", utf8_of_path(target.file),
                   error_text(result.error));
    }
    return result;
}

} // namespace velmora::core
