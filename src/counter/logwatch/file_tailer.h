#pragma once

// Following RarAzuvuv's logs as they grow. `FileTailer` hands out the complete lines added to a text file since
// its previous read: the bytes after the last line feed wait until their line is complete, the file is never held
// open between two reads, and a file that became shorter than the read position is read again from its start.
// A line that grows past a bound without its line feed (a log written without line feeds) is dropped whole, with
// one warning, and a large addition is read one batch of bytes at a time, so the tailer's memory does not grow
// with the file. Only a regular file is read: a pipe or a device in the log's place is never opened to wait.
//
// Both log watchers read their log from two threads: their own polling thread and the folder watcher's callback.
// `SharedTailer` holds the tailer they share and lets only one of them read and handle a batch at a time, so
// every line is handled once and in file order, also while the callback replaces the tailer of a re-created file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/threads.h"
#include "platform/folder_watcher.h"

namespace velmora::counter {

inline constexpr const char* DEFAULT_LOG_ENCODING = "utf-8";
// The longest line a tailer waits for: the logs' lines are a few kilobytes at most.
inline constexpr std::size_t MAX_LOG_LINE_BYTES = 1024U * 1024U;
// The most bytes of an addition one read hands out as lines; the rest waits for the next read.
inline constexpr std::size_t MAX_LOG_BATCH_BYTES = 1024U * 1024U;

// `bytes` decoded with `encoding`, each byte sequence that cannot be decoded becoming U+FFFD; an encoding this
// build does not know decodes as UTF-8. The result is UTF-8.
std::string decode_log_bytes(std::string_view bytes, const std::string& encoding);

// The lines of a UTF-8 text, without their line boundaries: line feed, carriage return and line feed (one
// boundary), carriage return, vertical tab, form feed, 0x1C, 0x1D, 0x1E, U+0085, U+2028 and U+2029. An empty line
// between two boundaries is an empty text; no line follows a final boundary.
std::vector<std::string> split_log_lines(std::string_view text);

class FileTailer {
public:
    // With `seek_end`, what the file already holds is skipped; a file that does not exist yet is read from its
    // first byte once it is created. The bytes after the last line feed are kept up to `max_partial_bytes`; past
    // that the line is dropped up to its line feed and a warning is logged once for it. One read takes at most
    // `max_batch_bytes` bytes of the file (at least one).
    explicit FileTailer(std::filesystem::path path, std::string encoding = DEFAULT_LOG_ENCODING,
                        bool seek_end = true, std::size_t max_partial_bytes = MAX_LOG_LINE_BYTES,
                        std::size_t max_batch_bytes = MAX_LOG_BATCH_BYTES);

    // The complete lines within the next batch of bytes added since the previous call, in file order, UTF-8
    // without their line breaks. An empty list when nothing is new or the file cannot be read; a failed read leaves
    // the tailer unchanged. Never throws for a file-system problem.
    std::vector<std::string> read_new_lines();
    // Whether the last read stopped at its batch's bound with more of the file behind it.
    bool has_more() const { return more_; }

    const std::filesystem::path& path() const { return path_; }
    const std::string& encoding() const { return encoding_; }
    // The byte position at which the next read starts.
    std::uintmax_t offset() const { return offset_; }
    // The bytes read after the last line feed, not yet handed out (none while a line too long is dropped).
    const std::string& partial() const { return partial_; }

private:
    static constexpr std::size_t READ_BLOCK_BYTES = 64U * 1024U;

    std::filesystem::path path_;
    std::string encoding_;
    std::size_t max_partial_bytes_;
    std::size_t max_batch_bytes_;
    std::string partial_;
    std::uintmax_t offset_ = 0;
    // Inside a line that passed the bound: its bytes are dropped up to its line feed.
    bool skipping_long_line_ = false;
    bool more_ = false;
};

// Whether a folder event's path names the followed file: both absolute and lower-cased (the logs' paths compare
// without regard to case, as on the counter's system).
bool is_same_log_path(const std::filesystem::path& event_path, const std::filesystem::path& followed_path);

// The tailer of one log, shared by a polling thread and a folder-watcher callback. Reading a batch and handling
// its lines happen under one guard; a handler that throws ends the batch (its remaining lines are lost) and the
// exception reaches the caller.
class SharedTailer {
public:
    using LineHandler = std::function<void(const std::string& line)>;

    // The first tailer skips what the file already holds.
    explicit SharedTailer(std::filesystem::path path, std::string encoding = DEFAULT_LOG_ENCODING);
    SharedTailer(const SharedTailer&) = delete;
    SharedTailer& operator=(const SharedTailer&) = delete;

    // Reads the new lines and hands each to `handle`, in order, one batch of the file at a time until the end
    // the file had at the last batch's read.
    void read_and_handle(const LineHandler& handle);

    // The log was created anew: a new tailer reads it from its first byte (a pending tail of the old file is
    // dropped), then the new lines are handled as by read_and_handle.
    void restart_and_handle(const LineHandler& handle);

    const std::filesystem::path& path() const { return path_; }

private:
    void handle_batches(const LineHandler& handle);

    const std::filesystem::path path_;
    const std::string encoding_;
    std::mutex reading_;
    std::unique_ptr<FileTailer> tailer_;
};

// A folder-watcher event for a followed log: the new lines are read and handled when the event names the followed
// file; a creation (the log was re-created) reads the new file from its first byte.
void handle_followed_log_event(SharedTailer& tailer, const std::filesystem::path& followed,
                               const platform::FolderEvent& event, bool created,
                               const SharedTailer::LineHandler& handle);

// The life of a log watcher's polling thread: started once on a detached thread (never joined, so it does not
// hold the process open), ended by setting its stop event, and waited for by tests and at shutdown.
class DetachedPoller {
public:
    DetachedPoller() = default;
    DetachedPoller(const DetachedPoller&) = delete;
    DetachedPoller& operator=(const DetachedPoller&) = delete;

    // Runs `body` once on a detached thread named `name`; later calls do nothing. `body` must own, by shared
    // ownership, the object that holds this poller.
    void start(const char* name, std::function<void()> body);
    void stop() { stop_.set(); }
    bool stop_requested() const { return stop_.is_set(); }
    // Waits `seconds`, or less when stop() is called meanwhile.
    void pause(double seconds) const { stop_.wait(seconds); }
    // True once the thread has ended, or when it never started; false while it still runs after the time-out.
    bool wait_stopped(double timeout_seconds) const;

private:
    core::Event stop_;
    core::Event started_;
    core::Event finished_;
};

} // namespace velmora::counter
