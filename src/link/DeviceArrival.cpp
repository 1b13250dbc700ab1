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

// What to watch: each folder, or the nearest existing one above it for the
// folder to be made.
std::map<fs::path, std::uint32_t> WatchPlan(const std::vector<fs::path>& folders) {
    std::map<fs::path, std::uint32_t> masks;
    for (const fs::path& folder : folders) {
        std::error_code error;
        if (fs::is_directory(folder, error)) {
            masks[folder] |= NODE_EVENTS;
            continue;
        }
        fs::path above = folder.parent_path();
        while (!above.empty() && above != above.parent_path() && !fs::is_directory(above, error)) {
            above = above.parent_path();
        }
        if (!above.empty()) {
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
