#include "counter/logwatch/file_tailer.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <QString>
#include <QStringDecoder>

#include "core/log.h"
#include "core/regular_file.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "counter/process/app_log.h"

namespace velmora::counter {
namespace {

std::filesystem::path comparable_path(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        absolute = path;
    }
    return absolute.lexically_normal();
}

} // namespace

std::string decode_log_bytes(std::string_view bytes, const std::string& encoding)
{
    // A byte-order mark is kept as a character, as the log's own encoding gives it.
    constexpr auto flags = QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(encoding.c_str(), flags);
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringConverter::Utf8, flags);
    }
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return text.toStdString();
}

std::vector<std::string> split_log_lines(std::string_view text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<std::string> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < decoded.size()) {
        const char16_t c = decoded.at(i).unicode();
        if (!core::is_line_break(c)) {
            ++i;
            continue;
        }
        lines.push_back(decoded.sliced(start, i - start).toStdString());
        const bool crlf = c == u'\r' && i + 1 < decoded.size() && decoded.at(i + 1) == u'\n';
        i += crlf ? 2 : 1;
        start = i;
    }
    if (start < decoded.size()) {
        lines.push_back(decoded.sliced(start).toStdString());
    }
    return lines;
}

FileTailer::FileTailer(std::filesystem::path path, std::string encoding, bool seek_end,
                       std::size_t max_partial_bytes, std::size_t max_batch_bytes)
    : path_(std::move(path))
    , encoding_(std::move(encoding))
    , max_partial_bytes_(max_partial_bytes)
    , max_batch_bytes_(std::max<std::size_t>(max_batch_bytes, 1))
{
    std::error_code error;
    if (seek_end && std::filesystem::exists(path_, error)) {
        const auto size = std::filesystem::file_size(path_, error);
        if (!error) {
            offset_ = size;
        }
    }
}

std::vector<std::string> FileTailer::read_new_lines()
{
    more_ = false;
    // One look at the file, which is all a poll costs while the log does not grow: missing or not a regular file,
    // nothing to read; the same size as at the last read, nothing new.
    std::error_code error;
    if (std::filesystem::file_size(path_, error) == offset_ || error) {
        return {};
    }
    const auto file = core::RegularFileReader::open(path_);
    const auto size = file ? file->size() : std::nullopt;
    if (!size || *size == offset_) {
        return {};
    }
    // Worked on copies, so that a failed read leaves the tailer as it was.
    std::uintmax_t offset = offset_;
    std::string partial = partial_;
    bool skipping = skipping_long_line_;
    if (*size < offset) {
        offset = 0;
        partial.clear();
        skipping = false;
    }
    // One batch at most: a large addition is handed out over several calls, never held whole.
    const std::uintmax_t end = std::min<std::uintmax_t>(*size, offset + max_batch_bytes_);
    // The complete lines, read a block at a time so that a line that never ends is not held whole either.
    std::string complete;
    while (offset < end) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uintmax_t>(READ_BLOCK_BYTES, end - offset));
        const auto block = file->read(offset, wanted);
        if (!block) {
            return {};
        }
        if (block->empty()) {
            break;
        }
        offset += block->size();
        std::string_view bytes(*block);
        const auto last_line_feed = bytes.rfind('\n');
        if (last_line_feed != std::string_view::npos) {
            // A line cut when it passed the bound is dropped up to its end.
            const std::size_t first_line_feed = bytes.find('\n');
            if (skipping) {
                bytes.remove_prefix(first_line_feed + 1);
                skipping = false;
                complete.append(bytes.substr(0, last_line_feed - first_line_feed));
                bytes.remove_prefix(last_line_feed - first_line_feed);
            } else {
                complete += partial;
                complete.append(bytes.substr(0, last_line_feed + 1));
                bytes.remove_prefix(last_line_feed + 1);
            }
            partial.clear();
        }
        if (skipping) {
            continue;
        }
        partial.append(bytes);
        if (partial.size() > max_partial_bytes_) {
            core::logger(APP_LOGGER_NAME)
                ->warn("[LOGWATCH] Line longer than {} bytes dropped: {}", max_partial_bytes_,
                       core::utf8_of_path(path_));
            partial.clear();
            skipping = true;
        }
    }
    more_ = offset == end && end < *size;
    offset_ = offset;
    partial_ = std::move(partial);
    skipping_long_line_ = skipping;
    if (complete.empty()) {
        return {};
    }
    return split_log_lines(decode_log_bytes(complete, encoding_));
}

bool is_same_log_path(const std::filesystem::path& event_path, const std::filesystem::path& followed_path)
{
    const auto lowered = [](const std::filesystem::path& path) {
        return QString::fromStdString(core::utf8_of_path(comparable_path(path))).toLower();
    };
    return lowered(event_path) == lowered(followed_path);
}

SharedTailer::SharedTailer(std::filesystem::path path, std::string encoding)
    : path_(std::move(path))
    , encoding_(std::move(encoding))
    , tailer_(std::make_unique<FileTailer>(path_, encoding_, true))
{
}

void SharedTailer::read_and_handle(const LineHandler& handle)
{
    const std::lock_guard lock(reading_);
    handle_batches(handle);
}

void SharedTailer::restart_and_handle(const LineHandler& handle)
{
    const std::lock_guard lock(reading_);
    tailer_ = std::make_unique<FileTailer>(path_, encoding_, false);
    handle_batches(handle);
}

void SharedTailer::handle_batches(const LineHandler& handle)
{
    do {
        for (const auto& line : tailer_->read_new_lines()) {
            handle(line);
        }
    } while (tailer_->has_more());
}

void handle_followed_log_event(SharedTailer& tailer, const std::filesystem::path& followed,
                               const platform::FolderEvent& event, bool created,
                               const SharedTailer::LineHandler& handle)
{
    if (!is_same_log_path(event.src_path, followed)) {
        return;
    }
    if (created) {
        tailer.restart_and_handle(handle);
    } else {
        tailer.read_and_handle(handle);
    }
}

void DetachedPoller::start(const char* name, std::function<void()> body)
{
    if (started_.is_set()) {
        return;
    }
    started_.set();
    core::run_detached(name, [this, body = std::move(body)] {
        // `body` keeps this poller alive until the lambda itself is destroyed.
        struct MarkFinished {
            core::Event& finished;
            ~MarkFinished() { finished.set(); }
        } const mark{finished_};
        body();
    });
}

bool DetachedPoller::wait_stopped(double timeout_seconds) const
{
    return !started_.is_set() || finished_.wait(timeout_seconds);
}

} // namespace velmora::counter
