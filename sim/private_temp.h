#pragma once
// Temporary folders of the counter's own: a mount namespace (its mounts private, so nothing made there shows in the
// machine's) in which each of the machine's shared temporary places (/tmp, /var/tmp, /dev/shm) is covered by a folder
// of the session, as a service manager gives a service a private temporary folder. The counter's process enters it
// before it runs the program (velmora_sim_subreaper), and every process it starts is in it: whatever stands in those
// places is the counter's, and nothing another program of the machine writes in its own /tmp enters what is judged.
// What must stay reachable there (the display's X socket folder and authority file, the simulation's own output and
// program when they lie in one of those places) is passed through: the machine's own, at the same path.
//
// The namespace is kept by this object (a descriptor of it) until it is destroyed, so the mounts it holds stay and
// keep their ids: a file written through one of them was written by a process of the namespace, known by its mount
// whatever became of the writer since.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora::sim {

// The machine's shared temporary places a program writes in by default.
std::vector<std::filesystem::path> shared_temp_places();

// A shared place and the folder of the session that stands there in the counter's namespace.
struct OwnPlace {
    std::filesystem::path place {};
    std::filesystem::path folder {};
};

// The session's own folders for the shared places, `<session>/private-temp/<place>`, made as the machine's are
// (every account may write there, its own entries only).
std::vector<OwnPlace> session_own_places(const std::filesystem::path& session);

// One mount of the namespace: `source` (as this process sees it) bound at `target`.
struct PlaceBind {
    std::filesystem::path source {};
    std::filesystem::path target {};
    bool operator==(const PlaceBind&) const = default;
};

// The mounts that make `places`, in the order they are made: each path of `passed` that lies in one of the places
// first bound onto its spot in that place's folder (the same path once the folder covers the place), once, then each
// folder over its place. A path passed that lies in none of the places needs nothing; a place itself, or a folder
// above one (a log folder that is /tmp), is not passed through: the place's folder stands there.
std::vector<PlaceBind> own_place_binds(const std::vector<OwnPlace>& places,
                                       const std::vector<std::filesystem::path>& passed);

// Where `there`, a path as a process of the namespace names it, is as this process sees it.
std::filesystem::path seen_from_outside(const std::filesystem::path& there, const std::vector<OwnPlace>& places,
                                        const std::vector<std::filesystem::path>& passed);

class PrivateTemp {
public:
    // The namespace, or why it cannot be had (it needs the administrator's capability).
    struct Made {
        std::unique_ptr<PrivateTemp> temp {};
        std::string refused {};
    };
    // Makes the spots the paths passed through are bound on, then the namespace; the folders must exist.
    static Made make(std::vector<OwnPlace> places, std::vector<std::filesystem::path> passed);
    ~PrivateTemp();
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;

    // The path by which another process enters the namespace (setns), while this object lives.
    std::string entry_path() const;
    // Whether the mount of that id is one of the namespace's.
    bool holds_mount(std::uint64_t mount_id) const { return mounts_.contains(mount_id); }
    // See seen_from_outside.
    std::filesystem::path seen_from_outside(const std::filesystem::path& there) const
    {
        return velmora::sim::seen_from_outside(there, places_, passed_);
    }
    const std::vector<OwnPlace>& places() const { return places_; }

    // Through make() only.
    struct Namespace {
        int descriptor = -1;
        std::set<std::uint64_t> mounts {};
    };
    PrivateTemp(Namespace made, std::vector<OwnPlace> places, std::vector<std::filesystem::path> passed);

private:
    const int descriptor_;
    const std::set<std::uint64_t> mounts_;
    const std::vector<OwnPlace> places_;
    const std::vector<std::filesystem::path> passed_;
};

} // namespace velmora::sim
