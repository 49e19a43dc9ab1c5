#include "sim/message_queues.h"

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>
#include <sys/mount.h>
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

std::vector<std::pair<std::string, std::string>> message_queues_made(const std::set<std::string>& before)
{
    std::vector<std::pair<std::string, std::string>> made;
    const auto now = message_queue_names();
    if (!now) {
        return made;
    }
    for (const std::string& name : *now) {
        if (before.contains(name)) {
            continue;
        }
        std::string text = name + "\n";
        const mqd_t queue = mq_open(name.c_str(), O_RDWR | O_NONBLOCK);
        mq_attr attributes {};
        if (queue != static_cast<mqd_t>(-1) && mq_getattr(queue, &attributes) == 0 && attributes.mq_msgsize > 0
            && attributes.mq_msgsize <= MESSAGE_MAX_BYTES) {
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
            // Sent back as they came: the highest priority first, and in their order within one.
            for (const auto& [bytes, priority] : messages) {
                text += bytes + "\n";
                mq_send(queue, bytes.data(), bytes.size(), priority);
            }
        }
        if (queue != static_cast<mqd_t>(-1)) {
            mq_close(queue);
        }
        made.emplace_back("the POSIX message queue " + name, std::move(text));
    }
    return made;
}

} // namespace velmora::sim
