// Loaded before libfaketime by scripts/date_sweep.sh, so that a program run there sees every file time on the
// moved calendar, as on a machine whose clock stands on that day:
// - the times read through stat64, lstat64, fstat64, fstatat, fstatat64 and statx (the C library's entries that
//   Qt and our own code call, which libfaketime leaves alone) are moved as libfaketime moves those of stat, lstat
//   and fstat;
// - the times a program sets (utimensat, futimens, utimes, utime) are moved back, so that a time set reads back as
//   it was set; "now" is left to the system, so that a file stamped now reads as the moved now. These go to the
//   system directly: libfaketime, given a shift rather than a moment, would stamp "now" on its calendar and the
//   file would read a shift ahead.
// The shift is libfaketime's own, asked at each call: the time of "/" as its stat says, less the system's.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <utility>

namespace {

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1'000'000'000;

std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * NANOSECONDS_PER_SECOND + time.tv_nsec;
}

timespec timespec_of(std::int64_t total)
{
    std::int64_t seconds = total / NANOSECONDS_PER_SECOND;
    std::int64_t rest = total % NANOSECONDS_PER_SECOND;
    if (rest < 0) {
        rest += NANOSECONDS_PER_SECOND;
        --seconds;
    }
    return {.tv_sec = static_cast<time_t>(seconds), .tv_nsec = static_cast<long>(rest)};
}

// How far libfaketime moves a file time: its stat of "/" against the system's own.
std::int64_t calendar_shift()
{
    struct stat moved { };
    struct stat real { };
    if (::stat("/", &moved) != 0 || ::syscall(SYS_newfstatat, AT_FDCWD, "/", &real, 0) != 0) {
        return 0;
    }
    return nanoseconds(moved.st_mtim) - nanoseconds(real.st_mtim);
}

void move_timespec(timespec& time, std::int64_t by)
{
    time = timespec_of(nanoseconds(time) + by);
}

template <typename Stat> void move_stat(Stat& info)
{
    const std::int64_t by = calendar_shift();
    move_timespec(info.st_atim, by);
    move_timespec(info.st_mtim, by);
    move_timespec(info.st_ctim, by);
}

void move_statx_timestamp(statx_timestamp& time, std::int64_t by)
{
    const timespec moved
        = timespec_of(static_cast<std::int64_t>(time.tv_sec) * NANOSECONDS_PER_SECOND + time.tv_nsec + by);
    time.tv_sec = moved.tv_sec;
    time.tv_nsec = static_cast<std::uint32_t>(moved.tv_nsec);
}

// The next definition of `name` after this library: libfaketime's where it has one, the C library's otherwise.
template <typename Function> Function* next(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// The two times to set, moved back to the system's calendar; "now" and "leave as is" kept.
struct SetTimes {
    timespec times[2];
};

SetTimes moved_back(const timespec given[2])
{
    SetTimes set {{given[0], given[1]}};
    const std::int64_t by = calendar_shift();
    for (timespec& time : set.times) {
        if (time.tv_nsec != UTIME_NOW && time.tv_nsec != UTIME_OMIT) {
            move_timespec(time, -by);
        }
    }
    return set;
}

// Sets the times of `path` in `folder` (of the descriptor `folder` itself when `path` is null) on the system's
// calendar.
int set_times(int folder, const char* path, const timespec* times, int flags)
{
    if (times == nullptr) {
        return static_cast<int>(::syscall(SYS_utimensat, folder, path, times, flags));
    }
    const SetTimes set = moved_back(times);
    return static_cast<int>(::syscall(SYS_utimensat, folder, path, set.times, flags));
}

} // namespace

extern "C" {

int stat64(const char* path, struct stat64* info) noexcept
{
    const int result = next<int(const char*, struct stat64*)>("stat64")(path, info);
    if (result == 0) {
        move_stat(*info);
    }
    return result;
}

int lstat64(const char* path, struct stat64* info) noexcept
{
    const int result = next<int(const char*, struct stat64*)>("lstat64")(path, info);
    if (result == 0) {
        move_stat(*info);
    }
    return result;
}

int fstat64(int descriptor, struct stat64* info) noexcept
{
    const int result = next<int(int, struct stat64*)>("fstat64")(descriptor, info);
    if (result == 0) {
        move_stat(*info);
    }
    return result;
}

int fstatat(int folder, const char* path, struct stat* info, int flags) noexcept
{
    const int result = next<int(int, const char*, struct stat*, int)>("fstatat")(folder, path, info, flags);
    if (result == 0) {
        move_stat(*info);
    }
    return result;
}

int fstatat64(int folder, const char* path, struct stat64* info, int flags) noexcept
{
    const int result = next<int(int, const char*, struct stat64*, int)>("fstatat64")(folder, path, info, flags);
    if (result == 0) {
        move_stat(*info);
    }
    return result;
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* info) noexcept
{
    const int result
        = next<int(int, const char*, int, unsigned int, struct statx*)>("statx")(folder, path, flags, mask, info);
    if (result == 0) {
        const std::int64_t by = calendar_shift();
        // Only the times the system filled in.
        for (const auto& [bit, time] :
             {std::pair {STATX_ATIME, &info->stx_atime}, std::pair {STATX_BTIME, &info->stx_btime},
              std::pair {STATX_CTIME, &info->stx_ctime}, std::pair {STATX_MTIME, &info->stx_mtime}}) {
            if ((info->stx_mask & bit) != 0) {
                move_statx_timestamp(*time, by);
            }
        }
    }
    return result;
}

int utimensat(int folder, const char* path, const timespec times[2], int flags) noexcept
{
    return set_times(folder, path, times, flags);
}

int futimens(int descriptor, const timespec times[2]) noexcept
{
    return set_times(descriptor, nullptr, times, 0);
}

int utimes(const char* path, const timeval times[2]) noexcept
{
    if (times == nullptr) {
        return set_times(AT_FDCWD, path, nullptr, 0);
    }
    const timespec given[2] = {{times[0].tv_sec, times[0].tv_usec * 1000}, {times[1].tv_sec, times[1].tv_usec * 1000}};
    return set_times(AT_FDCWD, path, given, 0);
}

int utime(const char* path, const utimbuf* times) noexcept
{
    if (times == nullptr) {
        return set_times(AT_FDCWD, path, nullptr, 0);
    }
    const timespec given[2] = {{times->actime, 0}, {times->modtime, 0}};
    return set_times(AT_FDCWD, path, given, 0);
}

} // extern "C"
