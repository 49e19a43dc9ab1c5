#include "sim/private_temp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "core/threads.h"

namespace velmora::sim {

namespace {

bool lies_in(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto rest = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rest.empty() && *rest.begin() != ".." && *rest.begin() != ".";
}

// The place `path` lies in, if any.
const OwnPlace* place_of(const std::filesystem::path& path, const std::vector<OwnPlace>& places)
{
    for (const OwnPlace& place : places) {
        if (lies_in(path, place.place)) {
            return &place;
        }
    }
    return nullptr;
}

// The ids of the mounts of the calling thread's namespace (the first field of each line of its mount table).
std::set<std::uint64_t> own_mount_ids()
{
    std::set<std::uint64_t> ids;
    std::ifstream table("/proc/thread-self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::uint64_t id = 0;
        if (fields >> id) {
            ids.insert(id);
        }
    }
    return ids;
}

// What a failed system call says, for the timeline.
std::string failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

std::vector<std::filesystem::path> shared_temp_places()
{
    return {"/tmp", "/var/tmp", "/dev/shm"};
}

std::vector<OwnPlace> session_own_places(const std::filesystem::path& session)
{
    std::vector<OwnPlace> places;
    for (const auto& place : shared_temp_places()) {
        const std::filesystem::path folder = session / "private-temp" / place.relative_path();
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::filesystem::permissions(folder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, error);
        places.push_back({.place = place, .folder = folder});
    }
    return places;
}

std::vector<PlaceBind> own_place_binds(const std::vector<OwnPlace>& places,
                                       const std::vector<std::filesystem::path>& passed)
{
    std::vector<PlaceBind> binds;
    for (std::size_t i = 0; i < passed.size(); ++i) {
        const std::filesystem::path path = passed[i].lexically_normal();
        const OwnPlace* place = place_of(path, places);
        // One that lies in another passed through comes with it, and one passed twice is bound once. A place itself,
        // or a folder above one, is never passed through: the place's own folder covers it.
        const bool with_another = std::any_of(passed.begin(), passed.end(), [&](const auto& other) {
            return place_of(other, places) != nullptr && lies_in(path, other);
        });
        const bool again = std::any_of(passed.begin(), passed.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&path](const auto& other) { return other.lexically_normal() == path; });
        if (place != nullptr && !with_another && !again) {
            binds.push_back({.source = path, .target = place->folder / path.lexically_relative(place->place)});
        }
    }
    for (const OwnPlace& place : places) {
        binds.push_back({.source = place.folder, .target = place.place});
    }
    return binds;
}

std::filesystem::path seen_from_outside(const std::filesystem::path& there, const std::vector<OwnPlace>& places,
                                        const std::vector<std::filesystem::path>& passed)
{
    const std::filesystem::path path = there.lexically_normal();
    for (const auto& through : passed) {
        if (place_of(through, places) != nullptr && (path == through.lexically_normal() || lies_in(path, through))) {
            return path;
        }
    }
    for (const OwnPlace& place : places) {
        if (path == place.place.lexically_normal()) {
            return place.folder;
        }
        if (lies_in(path, place.place)) {
            return place.folder / path.lexically_relative(place.place.lexically_normal());
        }
    }
    return path;
}

PrivateTemp::Made PrivateTemp::make(std::vector<OwnPlace> places, std::vector<std::filesystem::path> passed)
{
    const std::vector<PlaceBind> binds = own_place_binds(places, passed);
    // The spots the paths passed through are bound on: a folder for a folder, an empty file for a file.
    std::error_code error;
    for (const PlaceBind& bind : binds) {
        if (std::filesystem::is_directory(bind.source, error)) {
            std::filesystem::create_directories(bind.target, error);
        } else if (std::filesystem::exists(bind.source, error)) {
            std::filesystem::create_directories(bind.target.parent_path(), error);
            std::ofstream(bind.target, std::ios::app);
        }
    }
    // Made by a thread of its own (a process with threads may not change its own namespace): it leaves the
    // namespace once it is made, kept by the descriptor.
    int descriptor = -1;
    std::set<std::uint64_t> mounts;
    std::string refused;
    {
        const std::jthread maker = core::start_thread("sim private tmp", [&](std::stop_token) {
            if (unshare(CLONE_NEWNS) != 0) {
                refused = failed("unshare(CLONE_NEWNS)");
                return;
            }
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                refused = failed("the mounts made private");
                return;
            }
            for (const PlaceBind& bind : binds) {
                if (!std::filesystem::exists(bind.source, error)) {
                    continue;
                }
                if (mount(bind.source.c_str(), bind.target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
                    refused = failed(bind.source.string() + " bound at " + bind.target.string());
                    return;
                }
            }
            descriptor = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
            if (descriptor < 0) {
                refused = failed("the namespace kept");
                return;
            }
            mounts = own_mount_ids();
        });
    }
    if (descriptor < 0) {
        return {.temp = nullptr, .refused = refused};
    }
    return {.temp = std::make_unique<PrivateTemp>(Namespace {.descriptor = descriptor, .mounts = std::move(mounts)},
                                                  std::move(places), std::move(passed)),
            .refused = {}};
}

PrivateTemp::PrivateTemp(Namespace made, std::vector<OwnPlace> places, std::vector<std::filesystem::path> passed)
    : descriptor_(made.descriptor), mounts_(std::move(made.mounts)), places_(std::move(places)),
      passed_(std::move(passed))
{ }

PrivateTemp::~PrivateTemp()
{
    close(descriptor_);
}

std::string PrivateTemp::entry_path() const
{
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(descriptor_);
}

} // namespace velmora::sim
