#pragma once

// The PharmaML exchanges of this counter: each request line paired with the reply line that answers it
// (`correlate`), and the memory of one counter number (`CounterCollector`): which log files were read and what
// they held, and which rows the main server has acknowledged, so that a pass sends only new or changed rows, in
// batches of at most 500.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <nlohmann/json.hpp>

#include "platform/file_signature.h"
#include "rarazuvuv/pharmaml_telecom_reader.h"

namespace velmora::rarazuvuv {

// Depth of the harvest window, in seconds (7 days).
inline constexpr std::int64_t WEEK = 604'800;
// How far the window reaches past now, in seconds: records stamped later wait for a later pass.
inline constexpr std::int64_t WINDOW_AHEAD_SECONDS = 300;
// Most rows in one upload.
inline constexpr std::size_t BATCH_SIZE = 500;
// An upper bound for log stamps that no log date reaches.
inline constexpr std::int64_t NO_STAMP_LIMIT = 4'294'967'296;

// What the main server is told of a row: a row whose version changed since it was acknowledged is sent again.
struct RowVersion {
    std::int64_t returned_at = 0;
    std::string status{};
    std::string return_code{};
    std::string replacement_ean{};

    bool operator==(const RowVersion&) const = default;
};

// One request line with its answer. The upload writes the members in this order.
struct PharmaMLExchangeRow {
    std::int64_t requested_at = 0;
    std::int64_t returned_at = 0; // the paired reply's stamp; requested_at when none is paired
    std::string ean{};
    std::string operator_code{}; // the wholesaler's PharmaML code
    std::string depot{};
    std::string status{};        // "inconclusive" when no reply is paired
    std::string return_code{};
    std::string replacement_ean{};
    std::optional<std::int64_t> quantity{};
    std::string exchange_key{};

    RowVersion version() const;
    nlohmann::ordered_json to_json() const;
    bool operator==(const PharmaMLExchangeRow&) const = default;
};

// SHA-256, in lower-case hexadecimal, of the text "('<operator>', '<depot>', '<reference>', '<line>', '<ean>',
// <stamp>)". Only the request's stamp enters it: a later reply never changes it.
std::string exchange_key(const PharmaMLKey& key, std::int64_t stamp);

// One row per distinct key among the request records, in the order their keys first appear. Among records of one
// kind and key the latest stamp wins, and on equal stamps the one read last. A reply pairs when its stamp is not
// older than the request's; replies without a request give nothing.
std::vector<PharmaMLExchangeRow> correlate(const std::vector<PharmaMLRecord>& records);

// Sends one batch; true when the main server accepted it. May throw.
using PostRows = std::function<bool(const std::vector<PharmaMLExchangeRow>& rows)>;
// Reads one log as text; throws std::filesystem::filesystem_error when it cannot.
using LogReader = std::function<QString(const std::filesystem::path& path)>;

class CounterCollector {
public:
    // `read_log` empty: detail::_read_log.
    explicit CounterCollector(LogReader read_log = {});

    // One pass over the folder: reads the logs that changed since the last pass (names of telecom logs, regular
    // files modified within the window [now - WEEK, now + 300)), pairs the records of the window and posts the
    // rows that are new or whose answer arrived or changed, in batches; a refused batch ends the pass and it and
    // the later ones are tried again at the next pass. A log that cannot be examined or read keeps its previous
    // snapshot. Failures to list the folder (std::filesystem::filesystem_error) and of `post` propagate. A stop
    // asked during the pass starts no further batch: the rows not acknowledged go again at the next pass.
    void collect(const std::filesystem::path& telecom, const PostRows& post, std::int64_t now,
                 const std::stop_token& stop = {});

private:
    struct LogSnapshot {
        std::string path{};
        platform::FileSignature signature{};
        std::vector<PharmaMLRecord> records{};
    };

    LogReader _read_log;
    // The logs kept at the last pass, in listing order.
    std::vector<LogSnapshot> _files;
    // By exchange key, the version of each row the main server acknowledged.
    std::map<std::string, RowVersion> _sent;
};

} // namespace velmora::rarazuvuv
