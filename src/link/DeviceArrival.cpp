#include "link/DeviceArrival.h"

#include <poll.h>
#include <sys/inotify.h>

#include <map>

#include "base/FdWait.h"
#include "base/UniqueFd.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t NODE_EVENTS = IN_CREATE | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t FOLDER_EVENTS = IN_CREATE | IN_MOVED_TO;

// The folder above `path`; for a relative one without any, the working folder.
fs::path Above(const fs::path& path) {
    return path.has_parent_path() || path.is_absolute() ? path.parent_path() : fs::path(".");
}

// What to watch: each folder, or the nearest existing one above it for the
// folder to be made. An empty folder is the working folder, as the folder
// of a node named without one ("hidraw0").
std::map<fs::path, std::uint32_t> WatchPlan(const std::vector<fs::path>& folders) {
    std::map<fs::path, std::uint32_t> masks;
    for (const fs::path& named : folders) {
        const fs::path folder = named.empty() ? fs::path(".") : named;
        std::error_code error;
        if (fs::is_directory(folder, error)) {
            masks[folder] |= NODE_EVENTS;
            continue;
        }
        fs::path above = Above(folder);
        for (fs::path next; !fs::is_directory(above, error) && (next = Above(above)) != above;) {
            above = std::move(next);
        }
        if (fs::is_directory(above, error)) {
            masks[above] |= FOLDER_EVENTS;
        }
    }
    return masks;
}

// Watches until the plan holds still: a folder made between looking and
// watching its parent shows in the next plan, so no creation goes unseen.
void Arm(int inotify, const std::vector<fs::path>& folders) {
    std::map<fs::path, std::uint32_t> armed;
    for (std::map<fs::path, std::uint32_t> plan = WatchPlan(folders); plan != armed; plan = WatchPlan(folders)) {
        for (const auto& [folder, mask] : plan) {
            // A folder that vanished in between is armed through its parent next time.
            inotify_add_watch(inotify, folder.c_str(), mask);
        }
        armed = std::move(plan);
    }
}

void Drain(int inotify) {
    alignas(inotify_event) char events[4096];
    while (::read(inotify, events, sizeof events) > 0) {
    }
}

}  // namespace

bool DeviceArrival::WaitUntil(const std::vector<fs::path>& folders, Clock::time_point deadline,
                              const std::function<bool()>& present) {
    const UniqueFd inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    for (;;) {
        // Armed before asking: a device that comes in between still wakes the wait.
        if (inotify.IsValid()) {
            Arm(inotify.Get(), folders);
        }
        if (present()) {
            return true;
        }
        if (!inotify.IsValid() ||
            WaitForFd(inotify.Get(), POLLIN, deadline, m_interrupter.Fd()) != FdWait::Ready) {
            return false;
        }
        Drain(inotify.Get());
    }
}
