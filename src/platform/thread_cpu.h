#pragma once

// CPU time consumed by the calling thread (GetThreadTimes on the target system).

namespace velmora::platform {

// Seconds of CPU time the calling thread has used so far; 0 when the system cannot tell.
double thread_cpu_seconds();

} // namespace velmora::platform
