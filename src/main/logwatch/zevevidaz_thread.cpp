#include "main/logwatch/zevevidaz_thread.h"

#include <exception>
#include <limits>
#include <utility>

#include <QString>

#include "core/log.h"
#include "core/threads.h"
#include "main/process/app_log.h"
#include "main/logwatch/file_tailer.h"

namespace velmora::counter {
namespace {

constexpr const char* THREAD_NAME = "zevevidaz_tail";

// The value of a run of decimal digits (any script's), or nothing when it does not fit in 64 bits.
std::optional<long long> digits_value(const QString& digits)
{
    long long value = 0;
    for (const QChar c : digits) {
        const int digit = c.digitValue();
        if (digit < 0 || value > (std::numeric_limits<long long>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}


} // namespace

const QRegularExpression& line_re()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QString::fromUtf8(LINE_RE.data(), static_cast<qsizetype>(LINE_RE.size()))),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<ScanLine> extract_cip7_from_line(std::string_view line)
{
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed();
    const auto match = line_re().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto quantity = digits_value(match.captured(QStringLiteral("qty")));
    if (!quantity) {
        return std::nullopt;
    }
    return ScanLine{
        .label = match.captured(QStringLiteral("n")).trimmed().toStdString(),
        .code = match.captured(QStringLiteral("cip")).trimmed().toStdString(),
        .quantity = *quantity,
    };
}

// What the tailing thread and the folder watcher's callback share; the thread owns it with the object.
struct ZevevIdazThread::State {
    State(std::filesystem::path log_path, AddProduct add, ZevevIdazThreadOptions thread_options)
        : path(std::move(log_path))
        , add_product(std::move(add))
        , options(std::move(thread_options))
        , tailer(path)
    {
    }

    std::optional<std::string> resolve_code(const std::string& raw_code) const
    {
        if (!options.resolver) {
            return std::nullopt;
        }
        auto resolved = options.resolver(raw_code);
        if (!resolved) {
            core::logger(APP_LOGGER_NAME)->debug("[ZEVEVIDAZ] Unresolved product_id: {}", raw_code);
        }
        return resolved;
    }

    void process_line(const std::string& line) const
    {
        const auto scan = extract_cip7_from_line(line);
        if (!scan || scan->code.empty()) {
            return;
        }
        const auto resolved = resolve_code(scan->code);
        if (!resolved || resolved->empty()) {
            return;
        }
        add_product(*resolved, scan->label, scan->quantity);
    }

    // One batch of the loop; returns the pause before the next one.
    double poll_once()
    {
        try {
            tailer.read_and_handle([this](const std::string& line) { process_line(line); });
            return ZEVEVIDAZ_POLL_SECONDS;
        } catch (...) {
            core::logger(APP_LOGGER_NAME)->debug("[ZEVEVIDAZ] Error: {}", exception_text(std::current_exception()));
            return ZEVEVIDAZ_ERROR_PAUSE_SECONDS;
        }
    }

    void pause(double seconds) const
    {
        if (options.pause) {
            options.pause(seconds);
        } else {
            poller.pause(seconds);
        }
    }

    void run()
    {
        core::logger(APP_LOGGER_NAME)->info("[ZEVEVIDAZ] Tailing thread started: {}", path.string());
        while (!poller.stop_requested()) {
            pause(poll_once());
        }
    }

    const std::filesystem::path path;
    const AddProduct add_product;
    const ZevevIdazThreadOptions options;
    SharedTailer tailer;
    DetachedPoller poller;
};

ZevevIdazThread::ZevevIdazThread(std::filesystem::path path, AddProduct add_product, ZevevIdazThreadOptions options)
    : state_(std::make_shared<State>(std::move(path), std::move(add_product), std::move(options)))
{
}

void ZevevIdazThread::start()
{
    state_->poller.start(THREAD_NAME, [state = state_] { state->run(); });
}

void ZevevIdazThread::stop()
{
    state_->poller.stop();
}

bool ZevevIdazThread::wait_stopped(double timeout_seconds) const
{
    return state_->poller.wait_stopped(timeout_seconds);
}

const std::filesystem::path& ZevevIdazThread::path() const
{
    return state_->path;
}

ZevevIdazWatchdogHandler::ZevevIdazWatchdogHandler(const ZevevIdazThread& zevevidaz_thread)
    : lt_(zevevidaz_thread.state_)
    , path_(std::filesystem::absolute(lt_->path))
{
}

void ZevevIdazWatchdogHandler::on_modified(const platform::FolderEvent& event)
{
    const auto& state = *lt_;
    handle_followed_log_event(lt_->tailer, path_, event, false,
                              [&state](const std::string& line) { state.process_line(line); });
}

void ZevevIdazWatchdogHandler::on_created(const platform::FolderEvent& event)
{
    const auto& state = *lt_;
    handle_followed_log_event(lt_->tailer, path_, event, true,
                              [&state](const std::string& line) { state.process_line(line); });
}

} // namespace velmora::counter
