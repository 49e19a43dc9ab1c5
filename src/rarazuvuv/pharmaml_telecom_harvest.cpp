#include "rarazuvuv/pharmaml_telecom_harvest.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include <QCryptographicHash>

#include "core/system_failure.h"
#include "core/utf8_path.h"

namespace velmora::rarazuvuv {
namespace pml_harvest_impl {

// The records of one kind, by key, in the order of each key's first insertion.
struct LatestByKey {
    std::map<PharmaMLKey, std::size_t> index{};
    std::vector<const PharmaMLRecord*> latest{};

    void offer(const PharmaMLRecord& record)
    {
        const auto [it, inserted] = index.try_emplace(record.key, latest.size());
        if (inserted) {
            latest.push_back(&record);
        } else if (record.stamp >= latest[it->second]->stamp) {
            latest[it->second] = &record;
        }
    }

    const PharmaMLRecord* find(const PharmaMLKey& key) const
    {
        const auto it = index.find(key);
        return it == index.end() ? nullptr : latest[it->second];
    }
};

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace pml_harvest_impl

RowVersion PharmaMLExchangeRow::version() const
{
    return {.returned_at = returned_at, .status = status, .return_code = return_code, .replacement_ean = replacement_ean};
}

nlohmann::ordered_json PharmaMLExchangeRow::to_json() const
{
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["requested_at"] = requested_at;
    row["returned_at"] = returned_at;
    row["ean"] = ean;
    row["operator_code"] = operator_code;
    row["depot"] = depot;
    row["status"] = status;
    row["return_code"] = return_code;
    row["replacement_ean"] = replacement_ean;
    row["quantity"] = quantity ? nlohmann::ordered_json(*quantity) : nlohmann::ordered_json(nullptr);
    row["exchange_key"] = exchange_key;
    return row;
}

std::string exchange_key(const PharmaMLKey& key, std::int64_t stamp)
{
    using pml_harvest_impl::quoted;
    const std::string text = "(" + quoted(key.operator_code) + ", " + quoted(key.depot) + ", "
        + quoted(key.reference) + ", " + quoted(key.line_number) + ", " + quoted(key.ean) + ", "
        + std::to_string(stamp) + ")";
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

std::vector<PharmaMLExchangeRow> correlate(const std::vector<PharmaMLRecord>& records)
{
    pml_harvest_impl::LatestByKey requests;
    pml_harvest_impl::LatestByKey replies;
    for (const auto& record : records) {
        (record.is_request ? requests : replies).offer(record);
    }

    std::vector<PharmaMLExchangeRow> rows;
    rows.reserve(requests.latest.size());
    for (const PharmaMLRecord* request : requests.latest) {
        PharmaMLExchangeRow row{.requested_at = request->stamp,
                                .returned_at = request->stamp,
                                .ean = request->key.ean,
                                .operator_code = request->key.operator_code,
                                .depot = request->key.depot,
                                .status = "inconclusive",
                                .return_code = {},
                                .replacement_ean = {},
                                .quantity = request->fields.quantity,
                                .exchange_key = exchange_key(request->key, request->stamp)};
        if (const PharmaMLRecord* reply = replies.find(request->key); reply && reply->stamp >= request->stamp) {
            row.status = reply->fields.status;
            row.return_code = reply->fields.return_code;
            row.replacement_ean = reply->fields.replacement_ean;
            row.returned_at = reply->stamp;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

CounterCollector::CounterCollector(LogReader read_log)
    : _read_log(read_log ? std::move(read_log)
                         : LogReader([](const std::filesystem::path& path) { return detail::_read_log(path); }))
{
}

void CounterCollector::collect(const std::filesystem::path& telecom, const PostRows& post, std::int64_t now,
                               const std::stop_token& stop)
{
    namespace fs = std::filesystem;
    const std::int64_t start = now - WEEK;
    const std::int64_t end = now + WINDOW_AHEAD_SECONDS;

    std::vector<LogSnapshot> files;
    std::error_code listing;
    fs::directory_iterator listed(telecom, listing);
    for (const fs::directory_iterator listing_end; !listing && listed != listing_end; listed.increment(listing)) {
        const fs::directory_entry& entry = *listed;
        if (!is_telecom_log_name(core::utf8_of_path(entry.path().filename()))) {
            continue;
        }
        const std::string path = core::utf8_of_path(entry.path());
        const auto previous_it =
            std::find_if(_files.begin(), _files.end(), [&](const LogSnapshot& s) { return s.path == path; });
        const LogSnapshot* previous = previous_it == _files.end() ? nullptr : &*previous_it;
        const auto keep_previous = [&] {
            if (previous != nullptr) {
                files.push_back(*previous);
            }
        };

        std::error_code error;
        const fs::file_status status = fs::status(entry.path(), error);
        if (error) {
            keep_previous();
            continue;
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        const auto signature = platform::file_signature(entry.path());
        if (!signature) {
            keep_previous();
            continue;
        }
        if (signature->modified_ns < start * 1'000'000'000) {
            continue;
        }
        if (previous != nullptr && previous->signature == *signature) {
            keep_previous();
            continue;
        }
        try {
            files.push_back({path, *signature, detail::_records(_read_log(entry.path()), start, NO_STAMP_LIMIT)});
        } catch (const fs::filesystem_error&) {
            keep_previous();
        }
    }
    if (listing) {
        throw core::system_failure(listing, "impossible de lister", telecom);
    }
    _files = std::move(files);

    std::erase_if(_sent, [start](const auto& sent) { return sent.second.returned_at < start; });

    std::vector<PharmaMLRecord> in_window;
    for (const auto& file : _files) {
        std::copy_if(file.records.begin(), file.records.end(), std::back_inserter(in_window),
                     [&](const PharmaMLRecord& r) { return start <= r.stamp && r.stamp < end; });
    }

    std::vector<PharmaMLExchangeRow> queue;
    for (auto& row : correlate(in_window)) {
        const auto sent = _sent.find(row.exchange_key);
        const bool changed = sent == _sent.end() || sent->second != row.version();
        if (changed && (sent == _sent.end() || row.status != "inconclusive")) {
            queue.push_back(std::move(row));
        }
    }

    for (std::size_t first = 0; first < queue.size(); first += BATCH_SIZE) {
        if (stop.stop_requested()) {
            return;
        }
        const auto last = std::min(queue.size(), first + BATCH_SIZE);
        const std::vector<PharmaMLExchangeRow> batch(queue.begin() + static_cast<std::ptrdiff_t>(first),
                                                     queue.begin() + static_cast<std::ptrdiff_t>(last));
        if (!post(batch)) {
            return;
        }
        for (const auto& row : batch) {
            _sent[row.exchange_key] = row.version();
        }
    }
}

} // namespace velmora::rarazuvuv
