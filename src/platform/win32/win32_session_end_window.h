#pragma once

// The end of the Windows session as a program with windows sees it. Windows sends WM_QUERYENDSESSION and then
// WM_ENDSESSION to the top-level windows of every program at logoff and shutdown (a message-only window gets
// neither), and a program that loads user32 no longer gets the console's logoff and shutdown events. This
// window is hidden, top-level, and runs on a thread of its own with its own message loop: it agrees to the end
// of the session, and turns its end (WM_ENDSESSION) and a request to close (WM_CLOSE, as taskkill sends it) into
// quit requests. Once WM_ENDSESSION is answered the system may end the process at any time: the window answers
// a session's end only once the program reports its shutdown done (ShutdownDone), or after the wait's bound
// (SESSION_END_BOUND, inside the 5 s Windows grants), and shows the user why meanwhile (a shutdown block reason).
// From its agreement to the session's end (WM_QUERYENDSESSION) it notes the quit as a session's end, which the
// program reads when its quit-time work starts.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "platform/quit_kind.h"

#include "platform/win32/quit_event.h"

namespace velmora::platform::win32 {

// The window's class, by which other programs (and the tests) find it.
inline constexpr const wchar_t* SESSION_END_WINDOW_CLASS = L"VelmoraSessionEnd";

// What Windows shows the user beside the program while it holds the session's end.
inline constexpr const wchar_t* SESSION_END_BLOCK_REASON
    = L"Velmora enregistre ses derni\u00e8res donn\u00e9es avant la fin de la session";

// The quit request a window message makes: WM_ENDSESSION whose session ends (`w_param` TRUE) is a logoff when
// `l_param` holds ENDSESSION_LOGOFF and a shutdown otherwise; WM_CLOSE is a close. Any other message, and a
// WM_ENDSESSION whose session goes on, makes none.
std::optional<QuitEvent> quit_event_of_message(std::uint32_t message, std::uintptr_t w_param, std::intptr_t l_param);

class SessionEndWindow {
public:
    // Starts the window's thread ("session-end") and waits, at most `bound`, until the window stands.
    // `on_request` is called on that thread (see QuitReceiver). After a session's end is handed over, the window
    // waits for `done`, at most `end_wait`, before it answers (at once without `done`); a close request is
    // answered at once. The kind of the quit the session asks is noted in `kind_seen` when given.
    explicit SessionEndWindow(QuitReceiver on_request, std::shared_ptr<const ShutdownDone> done = {},
                              std::chrono::milliseconds end_wait = SESSION_END_BOUND,
                              std::chrono::milliseconds bound = std::chrono::seconds(5),
                              std::shared_ptr<QuitKindSeen> kind_seen = {});
    // No request reaches the receiver once this returns (a request being handled completes first). The window is
    // destroyed on its thread, which is joined when it ends within the bound, and otherwise left to end alone
    // with the state it owns (a window still waiting for `done` answers once it is reported or its wait ends).
    ~SessionEndWindow();
    SessionEndWindow(const SessionEndWindow&) = delete;
    SessionEndWindow& operator=(const SessionEndWindow&) = delete;

    // False when the window could not be made (or no receiver was given).
    bool active() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::chrono::milliseconds bound_;
    std::jthread thread_;
    bool active_ = false;
};

} // namespace velmora::platform::win32
