#pragma once

// The updater's own URL opening over libcurl: the answer's body is handed out in blocks as it arrives (the
// transfer is held back while the reader is behind), so a package is never held whole in memory.
//
// Only https addresses are opened (http only on the loopback interface); redirections are followed to https
// addresses only. Without a time-out of the caller the client's own bounds apply: DEFAULT_CONNECT_SECONDS to
// connect, and an abort when fewer than LOW_SPEED_BYTES a second arrive for LOW_SPEED_SECONDS. Every opening is
// held to a whole deadline besides (the caller's, else DEFAULT_OPENING_DEADLINE_SECONDS), counted from the call
// to the body's last byte, the reader's own pauses included.

#include <memory>

#include "updater/url_opening.h"

namespace velmora::updater {

inline constexpr double DEFAULT_CONNECT_SECONDS = 30.0;
inline constexpr long LOW_SPEED_BYTES = 1024;
inline constexpr long LOW_SPEED_SECONDS = 120;
// The whole bound of an opening whose caller states none: the scheduled task's own run limit of 30 minutes.
inline constexpr double DEFAULT_OPENING_DEADLINE_SECONDS = 30.0 * 60.0;

// Opens `request`, trusting `options.context` when given, else the Windows root store. Returns once the answer
// has a success status; throws UrlError or HttpStatusError.
std::unique_ptr<Response> curl_open(const OpenRequest& request, const OpenOptions& options);

} // namespace velmora::updater
