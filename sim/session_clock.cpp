/*
 * Computes a session's time as its fixed start plus what an elapsed timer has counted, or reads
 * the machine's clock when there is no start. The same start can be written out for libfaketime,
 * so that another program's clock begins at the same moment.
 */
#include "sim/session_clock.h"

namespace velmora::sim {

SessionClock::SessionClock(std::optional<QDateTime> start) : start_(std::move(start))
{
    elapsed_.start();
}

void SessionClock::restart()
{
    elapsed_.restart();
}

QDateTime SessionClock::now() const
{
    return start_ ? start_->addMSecs(elapsed_.elapsed()) : QDateTime::currentDateTime();
}

std::optional<QDateTime> session_start_of(const std::string& text)
{
    const QDateTime read = QDateTime::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Text of the right shape still fails on an impossible date, such as "2024-02-30T10:00:00".
    if (!read.isValid()) {
        return std::nullopt;
    }
    return read;
}

std::optional<std::filesystem::path> faketime_library()
{
    for (const char* folder :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib", "/usr/local/lib"}) {
        const std::filesystem::path library = std::filesystem::path(folder) / "faketime" / "libfaketimeMT.so.1";
        // With an error code, a folder that cannot be read counts as absent instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(library, error)) {
            return library;
        }
    }
    return std::nullopt;
}

std::string faketime_start(const QDateTime& start)
{
    return "@" + start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

} // namespace velmora::sim
