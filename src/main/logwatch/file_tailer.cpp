#include "main/logwatch/file_tailer.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include <QString>
#include <QStringDecoder>

namespace velmora::counter {
namespace {

bool is_line_boundary(char16_t c)
{
    switch (c) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\x1c':
    case u'\x1d':
    case u'\x1e':
    case u'\x85':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

// The bytes from `offset` to the end of the file, or nothing when the file cannot be opened or read.
std::optional<std::string> read_from(const std::filesystem::path& path, std::uintmax_t offset)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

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
        if (!is_line_boundary(c)) {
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

FileTailer::FileTailer(std::filesystem::path path, std::string encoding, bool seek_end)
    : path_(std::move(path))
    , encoding_(std::move(encoding))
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
    std::error_code error;
    if (!std::filesystem::exists(path_, error) || error) {
        return {};
    }
    const auto size = std::filesystem::file_size(path_, error);
    if (error) {
        return {};
    }
    if (size < offset_) {
        offset_ = 0;
        partial_.clear();
    }
    auto chunk = read_from(path_, offset_);
    if (!chunk || chunk->empty()) {
        return {};
    }
    offset_ += chunk->size();
    std::string buffer = std::move(partial_);
    partial_.clear();
    buffer += *chunk;

    const auto last_line_feed = buffer.rfind('\n');
    if (last_line_feed == std::string::npos) {
        partial_ = std::move(buffer);
        return {};
    }
    partial_ = buffer.substr(last_line_feed + 1);
    buffer.resize(last_line_feed + 1);
    return split_log_lines(decode_log_bytes(buffer, encoding_));
}

bool is_same_log_path(const std::filesystem::path& event_path, const std::filesystem::path& followed_path)
{
    const auto lowered = [](const std::filesystem::path& path) {
        return QString::fromStdString(comparable_path(path).string()).toLower();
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
    for (const auto& line : tailer_->read_new_lines()) {
        handle(line);
    }
}

void SharedTailer::restart_and_handle(const LineHandler& handle)
{
    const std::lock_guard lock(reading_);
    tailer_ = std::make_unique<FileTailer>(path_, encoding_, false);
    for (const auto& line : tailer_->read_new_lines()) {
        handle(line);
    }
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
