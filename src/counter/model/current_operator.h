#pragma once

// The operator logged in at this workstation, as RarAzuvuv's integration log tells it.
//
// RarAzuvuv writes a JSON "setOperator" command into `integration.log` each time an operator logs in or out.
// The program seeds the operator once at start from the last such line of the log (`init_operator_from_log`),
// then the integration-log watcher applies each new line (`parse_operator_from_line` then `apply`). The system
// knows the operator only by RarAzuvuv's code and user id, never by name, and keeps nothing on disk.
//
// One `CurrentOperatorHolder` is owned by the program and handed by reference; readers get copies, and both
// values are always written together, so a reader never sees the code of one event with the user id of another.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <variant>

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "core/lines_from_end.h"

namespace velmora::counter {

struct CurrentOperator {
    // The operator's code exactly as the log gives it (text or number); nothing when nobody is logged in.
    std::optional<nlohmann::json> code{};
    // RarAzuvuv's user id exactly as the log gives it.
    std::optional<nlohmann::json> wpl_id{};

    bool operator==(const CurrentOperator&) const = default;
};

// An operator line that logs the operator out.
struct OperatorLogout {
    bool operator==(const OperatorLogout&) const = default;
};

// An operator line that logs an operator in; each value is nothing when its key is absent or null.
struct OperatorLogin {
    std::optional<nlohmann::json> code{};
    std::optional<nlohmann::json> wpl_id{};

    bool operator==(const OperatorLogin&) const = default;
};

using OperatorEvent = std::variant<OperatorLogout, OperatorLogin>;

// The pair "command": "setOperator" of RarAzuvuv's operator command (case-sensitive, blanks allowed around the
// colon), compiled once. Only a line holding it can carry an operator event.
const QRegularExpression& set_operator_re();

// The operator event of one log line, or nothing for a line that is not a usable operator line. The JSON object
// starts at the first "{" of the line and runs to its end (white space may follow); whatever comes before is
// ignored. The command is the value of "request" when that is not null, false, zero or empty, else the object
// itself. Never throws.
std::optional<OperatorEvent> parse_operator_from_line(std::string_view line);

// The most of the log's end the start-up search reads: days of an ordinary log, read in well under a second. A log
// whose last operator line is older (or that is one line without line ends) gives no operator at start; the
// integration-log watcher sets it at the next login.
inline constexpr std::uintmax_t OPERATOR_SEARCH_MAX_BYTES = 16U * 1024U * 1024U;

// The event of the last usable operator line among `lines`, read from the end: only the log's tail up to that line
// is read. Nothing when no line is one.
std::optional<OperatorEvent> last_operator_event(core::LinesFromEnd& lines);

// The code handed to usage reports: a positive whole number (an integer as it is, a number cut to its integer
// part, a text holding a whole decimal number with blanks around allowed), or nothing for any other value.
std::optional<long long> operator_code_for_reports(const std::optional<nlohmann::json>& code);

class CurrentOperatorHolder {
public:
    CurrentOperatorHolder() = default;
    CurrentOperatorHolder(const CurrentOperatorHolder&) = delete;
    CurrentOperatorHolder& operator=(const CurrentOperatorHolder&) = delete;

    // A copy of the operator.
    CurrentOperator get_current_operator() const;

    // Sets both values together.
    void set_current_operator(std::optional<nlohmann::json> code, std::optional<nlohmann::json> wpl_id);

    // A logout sets both values to nothing; a login sets the pair.
    void apply(const OperatorEvent& event);

    // Seeds the operator from the last operator line of the log at `path` (a logout included, which leaves no
    // operator), reading the log backwards from its end up to that line, and no further than
    // OPERATOR_SEARCH_MAX_BYTES. A log that cannot be read, or holds no operator line there, changes nothing,
    // silently. A login found is logged at info with its code and user id.
    void init_operator_from_log(const std::filesystem::path& path);

    // The current code, or nothing.
    std::optional<nlohmann::json> operateur_courant_code() const;

    // The current code in the form of usage reports (see operator_code_for_reports).
    std::optional<long long> operateur_pour_envoi() const;

private:
    mutable std::mutex operator_lock_;
    CurrentOperator current_operator_;
};

} // namespace velmora::counter
