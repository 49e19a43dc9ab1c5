#pragma once

// Watcher of RarAzuvuv's "Contrôle de délivrance" dialog, which opens when the pharmacist validates a sale
// with F7: the business signal that the basket of scanned boxes is complete. Every poll looks at the visible
// top-level windows, recognises the dialog and, on the rising edge of its appearance, asks the basket session
// to send its basket with the reason "rarazuvuv_f7_delivery_control". The session decides whether there is a
// basket to send; the watcher only calls it and logs.
//
// The dialog is recognised whether or not RarAzuvuv runs with higher rights than this program: its title and
// class stay readable, the texts of its controls may not. The controls are checked only when some were read.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "platform/desk/desk.h"
#include "platform/processes.h"
#include "platform/windows.h"
#include "rarazuvuv/basket_trigger_policy.h"

namespace velmora::rarazuvuv {

// Default interval between two polls.
inline constexpr double POLL_INTERVAL_S = 0.25;

// Folded executable name of RarAzuvuv.
inline constexpr std::string_view F7_OWNER_EXE = "wpharma.exe";
// Class of the dialog (the standard dialog class), compared exactly.
inline constexpr std::string_view F7_DIALOG_CLASS = "#32770";
// Must occur in the folded title of the dialog.
inline constexpr std::string_view F7_DIALOG_TITLE = "controle de delivrance";
// Cheap filter on the folded title of every visible top-level window.
inline constexpr std::string_view F7_TITLE_PREFILTER = "delivrance";
// Phrases that must all occur in the folded texts of the dialog's controls (each within one control).
inline constexpr std::string_view F7_CHILD_PHRASES[] = {
    "produits hors stupefiants", "nombre de boites delivrees au client", "total ordonnance"};
// Class of a control that counts as a button, compared exactly.
inline constexpr std::string_view F7_BUTTON_CLASS = "Button";
// Each must occur in the folded title of at least one visible button.
inline constexpr std::string_view F7_CONFIRM_BUTTON = "confirmer";
inline constexpr std::string_view F7_CANCEL_BUTTON = "annuler";

// Longest wait for a control's text; a control that does not answer in time is left out of the snapshot.
inline constexpr std::chrono::milliseconds F7_CHILD_TEXT_TIMEOUT{200};

// One readable descendant of a top-level window.
struct ChildSnapshot {
    std::string title{};
    std::string class_name{};
    bool visible = false;

    bool operator==(const ChildSnapshot&) const = default;
};

// One top-level window as the detector sees it.
struct WindowSnapshot {
    platform::WindowHandle hwnd = 0;
    // Title and class as read (not folded).
    std::string title{};
    std::string class_name{};
    // File name of the owning executable, case unchanged; empty when the owner was not found.
    std::string process_name{};
    // Full path of that executable; snapshot_window leaves it empty, other sources may fill it.
    std::string process_path{};
    // Every descendant whose text, class and visibility were read, in depth-first order; empty when the
    // window has none or none was readable (an elevated RarAzuvuv).
    std::vector<ChildSnapshot> children{};

    bool operator==(const WindowSnapshot&) const = default;
};

// What the watcher hands to the basket session with its call; the session only logs it.
struct F7TriggerMeta {
    std::string source = "rarazuvuv_f7_ui";
    std::string trigger = "delivery_control_dialog";
    platform::WindowHandle hwnd = 0;
    // The dialog's title, not folded.
    std::string title{};
    // Local date and time of the call: "YYYY-MM-DDTHH:MM:SS".
    std::string ts{};

    bool operator==(const F7TriggerMeta&) const = default;
};

// The record with its keys in field order.
nlohmann::ordered_json to_json(const F7TriggerMeta& meta);

// Folds a label so that texts compare despite accents, mis-decoded accents (UTF-8 read as Latin-1), case,
// keyboard-shortcut ampersands and runs of blanks: mis-decoded pairs to their plain letter, NFKD, combining
// marks removed, lower case, "&" to a blank, white space collapsed and trimmed.
std::string normalize_ui_text(std::string_view text);

// Whether the snapshot is RarAzuvuv's delivery-control dialog. An owner that was not found passes; a window
// without readable controls passes on its top-level signature unless `require_children` is set.
bool is_rarazuvuv_f7_delivery_control(const WindowSnapshot& snap, bool require_children = false);

// File name (last path component, case unchanged) of the executable of a process; empty for process id 0 or
// when the process cannot be queried.
std::string process_name_from_pid(const platform::ProcessList& processes, platform::ProcessId pid);

// One top-level window with its readable descendants; nothing when its title can no longer be read.
std::optional<WindowSnapshot> snapshot_window(const platform::WindowSystem& windows,
                                              const platform::ProcessList& processes,
                                              const platform::TopLevelWindow& window);

using SnapshotPredicate = std::function<bool(const WindowSnapshot&)>;

// Whether a window title, folded (normalize_ui_text), holds F7_TITLE_PREFILTER, remembered from one search to the
// next for the titles that search met: at rest the same few titles come back at every poll and are folded once.
// Holds the titles of the last search only. Thread-safe.
class DeliveryTitleFilter {
public:
    bool names_delivery(const std::string& title);
    // Ends a search: the titles it did not meet are forgotten.
    void end_search();

private:
    std::mutex mutex_;
    std::unordered_map<std::string, bool> previous_;
    std::unordered_map<std::string, bool> current_;
};

// Snapshots of the visible top-level windows whose folded title holds "delivrance" and that pass the
// predicate (is_rarazuvuv_f7_delivery_control when empty), in enumeration order. Only those candidates are
// enumerated in depth and have their owner queried. A window that fails is skipped.
std::vector<WindowSnapshot> find_trigger_windows(const platform::WindowSystem& windows,
                                                 const platform::ProcessList& processes,
                                                 const SnapshotPredicate& predicate = {});
// The same search, the titles judged through `titles`, which remembers them for the next search.
std::vector<WindowSnapshot> find_trigger_windows(const platform::WindowSystem& windows,
                                                 const platform::ProcessList& processes, DeliveryTitleFilter& titles,
                                                 const SnapshotPredicate& predicate = {});

// The handles of `current` that are not in `previous`.
std::set<platform::WindowHandle> compute_new_triggers(const std::set<platform::WindowHandle>& current,
                                                      const std::set<platform::WindowHandle>& previous);

// The window search of one poll.
using FindTriggerWindowsFn = std::function<std::vector<WindowSnapshot>()>;
// The basket session's forced send: the reason and the record; true when the basket was handed over.
// Its failures arrive as exceptions.
using ForceSendFn = std::function<bool(std::string_view reason, const F7TriggerMeta& meta)>;

// find_trigger_windows with its default predicate over these facilities, which the search shares, and a title
// filter of its own kept from one search to the next.
FindTriggerWindowsFn trigger_window_search(std::shared_ptr<const platform::WindowSystem> windows,
                                           std::shared_ptr<const platform::ProcessList> processes);

struct F7WatcherOptions {
    // The window search; empty: trigger_window_search over the session's facilities.
    FindTriggerWindowsFn find{};
    double poll_interval_s = POLL_INTERVAL_S;
    // The wait between two polls, given the interval; empty: the interval on the watcher's stop event, which
    // stop() cuts short.
    std::function<void(double seconds)> pause {};
    // Gives the time stamp of each call; empty: the system clock.
    std::shared_ptr<const core::Clock> clock{};
};

// The watcher: one poll every interval on a thread of its own, one call of `force_send` per newly opened
// dialog (a dialog that stays open triggers once; closed and opened again, it triggers again).
class RarAzuvuvF7TriggerThread {
public:
    RarAzuvuvF7TriggerThread(ForceSendFn force_send, F7WatcherOptions options = {});
    // Asks the thread to stop, waits for the poll in progress (each of its steps is held to its own time-out),
    // then takes back the search and `force_send` and releases them here: the thread is not waited for and ends
    // on its own, holding nothing that they hold (the basket session, hence the program's objects).
    ~RarAzuvuvF7TriggerThread();

    RarAzuvuvF7TriggerThread(const RarAzuvuvF7TriggerThread&) = delete;
    RarAzuvuvF7TriggerThread& operator=(const RarAzuvuvF7TriggerThread&) = delete;

    // Starts the polling thread; does nothing once started.
    void start();
    // Asks the thread to end after the poll in progress and returns at once. Safe from any thread.
    void stop();
    // Waits at most `timeout_s` for the thread to end; true when it has ended (or never started).
    bool wait_finished(double timeout_s) const;

    // One poll: search, one call per newly seen dialog, then remember the dialogs seen. A failing poll is
    // logged at debug level, keeps the dialogs of the previous poll and gives false.
    bool tick();

    double poll_interval_s() const;

private:
    struct State;

    std::shared_ptr<State> state_;
    std::mutex lifecycle_mutex_;
    std::jthread thread_;
};

} // namespace velmora::rarazuvuv
