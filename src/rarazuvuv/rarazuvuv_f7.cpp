#include "rarazuvuv/rarazuvuv_f7.h"

#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

#include <QChar>
#include <QDateTime>
#include <QString>

#include "core/lent.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/unicode_forms.h"
#include "core/values.h"
#include "platform/processes.h"
#include "platform/windows.h"

namespace velmora::rarazuvuv {
namespace {

// A UTF-8 accented letter whose two bytes were read as single-byte Latin text, and its plain letter.
struct Mojibake {
    char16_t lead;
    char16_t trail;
    char16_t plain;
};

// Applied in this order, on the exact characters.
constexpr std::array<Mojibake, 8> MOJIBAKE{{
    {0x00C3, 0x00A9, u'e'}, // é
    {0x00C3, 0x00A8, u'e'}, // è
    {0x00C3, 0x00AA, u'e'}, // ê
    {0x00C3, 0x00B4, u'o'}, // ô
    {0x00C3, 0x00AE, u'i'}, // î
    {0x00C3, 0x00A0, u'a'}, // à (the second character is the no-break space)
    {0x00C3, 0x00A7, u'c'}, // ç
    {0x00C3, 0x00B9, u'u'}, // ù
}};

// Separator of the joined control texts; its vertical bar keeps a phrase from matching across two controls.
constexpr std::string_view CHILD_TEXT_SEPARATOR = " | ";

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool any_contains(const std::vector<std::string>& texts, std::string_view part)
{
    for (const auto& text : texts) {
        if (contains(text, part)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<spdlog::logger> log()
{
    return core::logger("velmora");
}

// The last component of a Windows or local path.
std::string file_name_of(std::string_view path)
{
    const auto cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Local date and time to the second, without fraction or zone.
std::string local_timestamp(double wall_seconds)
{
    const auto msecs = static_cast<qint64>(std::floor(wall_seconds)) * 1000;
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString();
}

} // namespace

nlohmann::ordered_json to_json(const F7TriggerMeta& meta)
{
    return {{"source", meta.source},
            {"trigger", meta.trigger},
            {"hwnd", meta.hwnd},
            {"title", meta.title},
            {"ts", meta.ts}};
}

std::string normalize_ui_text(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    QString folded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const auto& entry : MOJIBAKE) {
        const QChar pair[] = {QChar(entry.lead), QChar(entry.trail)};
        folded.replace(QString(pair, 2), QString(QChar(entry.plain)));
    }
    folded = core::normalized(folded, QString::NormalizationForm_KD);

    QList<uint> base_points;
    for (const uint point : folded.toUcs4()) {
        if (QChar::combiningClass(point) == 0) {
            base_points.push_back(point);
        }
    }
    folded = QString::fromUcs4(reinterpret_cast<const char32_t*>(base_points.constData()), base_points.size());
    folded = folded.toLower();
    folded.replace(QLatin1Char('&'), QLatin1Char(' '));
    return folded.simplified().toStdString();
}

bool is_rarazuvuv_f7_delivery_control(const WindowSnapshot& snap, bool require_children)
{
    const std::string process_name = normalize_ui_text(snap.process_name);
    const std::string process_path = normalize_ui_text(snap.process_path);
    const std::string title = normalize_ui_text(snap.title);

    if (!process_name.empty() || !process_path.empty()) {
        if (process_name != F7_OWNER_EXE && !std::string_view(process_path).ends_with(F7_OWNER_EXE)) {
            return false;
        }
    }
    if (snap.class_name != F7_DIALOG_CLASS) {
        return false;
    }
    if (!contains(title, F7_DIALOG_TITLE)) {
        return false;
    }
    if (snap.children.empty()) {
        return !require_children;
    }

    std::string joined;
    std::vector<std::string> visible_buttons;
    for (const auto& child : snap.children) {
        std::string child_text = normalize_ui_text(child.title);
        if (child.visible && child.class_name == F7_BUTTON_CLASS) {
            visible_buttons.push_back(child_text);
        }
        if (&child != &snap.children.front()) {
            joined += CHILD_TEXT_SEPARATOR;
        }
        joined += child_text;
    }
    for (const auto phrase : F7_CHILD_PHRASES) {
        if (!contains(joined, phrase)) {
            return false;
        }
    }
    return any_contains(visible_buttons, F7_CONFIRM_BUTTON) && any_contains(visible_buttons, F7_CANCEL_BUTTON);
}

std::string process_name_from_pid(const platform::ProcessList& processes, platform::ProcessId pid)
{
    if (pid == 0) {
        return {};
    }
    const auto path = processes.image_path(pid);
    return path ? file_name_of(*path) : std::string();
}

std::optional<WindowSnapshot> snapshot_window(const platform::WindowSystem& windows,
                                              const platform::ProcessList& processes,
                                              const platform::TopLevelWindow& window)
{
    const auto title = windows.text(window.handle, F7_CHILD_TEXT_TIMEOUT);
    if (!title.is_ok()) {
        return std::nullopt;
    }
    WindowSnapshot snap{.hwnd = window.handle, .title = title.text, .class_name = window.class_name};
    for (const auto& child : windows.descendants(window.handle)) {
        auto text = windows.text(child.handle, F7_CHILD_TEXT_TIMEOUT);
        if (text.is_ok()) {
            snap.children.push_back({std::move(text.text), child.class_name, child.visible});
        }
    }
    snap.process_name = process_name_from_pid(processes, window.pid);
    return snap;
}

bool DeliveryTitleFilter::names_delivery(const std::string& title)
{
    const std::lock_guard lock(mutex_);
    if (const auto met = current_.find(title); met != current_.end()) {
        return met->second;
    }
    auto node = previous_.extract(title);
    if (node.empty()) {
        return current_.emplace(title, contains(normalize_ui_text(title), F7_TITLE_PREFILTER)).first->second;
    }
    return current_.insert(std::move(node)).position->second;
}

void DeliveryTitleFilter::end_search()
{
    const std::lock_guard lock(mutex_);
    previous_ = std::move(current_);
    current_.clear();
}

std::vector<WindowSnapshot> find_trigger_windows(const platform::WindowSystem& windows,
                                                 const platform::ProcessList& processes,
                                                 const SnapshotPredicate& predicate)
{
    DeliveryTitleFilter titles;
    return find_trigger_windows(windows, processes, titles, predicate);
}

std::vector<WindowSnapshot> find_trigger_windows(const platform::WindowSystem& windows,
                                                 const platform::ProcessList& processes, DeliveryTitleFilter& titles,
                                                 const SnapshotPredicate& predicate)
{
    std::vector<WindowSnapshot> found;
    for (const auto& window : windows.top_level_windows()) {
        try {
            if (!window.visible || !titles.names_delivery(window.title)) {
                continue;
            }
            auto snap = snapshot_window(windows, processes, window);
            if (!snap) {
                continue;
            }
            const bool accepted = predicate ? predicate(*snap) : is_rarazuvuv_f7_delivery_control(*snap);
            if (accepted) {
                found.push_back(std::move(*snap));
            }
        } catch (...) {
            // One unreadable window never stops the search.
        }
    }
    titles.end_search();
    return found;
}

std::set<platform::WindowHandle> compute_new_triggers(const std::set<platform::WindowHandle>& current,
                                                      const std::set<platform::WindowHandle>& previous)
{
    std::set<platform::WindowHandle> fresh;
    for (const auto handle : current) {
        if (!previous.contains(handle)) {
            fresh.insert(handle);
        }
    }
    return fresh;
}

FindTriggerWindowsFn trigger_window_search(std::shared_ptr<const platform::WindowSystem> windows,
                                           std::shared_ptr<const platform::ProcessList> processes)
{
    return [windows = std::move(windows), processes = std::move(processes),
            titles = std::make_shared<DeliveryTitleFilter>()] {
        return find_trigger_windows(*windows, *processes, *titles);
    };
}

// What the polling thread shares with the watcher object, so that the thread never depends on its life. What a
// poll calls is only lent to it: the watcher takes it back at its end, and the thread, which ends on its own after
// the watcher, never holds what those callables own (the basket session, hence the program's objects).
struct RarAzuvuvF7TriggerThread::State {
    struct Calls {
        ForceSendFn force_send;
        FindTriggerWindowsFn find;
    };

    State(ForceSendFn send, F7WatcherOptions options)
        : calls(Calls {.force_send = std::move(send),
                       .find = options.find
                           ? std::move(options.find)
                           : trigger_window_search(platform::make_window_system(), platform::make_process_list())}),
          pause(std::move(options.pause)), poll_s(options.poll_interval_s),
          clock(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    { }

    void run();
    bool tick();
    bool poll(const Calls& lent);
    void emit(const Calls& lent, const WindowSnapshot& snap);
    void wait_next_poll();

    core::Lent<Calls> calls;
    const std::function<void(double seconds)> pause;
    const double poll_s;
    const std::shared_ptr<const core::Clock> clock;
    core::Event stop;
    core::Event finished;
    // Serialises polls; guards prev_hwnds.
    std::mutex poll_mutex;
    // The dialogs matched at the previous completed poll.
    std::set<platform::WindowHandle> prev_hwnds;
};

void RarAzuvuvF7TriggerThread::State::run()
{
    log()->info("[WPF7] Monitor started (poll={:.2f}s)", poll_s);
    while (!stop.is_set()) {
        tick();
        wait_next_poll();
    }
}

void RarAzuvuvF7TriggerThread::State::wait_next_poll()
{
    if (pause) {
        pause(poll_s);
    } else {
        stop.wait(poll_s);
    }
}

bool RarAzuvuvF7TriggerThread::State::tick()
{
    const std::lock_guard lock(poll_mutex);
    bool polled = false;
    calls.use([this, &polled](const Calls& lent) { polled = poll(lent); });
    return polled;
}

bool RarAzuvuvF7TriggerThread::State::poll(const Calls& lent)
{
    try {
        std::map<platform::WindowHandle, WindowSnapshot> by_handle;
        for (auto& snap : lent.find()) {
            if (snap.hwnd != 0) {
                by_handle.insert_or_assign(snap.hwnd, std::move(snap));
            }
        }
        std::set<platform::WindowHandle> current;
        for (const auto& [handle, snap] : by_handle) {
            current.insert(handle);
        }
        for (const auto handle : compute_new_triggers(current, prev_hwnds)) {
            emit(lent, by_handle.at(handle));
        }
        prev_hwnds = std::move(current);
        return true;
    } catch (const std::exception& error) {
        log()->debug("[WPF7] tick error: {}", core::capped_for_log(error.what()));
    } catch (...) {
        log()->debug("[WPF7] tick error: unknown exception");
    }
    return false;
}

void RarAzuvuvF7TriggerThread::State::emit(const Calls& lent, const WindowSnapshot& snap)
{
    const F7TriggerMeta meta{.hwnd = snap.hwnd, .title = snap.title, .ts = local_timestamp(clock->wall())};
    bool sent = false;
    try {
        sent = lent.force_send(REASON_F7_DELIVERY_CONTROL, meta);
    } catch (const std::exception& error) {
        log()->error("[WPF7] force_send error: {}", core::capped_for_log(error.what()));
    } catch (...) {
        log()->error("[WPF7] force_send error: unknown exception");
    }
    log()->info("[WPF7] trigger hwnd={} sent={}", snap.hwnd, core::py_bool(sent));
}

RarAzuvuvF7TriggerThread::RarAzuvuvF7TriggerThread(ForceSendFn force_send, F7WatcherOptions options)
    : state_(std::make_shared<State>(std::move(force_send), std::move(options)))
{
    state_->finished.set();
}

RarAzuvuvF7TriggerThread::~RarAzuvuvF7TriggerThread()
{
    stop();
    // Taken back once the poll in progress is over, and released here, on the owner's thread.
    static_cast<void>(state_->calls.take_back());
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable()) {
        thread_.detach();
    }
}

void RarAzuvuvF7TriggerThread::start()
{
    const std::lock_guard lock(lifecycle_mutex_);
    if (thread_.joinable()) {
        return;
    }
    state_->finished.clear();
    thread_ = core::start_thread("rarazuvuv-f7", [state = state_](const std::stop_token&) {
        struct MarkFinished {
            core::Event& finished;
            ~MarkFinished() { finished.set(); }
        } const mark{state->finished};
        state->run();
    });
    if (!thread_.joinable()) {
        state_->finished.set();
    }
}

void RarAzuvuvF7TriggerThread::stop()
{
    state_->stop.set();
}

bool RarAzuvuvF7TriggerThread::wait_finished(double timeout_s) const
{
    return state_->finished.wait(timeout_s);
}

bool RarAzuvuvF7TriggerThread::tick()
{
    return state_->tick();
}

double RarAzuvuvF7TriggerThread::poll_interval_s() const
{
    return state_->poll_s;
}

} // namespace velmora::rarazuvuv
