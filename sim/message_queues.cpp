#include "sim/message_queues.h"

#include <array>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "core/threads.h"

namespace velmora::sim {

namespace {

// The mqueue file system's magic number (statfs's f_type), which linux/magic.h does not give.
constexpr long MQUEUE_FILESYSTEM_MAGIC = 0x19800202;
// Where the machine may have mounted the file system already.
constexpr const char* SYSTEM_MQUEUE_FOLDER = "/dev/mqueue";
// Above any message a queue takes (the system's msgsize_max is 8 KiB by default, 16 MiB at most).
constexpr long MESSAGE_MAX_BYTES = 16L << 20;
// How long a message taken from the counter's queue may wait for room to be given back.
constexpr long GIVE_BACK_WAIT_SECONDS = 1;

std::set<std::string> queues_in(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.insert("/" + it->path().filename().string());
    }
    return names;
}

bool is_mqueue_mount(const char* folder)
{
    struct statfs filesystem { };
    return statfs(folder, &filesystem) == 0 && filesystem.f_type == MQUEUE_FILESYSTEM_MAGIC;
}

// The queues, listed from a thread that unshares its mount namespace, makes every mount there private (nothing it
// mounts shows in the machine's) and mounts the file system on a fresh folder; the namespace ends with the thread.
std::optional<std::set<std::string>> queues_listed_apart()
{
    std::error_code error;
    std::string folder_template = (std::filesystem::temp_directory_path(error) / "velmora-mqueue-XXXXXX").string();
    if (mkdtemp(folder_template.data()) == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path folder = folder_template;
    std::optional<std::set<std::string>> names;
    {
        std::jthread lister = core::start_thread("sim mqueue", [&names, &folder](std::stop_token) {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount("mqueue", folder.c_str(), "mqueue", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                return;
            }
            names = queues_in(folder);
            umount2(folder.c_str(), MNT_DETACH);
        });
    }
    std::filesystem::remove(folder, error);
    return names;
}

} // namespace

std::optional<std::set<std::string>> message_queue_names()
{
    if (is_mqueue_mount(SYSTEM_MQUEUE_FOLDER)) {
        return queues_in(SYSTEM_MQUEUE_FOLDER);
    }
    return queues_listed_apart();
}

std::vector<HeldQueue> queues_held_by(long pid)
{
    std::vector<HeldQueue> held;
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(descriptors, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A queue's descriptor links to "/name" (its place in the mqueue file system, where there is no folder);
        // only such a link is asked what it names, so a file's descriptor costs one readlink.
        std::array<char, 256> target {};
        const ssize_t length = readlink(it->path().c_str(), target.data(), target.size());
        if (length < 2 || static_cast<std::size_t>(length) >= target.size() || target[0] != '/') {
            continue;
        }
        const std::string name(target.data(), static_cast<std::size_t>(length));
        struct stat queue { };
        if (name.find('/', 1) == std::string::npos && is_mqueue_mount(it->path().c_str())
            && stat(it->path().c_str(), &queue) == 0) {
            held.push_back({.name = name, .inode = static_cast<unsigned long long>(queue.st_ino)});
        }
    }
    return held;
}

std::vector<std::pair<std::string, std::string>> message_queues_made(const std::set<std::string>& before,
                                                                     const std::set<HeldQueue>& held)
{
    std::vector<std::pair<std::string, std::string>> made;
    std::set<std::string> read;
    for (const HeldQueue& one : held) {
        if (before.contains(one.name) || !read.insert(one.name).second) {
            continue;
        }
        // Opened without creating it, and read only when it is still the queue the counter held.
        const mqd_t queue = mq_open(one.name.c_str(), O_RDWR | O_NONBLOCK);
        if (queue == static_cast<mqd_t>(-1)) {
            continue;
        }
        struct stat status { };
        mq_attr attributes {};
        if (fstat(queue, &status) != 0 || static_cast<unsigned long long>(status.st_ino) != one.inode
            || mq_getattr(queue, &attributes) != 0) {
            mq_close(queue);
            continue;
        }
        std::string text = one.name + "\n";
        if (attributes.mq_msgsize > 0 && attributes.mq_msgsize <= MESSAGE_MAX_BYTES) {
            std::vector<std::pair<std::string, unsigned>> messages;
            std::string message(static_cast<std::size_t>(attributes.mq_msgsize), '\0');
            for (long i = 0; i < attributes.mq_curmsgs; ++i) {
                unsigned priority = 0;
                const ssize_t got = mq_receive(queue, message.data(), message.size(), &priority);
                if (got < 0) {
                    break;
                }
                messages.emplace_back(message.substr(0, static_cast<std::size_t>(got)), priority);
            }
            // Given back as they came (the highest priority first, and in their order within one), waiting a
            // little for room should one of the counter's helpers have sent meanwhile.
            mq_attr blocking = attributes;
            blocking.mq_flags = 0;
            mq_setattr(queue, &blocking, nullptr);
            for (const auto& [bytes, priority] : messages) {
                text += bytes + "\n";
                timespec until {};
                clock_gettime(CLOCK_REALTIME, &until);
                until.tv_sec += GIVE_BACK_WAIT_SECONDS;
                mq_timedsend(queue, bytes.data(), bytes.size(), priority, &until);
            }
        }
        mq_close(queue);
        made.emplace_back("the POSIX message queue " + one.name, std::move(text));
    }
    return made;
}

} // namespace velmora::sim
