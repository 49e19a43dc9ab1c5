#include "counter/model/current_operator.h"

#include <cmath>
#include <string>
#include <utility>

#include <QString>

#include "core/json_read.h"
#include "core/lines_from_end.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

using nlohmann::json;

constexpr std::string_view SET_OPERATOR_COMMAND = "setOperator";

// The member `key` of `object` unless it is absent or null.
std::optional<json> present_member(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<long long> whole_number_text(const std::string& text)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    qsizetype digits_from = 0;
    if (trimmed.front() == u'+' || trimmed.front() == u'-') {
        digits_from = 1;
    }
    if (digits_from == trimmed.size()) {
        return std::nullopt;
    }
    for (qsizetype i = digits_from; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < u'0' || trimmed.at(i) > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const long long value = trimmed.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> whole_number(const json& code)
{
    if (code.is_boolean()) {
        return code.get<bool>() ? 1 : 0;
    }
    if (code.is_number_integer() || code.is_number_unsigned()) {
        return core::to_int(code);
    }
    if (code.is_number_float()) {
        const double value = code.get<double>();
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
            return std::nullopt;
        }
        return static_cast<long long>(std::trunc(value));
    }
    if (code.is_string()) {
        return whole_number_text(code.get<std::string>());
    }
    return std::nullopt;
}

} // namespace

std::optional<OperatorEvent> last_operator_event(core::LinesFromEnd& lines)
{
    while (const auto line = lines.previous_line()) {
        // Cheap refusal first: most lines of the log are other commands.
        if (line->find(SET_OPERATOR_COMMAND) == std::string::npos) {
            continue;
        }
        // Read as the log's UTF-8, each undecodable byte sequence becoming U+FFFD.
        const std::string text = QString::fromUtf8(line->data(), static_cast<qsizetype>(line->size())).toStdString();
        if (auto event = parse_operator_from_line(text)) {
            return event;
        }
    }
    return std::nullopt;
}

const QRegularExpression& set_operator_re()
{
    static const QRegularExpression pattern(QStringLiteral(R"re("command"\s*:\s*"setOperator")re"));
    return pattern;
}

std::optional<OperatorEvent> parse_operator_from_line(std::string_view line)
{
    if (line.find(SET_OPERATOR_COMMAND) == std::string_view::npos
        || !set_operator_re().match(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))).hasMatch()) {
        return std::nullopt;
    }
    const auto brace = line.find('{');
    if (brace == std::string_view::npos) {
        return std::nullopt;
    }
    const json decoded = core::parse_json(line.substr(brace));
    if (!decoded.is_object()) {
        return std::nullopt;
    }
    const json* command = &decoded;
    const auto request = decoded.find("request");
    if (request != decoded.end() && core::truthy(*request)) {
        command = &*request;
    }
    if (!command->is_object()) {
        return std::nullopt;
    }
    const auto name = command->find("command");
    if (name == command->end() || !name->is_string() || name->get<std::string>() != SET_OPERATOR_COMMAND) {
        return std::nullopt;
    }
    const auto parameters = present_member(*command, "parameters");
    if (!parameters) {
        return OperatorLogout{};
    }
    if (!parameters->is_object()) {
        return std::nullopt;
    }
    const auto employee = parameters->find("employee");
    if (employee == parameters->end() || !core::truthy(*employee) || !employee->is_object()) {
        return std::nullopt;
    }
    return OperatorLogin{
        .code = present_member(*employee, "code"),
        .wpl_id = present_member(*employee, "wplUserID"),
    };
}

std::optional<long long> operator_code_for_reports(const std::optional<nlohmann::json>& code)
{
    if (!code) {
        return std::nullopt;
    }
    const auto number = whole_number(*code);
    if (!number || *number <= 0) {
        return std::nullopt;
    }
    return number;
}

CurrentOperator CurrentOperatorHolder::get_current_operator() const
{
    const std::lock_guard lock(operator_lock_);
    return current_operator_;
}

void CurrentOperatorHolder::set_current_operator(std::optional<nlohmann::json> code,
                                                 std::optional<nlohmann::json> wpl_id)
{
    CurrentOperator next{.code = std::move(code), .wpl_id = std::move(wpl_id)};
    const std::lock_guard lock(operator_lock_);
    current_operator_ = std::move(next);
}

void CurrentOperatorHolder::apply(const OperatorEvent& event)
{
    if (const auto* login = std::get_if<OperatorLogin>(&event)) {
        set_current_operator(login->code, login->wpl_id);
    } else {
        set_current_operator(std::nullopt, std::nullopt);
    }
}

void CurrentOperatorHolder::init_operator_from_log(const std::filesystem::path& path)
{
    core::LinesFromEnd lines(path, core::LinesFromEnd::DEFAULT_BLOCK_BYTES, core::LinesFromEnd::DEFAULT_MAX_LINE_BYTES,
                             OPERATOR_SEARCH_MAX_BYTES);
    const auto event = last_operator_event(lines);
    if (!event) {
        return;
    }
    apply(*event);
    if (const auto* login = std::get_if<OperatorLogin>(&*event)) {
        core::logger(APP_LOGGER_NAME)
            ->info("[OPERATOR] Init from log: code={} wpl={}",
                   core::capped_for_log(core::py_optional_value_text(login->code)),
                   core::capped_for_log(core::py_optional_value_text(login->wpl_id)));
    }
}

std::optional<nlohmann::json> CurrentOperatorHolder::operateur_courant_code() const
{
    return get_current_operator().code;
}

std::optional<long long> CurrentOperatorHolder::operateur_pour_envoi() const
{
    return operator_code_for_reports(operateur_courant_code());
}

} // namespace velmora::counter
