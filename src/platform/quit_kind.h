#pragma once
// How a quit asked from outside was asked, as far as its time goes, and the bounds of each kind. A session's end
// (a logoff, a shutdown, a console closed, Restart Manager closing the program for an update) leaves the program
// only what Windows grants: a program that has not answered WM_ENDSESSION within 5 s is shown to the user as
// holding the session, a console or a program without a visible window is ended; CTRL_CLOSE_EVENT is cut at 5 s
// too. Every other quit (the program's own, an interrupt, a close request, a service stop) is ordinary.
#include <chrono>

namespace velmora::platform {

enum class QuitKind { ordinary, session_end };

// The longest an ordinary quit takes, its quit-time sends and its shutdown steps included, whatever the servers
// do.
inline constexpr std::chrono::milliseconds QUIT_BOUND {40'000};

// The longest what holds a session's end for the program's shutdown (the session window's answer to
// WM_ENDSESSION, the console handler's return) waits for it: well inside Windows' 5 s, so that the system's own
// delivery and the process's end fit in what is left.
inline constexpr std::chrono::milliseconds SESSION_END_BOUND {3'500};

} // namespace velmora::platform
