#include "main/hds/hds_queue.h"

#include <fstream>
#include <system_error>
#include <utility>

#include "core/ascii.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/values.h"
#include "platform/folders.h"
#include "main/hds/hds_log.h"

namespace velmora::counter {

namespace {

namespace fs = std::filesystem;

// Writes one protected line at the end of the file; throws on failure.
void append_line(const fs::path& file, const std::string& line)
{
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) {
        throw std::runtime_error("ouverture impossible");
    }
    const std::string text = line + "\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
        throw std::runtime_error("écriture impossible");
    }
}

} // namespace

std::string queue_line_text(const QueuedRecord& record)
{
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["url"] = record.url;
    line["payload"] = record.payload;
    line["motif"] = first_chars(record.motif, HDS_MOTIF_MAX_CHARS);
    line["ts"] = record.ts;
    return core::dump_json(line, {.ensure_ascii = false});
}

std::optional<QueuedRecord> parse_queue_line(std::string_view line)
{
    const auto parsed = core::parse_ordered_json(line);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    const auto url = parsed.find("url");
    const auto payload = parsed.find("payload");
    if (url == parsed.end() || !url->is_string() || payload == parsed.end()) {
        return std::nullopt;
    }
    QueuedRecord record{.url = url->get<std::string>(), .payload = *payload};
    if (const auto motif = parsed.find("motif"); motif != parsed.end() && motif->is_string()) {
        record.motif = motif->get<std::string>();
    }
    if (const auto ts = parsed.find("ts"); ts != parsed.end()) {
        record.ts = core::to_float_or(*ts, 0.0);
    }
    return record;
}

std::string first_chars(std::string_view text, std::size_t max_chars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0U) != 0x80U) {
            if (chars == max_chars) {
                return std::string(text.substr(0, i));
            }
            ++chars;
        }
    }
    return std::string(text);
}

std::vector<std::string> newest_lines(std::string_view text, std::size_t max)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (const std::string_view kept = core::ascii_trim(line); !kept.empty()) {
            lines.push_back(std::string(kept));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (lines.size() > max) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(max));
    }
    return lines;
}

bool queue_entry_expired(double ts, double now)
{
    return ts < now - HDS_QUEUE_TTL_DAYS * core::SECONDS_PER_DAY;
}

fs::path default_hds_queue_file()
{
    return platform::data_dir() / HDS_QUEUE_FILE_NAME;
}

HdsQueue::HdsQueue(fs::path file, std::shared_ptr<const infra::SecretStore> secrets,
                   std::shared_ptr<const core::Clock> clock)
    : file_(std::move(file))
    , secrets_(std::move(secrets))
    , clock_(std::move(clock))
{
}

void HdsQueue::enqueue(const std::string& url, const nlohmann::ordered_json& payload, std::string_view motif,
                       std::optional<double> ts) const
{
    try {
        const std::string clear = queue_line_text(
            {.url = url, .payload = payload, .motif = std::string(motif), .ts = ts.value_or(clock_->wall())});
        const nlohmann::json stored = secrets_ ? secrets_->protect(nlohmann::json(clear)) : nlohmann::json(clear);
        if (!infra::is_protected(stored)) {
            // Never written in clear: the line holds the patient's identity.
            throw std::runtime_error("protection indisponible");
        }
        const std::lock_guard lock(mutex_);
        append_line(file_, stored.get<std::string>());
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] file de reprise inaccessible : {}", error.what());
    }
}

std::optional<std::vector<std::string>> HdsQueue::take_lines() const
{
    std::vector<std::string> lines;
    try {
        const std::lock_guard lock(mutex_);
        std::error_code missing;
        if (!fs::exists(file_, missing)) {
            return std::nullopt;
        }
        const auto bytes = core::read_file_bytes(file_);
        if (!bytes) {
            throw std::runtime_error("lecture impossible");
        }
        lines = newest_lines(*bytes, HDS_QUEUE_MAX);
        fs::remove(file_);
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] file de reprise illisible : {}", error.what());
        return std::nullopt;
    }
    for (auto& line : lines) {
        const nlohmann::json clear = secrets_ ? secrets_->unprotect(nlohmann::json(line)) : nlohmann::json(line);
        line = clear.is_string() ? clear.get<std::string>() : std::string();
    }
    return lines;
}

bool HdsQueue::exists() const
{
    std::error_code error;
    const std::lock_guard lock(mutex_);
    return fs::exists(file_, error);
}

ReplaySummary replay_queue(const HdsQueue& queue, const ReplayPoster& post)
{
    ReplaySummary summary;
    const auto lines = queue.take_lines();
    if (!lines) {
        return summary;
    }
    const double now = queue.now();
    for (const auto& line : *lines) {
        if (line.empty()) {
            // Blank lines were left out when reading: an empty one is a line that could not be unprotected.
            ++summary.unreadable;
            continue;
        }
        const auto record = parse_queue_line(line);
        if (!record) {
            continue;
        }
        if (queue_entry_expired(record->ts, now)) {
            ++summary.expired;
            continue;
        }
        switch (post(record->url, record->payload)) {
        case HdsPostOutcome::Accepted:
            ++summary.replayed;
            break;
        case HdsPostOutcome::Refused:
            ++summary.dropped;
            break;
        case HdsPostOutcome::Failed:
            ++summary.failed;
            queue.enqueue(record->url, record->payload, HDS_MOTIF_REPLAY_FAILED, record->ts);
            break;
        }
    }
    if (summary.unreadable > 0) {
        hds_log()->warn("[HDS] reprise : {} entrée(s) illisible(s) sur ce poste (clé machine perdue ou réinitialisée) "
                    "— abandonnée(s)",
                    summary.unreadable);
    }
    if (summary.replayed > 0 || summary.failed > 0 || summary.expired > 0 || summary.dropped > 0) {
        hds_log()->warn("[HDS] reprise : {} rejoué(s), {} échec(s), {} périmé(s)", summary.replayed,
                    summary.failed + summary.dropped, summary.expired);
    }
    return summary;
}

} // namespace velmora::counter
