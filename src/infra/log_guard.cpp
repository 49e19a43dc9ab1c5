/*
 * Runs each log record through a list of filters before a spdlog sink writes it, and purges log
 * files on request. FilteringSink passes one message string along its list, so each filter sees
 * what the one before it left; redaction therefore has to come ahead of shaping and repeat
 * collapse. GuardInstaller walks sink lists and nested distributors, replacing plain sinks by
 * wrappers and completing the wrappers it meets. The purge shares no state with the filters: it
 * works from the log's path, the listing of its folder and a marker file.
 */
#include "infra/log_guard.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include "core/entry_kind.h"
#include "core/files.h"
#include "core/folder_entries.h"
#include "core/log.h"
#include "core/log_record.h"
#include "core/utf8_path.h"
#include "infra/log_record_shape.h"

namespace velmora::infra {

// Works on the whole formatted text and fails closed: when try_redact gives no result, the
// original line is replaced outright, so none of it reaches the sink.
bool PiiRedactionFilter::filter(std::string& message)
{
    auto redacted = core::try_redact(std::string_view(message));
    if (!redacted) {
        message = UNREADABLE_LINE;
        int expected = NOTHING_TO_SAY;
        // Moves the state forward from NOTHING_TO_SAY alone. Once the notice is due or given, the
        // exchange fails and leaves it as it is, so later unreadable lines raise no second notice.
        notice_.compare_exchange_strong(expected, NOTICE_DUE);
        return true;
    }
    if (*redacted != message) {
        message = std::move(*redacted);
    }
    return true;
}

std::optional<std::string> PiiRedactionFilter::take_notice()
{
    int expected = NOTICE_DUE;
    // The exchange lets one thread win the move from due to given; another thread asking at the
    // same moment fails it and gets nullopt.
    if (!notice_.compare_exchange_strong(expected, NOTICE_GIVEN)) {
        return std::nullopt;
    }
    return std::string(UNREADABLE_NOTICE);
}

// ---- Repeat collapse -------------------------------------------------------------------------------------------

RepeatCollapseFilter::RepeatCollapseFilter(RepeatCollapseOptions options)
    : window_s_(options.window_s)
    , max_keys_(options.max_keys)
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
{
}

// The window runs from the last write, not from the last repeat, so a steady repeat still
// surfaces. With 300 s and a text logged every 10 s from t=0, the repeats at 10 to 290 are dropped
// (29 of them); at 300 the elapsed time is no longer below the window, and the text is written
// with +29.
bool RepeatCollapseFilter::filter(std::string& message)
{
    const double now = clock_->wall();
    int suppressed = 0;
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = seen_.find(message); found != seen_.end()) {
            if (core::elapsed_seconds(found->second.written_at, now) < window_s_) {
                ++found->second.suppressed;
                return false;
            }
            // Read before the eviction below, which may erase this very entry; the count to report
            // would be lost with it.
            suppressed = found->second.suppressed;
        }
        // Runs before the insertion, so the map stays within max_keys_ for any limit of at least
        // 1. Clearing everything loses the pending counts and lets each forgotten text through
        // once more.
        if (seen_.size() >= max_keys_) {
            std::erase_if(seen_, [&](const auto& entry) {
                return core::elapsed_seconds(entry.second.written_at, now) > window_s_;
            });
            if (seen_.size() >= max_keys_) {
                seen_.clear();
            }
        }
        // The key is the text without the suffix added below. Stored with "(+N ...)", it would not
        // match the next plain occurrence.
        seen_.insert_or_assign(message, Seen{now, 0});
    }
    if (suppressed > 0) {
        message = fmt::format("{} (+{} répétitions supprimées)", message, suppressed);
    }
    return true;
}

// ---- Filtering sink --------------------------------------------------------------------------------------------

FilteringSink::FilteringSink(spdlog::sink_ptr wrapped)
    : wrapped_(std::move(wrapped))
    , filters_(std::make_shared<const FilterList>())
{
}

// Hands out a shared snapshot: the lock covers the pointer copy alone, and a record being filtered
// keeps its list alive even if another one is published meanwhile.
std::shared_ptr<const FilteringSink::FilterList> FilteringSink::filters() const
{
    const std::lock_guard lock(filters_mutex_);
    return filters_;
}

// Copy on write: the published list is never changed, a longer copy takes its place. Editing it in
// place would invalidate the iteration of a thread inside log.
void FilteringSink::append_filter(std::shared_ptr<LogFilter> filter)
{
    const std::lock_guard lock(filters_mutex_);
    auto updated = std::make_shared<FilterList>(*filters_);
    updated->push_back(std::move(filter));
    filters_ = std::move(updated);
}

void FilteringSink::prepend_filter(std::shared_ptr<LogFilter> filter)
{
    const std::lock_guard lock(filters_mutex_);
    auto updated = std::make_shared<FilterList>(*filters_);
    updated->insert(updated->begin(), std::move(filter));
    filters_ = std::move(updated);
}

void FilteringSink::insert_filter(std::size_t position, std::shared_ptr<LogFilter> filter)
{
    const std::lock_guard lock(filters_mutex_);
    auto updated = std::make_shared<FilterList>(*filters_);
    // The clamp keeps the iterator within the list: position 5 in a list of 2 becomes 2, which is
    // the end.
    updated->insert(updated->begin() + static_cast<std::ptrdiff_t>(std::min(position, updated->size())),
                    std::move(filter));
    filters_ = std::move(updated);
}

// Runs on the logging thread and holds no lock of this class while filters and the wrapped sink
// work, so both must cope with concurrent calls themselves.
void FilteringSink::log(const spdlog::details::log_msg& msg)
{
    // Tested before the filters, so a record the wrapped sink would refuse neither counts as a
    // repeat nor opens a window for its text.
    if (!wrapped_->should_log(msg.level)) {
        return;
    }
    const auto active = filters();
    if (active->empty()) {
        wrapped_->log(msg);
        return;
    }
    std::string message(msg.payload.data(), msg.payload.size());
    for (const auto& filter : *active) {
        const bool keep = filter->filter(message);
        // Asked before `keep` is looked at, so a filter that drops the record can still give its
        // notice. The notice goes straight to the wrapped sink and skips the remaining filters.
        if (auto notice = filter->take_notice(); notice && wrapped_->should_log(spdlog::level::warn)) {
            // Copying the record keeps its logger name, time and thread; level and text alone
            // differ.
            spdlog::details::log_msg warning = msg;
            warning.level = spdlog::level::warn;
            warning.payload = spdlog::string_view_t(notice->data(), notice->size());
            wrapped_->log(warning);
        }
        if (!keep) {
            return;
        }
    }
    if (std::string_view(message) == std::string_view(msg.payload.data(), msg.payload.size())) {
        wrapped_->log(msg);
        return;
    }
    spdlog::details::log_msg rewritten = msg;
    // The payload is a view into the local `message`, valid until this call returns. A wrapped
    // sink that keeps records for later has to copy the text.
    rewritten.payload = spdlog::string_view_t(message.data(), message.size());
    wrapped_->log(rewritten);
}

void FilteringSink::flush()
{
    wrapped_->flush();
}

void FilteringSink::set_pattern(const std::string& pattern)
{
    wrapped_->set_pattern(pattern);
}

void FilteringSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter)
{
    wrapped_->set_formatter(std::move(formatter));
}

std::shared_ptr<FilteringSink> make_redacting_sink(spdlog::sink_ptr wrapped)
{
    auto sink = std::make_shared<FilteringSink>(std::move(wrapped));
    sink->append_filter(std::make_shared<PiiRedactionFilter>());
    sink->append_filter(std::make_shared<RecordShapeFilter>());
    return sink;
}

// ---- Installing the guard --------------------------------------------------------------------------------------

namespace {

// One installation pass: remembers the wrappers it made, so a sink shared by several lists gets one wrapper,
// and the distributing sinks it already walked.
class GuardInstaller {
public:
    std::size_t installed() const { return installed_; }

    void guard_list(std::vector<spdlog::sink_ptr>& sinks)
    {
        for (auto& slot : sinks) {
            guard_slot(slot);
        }
    }

    // Edits a copy of the child list and hands it back through set_sinks, so the distributor
    // changes from the old list to the guarded one in a single step.
    template <typename Mutex>
    void guard_distributor(spdlog::sinks::dist_sink<Mutex>& distributor)
    {
        // Marked as walked before its children are visited, so a distributor reached again,
        // through another list or through its own descendants, ends the walk instead of repeating
        // it.
        if (!walked_.insert(&distributor).second) {
            return;
        }
        auto children = distributor.sinks();
        guard_list(children);
        distributor.set_sinks(std::move(children));
    }

private:
    // dist_sink over std::mutex and over null_mutex are unrelated types, so one cast cannot
    // recognise both; guard_slot tries each in turn.
    template <typename Mutex>
    bool guard_if_distributor(const spdlog::sink_ptr& slot)
    {
        const auto distributor = std::dynamic_pointer_cast<spdlog::sinks::dist_sink<Mutex>>(slot);
        if (!distributor) {
            return false;
        }
        guard_distributor(*distributor);
        return true;
    }

    // Redaction first, the record shape right after it; the filters already there keep their order behind them.
    void guard_filtering_sink(FilteringSink& filtering)
    {
        if (!filtering.has_filter<PiiRedactionFilter>()) {
            filtering.prepend_filter(std::make_shared<PiiRedactionFilter>());
            ++installed_;
        }
        if (!filtering.has_filter<RecordShapeFilter>()) {
            // The position is looked up after the step above, so a redaction filter is there to be
            // found. A list holding just a repeat collapse becomes redaction, collapse, then
            // redaction, shape, collapse.
            filtering.insert_filter(filtering.filter_position<PiiRedactionFilter>().value_or(0) + 1,
                                    std::make_shared<RecordShapeFilter>());
        }
    }

    // The order of the tests matters: an existing FilteringSink is completed rather than wrapped
    // again, and a distributor is opened before the fallback that would wrap it whole.
    void guard_slot(spdlog::sink_ptr& slot)
    {
        if (!slot) {
            return;
        }
        if (const auto filtering = std::dynamic_pointer_cast<FilteringSink>(slot)) {
            guard_filtering_sink(*filtering);
            return;
        }
        if (guard_if_distributor<std::mutex>(slot) || guard_if_distributor<spdlog::details::null_mutex>(slot)) {
            return;
        }
        // Indexing creates a null wrapper the first time a sink is met. A file sink listed in two
        // loggers is wrapped and counted at the first, and the second receives the same wrapper.
        auto& wrapper = wrappers_[slot.get()];
        if (!wrapper) {
            wrapper = make_redacting_sink(slot);
            ++installed_;
        }
        slot = wrapper;
    }

    std::size_t installed_ = 0;
    std::map<const spdlog::sinks::sink*, std::shared_ptr<FilteringSink>> wrappers_;
    std::set<const void*> walked_;
};

// spdlog::get answers null for a name that is not registered, and a null pointer may also be
// passed directly; the caller skips both.
std::shared_ptr<spdlog::logger> resolve(const LoggerRef& ref)
{
    if (const auto* logger = std::get_if<std::shared_ptr<spdlog::logger>>(&ref)) {
        return *logger;
    }
    return spdlog::get(std::get<std::string>(ref));
}

} // namespace

std::size_t install_pii_guard(std::vector<spdlog::sink_ptr>& sinks)
{
    GuardInstaller installer;
    installer.guard_list(sinks);
    return installer.installed();
}

// One installer serves the root and the loggers, so wrappers made under the root are reused, and a
// logger that has the root itself as a sink does not walk it again.
std::size_t install_pii_guard(spdlog::sinks::dist_sink_mt& root, const std::vector<LoggerRef>& loggers)
{
    GuardInstaller installer;
    installer.guard_distributor(root);
    for (const auto& ref : loggers) {
        if (const auto logger = resolve(ref)) {
            installer.guard_list(logger->sinks());
        }
    }
    return installer.installed();
}

std::size_t install_pii_guard(const std::vector<LoggerRef>& loggers)
{
    return install_pii_guard(*core::shared_log_sink(), loggers);
}

// The filter is appended, so it compares texts already rewritten by the filters in place. On a
// plain sink the new wrapper carries no redaction; a later install_pii_guard puts redaction and
// shape ahead of the collapse.
bool install_repeat_collapse(spdlog::sink_ptr& handler, RepeatCollapseOptions options)
{
    auto filtering = std::dynamic_pointer_cast<FilteringSink>(handler);
    if (filtering && filtering->has_filter<RepeatCollapseFilter>()) {
        return false;
    }
    if (!filtering) {
        filtering = std::make_shared<FilteringSink>(handler);
        handler = filtering;
    }
    filtering->append_filter(std::make_shared<RepeatCollapseFilter>(std::move(options)));
    return true;
}

// ---- Purge -----------------------------------------------------------------------------------------------------

namespace {

struct LogLocation {
    std::string folder;    // "." when the path has no folder part
    std::string file_name; // the last component
    char separator = '/';  // the separator that precedes the file name
};

// Splits the path as UTF-8 text at the last "/" or "\" on every platform: "logs/app.log" gives
// folder "logs", name "app.log" and separator '/'.
LogLocation locate(const std::filesystem::path& log_file)
{
    const std::string text = core::utf8_of_path(log_file);
    const auto cut = text.find_last_of("/\\");
    if (cut == std::string::npos) {
        return {".", text, '/'};
    }
    // A path like "/x.log" keeps its root as the folder.
    const std::string folder = cut == 0 ? text.substr(0, 1) : text.substr(0, cut);
    return {folder, text.substr(cut + 1), text[cut]};
}

// The size test makes the index valid, and the dot keeps neighbours out: for "app.log",
// "app.log.1" matches while "app.logs" and "app.log-old" do not.
bool names_log_or_rotation(const std::string& name, const std::string& base)
{
    return name == base || (name.size() > base.size() && name.starts_with(base) && name[base.size()] == '.');
}

} // namespace

std::filesystem::path purge_marker_path(const std::filesystem::path& log_file)
{
    const LogLocation location = locate(log_file);
    const std::string marker_name = std::string(PURGE_MARKER_PREFIX) + "." + location.file_name + ".txt";
    // A root folder is itself the separator; adding another would turn "/" into "//" before the
    // marker name.
    if (location.folder.size() == 1 && (location.folder[0] == '/' || location.folder[0] == '\\')) {
        return core::path_from_utf8(location.folder + marker_name);
    }
    return core::path_from_utf8(location.folder + location.separator + marker_name);
}

bool remove_log_file(const std::filesystem::path& path)
{
    // The entry itself: a link goes, never what it leads to; a folder stays.
    const core::EntryKind kind = core::entry_kind(path);
    // The folder test is needed because std::filesystem::remove also deletes an empty directory.
    if (kind == core::EntryKind::missing || kind == core::EntryKind::folder || kind == core::EntryKind::unreadable) {
        return false;
    }
    std::error_code error;
    // remove answers false without an error when the entry has vanished meanwhile, so true means
    // that this call deleted something.
    return std::filesystem::remove(path, error) && !error;
}

PurgeResult purge_legacy_logs(const std::filesystem::path& log_file, const RemoveFile& remove_file)
{
    const LogLocation location = locate(log_file);
    const std::filesystem::path marker = purge_marker_path(log_file);

    // Anything found at the marker's path other than `missing` counts as a finished purge,
    // whatever its content.
    if (core::entry_kind(marker) != core::EntryKind::missing) {
        return {0, true};
    }
    // Removed through the path listed, not one made back from its name: the name as text may not be the entry's.
    const auto entries = core::folder_entries(core::path_from_utf8(location.folder));
    if (!entries) {
        return {0, false};
    }

    PurgeResult result;
    int failed = 0;
    for (const auto& entry : *entries) {
        if (!names_log_or_rotation(entry.name, location.file_name)) {
            continue;
        }
        if (remove_file(entry.path)) {
            ++result.deleted;
        } else {
            ++failed;
        }
    }
    // One failure does not stop the loop. With three matches and one held open, deleted is 2 and
    // done is false, and the next call tries the remaining file again. No match at all counts as
    // done and still writes the marker.
    result.done = failed == 0;
    if (result.done) {
        // Only the marker's existence is ever read; a marker that cannot be written means another purge next start.
        static_cast<void>(core::write_text_file(core::file_below(marker, 0),
                              fmt::format("purge RGPD T06 effectuee ; {} fichier(s) supprime(s)\n", result.deleted)));
    }
    return result;
}

} // namespace velmora::infra
