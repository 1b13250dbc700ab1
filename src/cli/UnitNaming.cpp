#include "cli/UnitNaming.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "cli/CliOptions.h"
#include "cli/TerminalView.h"
#include "dialog/CTestDlg.h"
#include "link/DeviceScan.h"
#include "link/HidrawEnumeration.h"

namespace {

bool SameNode(const std::filesystem::path& one, const std::filesystem::path& other) {
    std::error_code error;
    return std::filesystem::weakly_canonical(one, error) == std::filesystem::weakly_canonical(other, error);
}

// The attached unit each device of the run stands for, where it is one
// alone: the node a path names, or the one unit an entry matches.
std::vector<std::optional<AttachedDevice>> AttachedUnits(const CliOptions& options) {
    std::vector<std::optional<AttachedDevice>> units;
    if (options.paths.size() > 1) {
        const std::vector<AttachedDevice> attached = DeviceScan::Scan(HidrawRoot());
        for (const std::string& path : options.paths) {
            const auto unit = std::find_if(attached.begin(), attached.end(),
                                           [&path](const AttachedDevice& device) { return SameNode(device.node, path); });
            units.push_back(unit == attached.end() ? std::nullopt : std::optional(*unit));
        }
        return units;
    }
    TerminalView view;
    CTestDlg dialog(view);
    dialog.OnInitDialog();
    for (const int device : options.devices) {
        dialog.SelectDevice(device);
        const std::vector<AttachedDevice> matching = dialog.MatchingUnits();
        units.push_back(matching.size() == 1 ? std::optional(matching.front()) : std::nullopt);
    }
    dialog.CloseDialog();
    return units;
}

bool IsFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::vector<std::string> UnitNaming::Of(const CliOptions& options) {
    const std::vector<std::string> given = options.UnitNames();
    const std::vector<std::optional<AttachedDevice>> units = AttachedUnits(options);
    // A name that picks one unit of the run: there, a folder name, and no other unit's.
    const auto picks = [&units](const std::string AttachedDevice::*field, std::size_t i) {
        if (!units[i] || !IsFolderName((*units[i]).*field)) {
            return false;
        }
        return std::count_if(units.begin(), units.end(), [&](const std::optional<AttachedDevice>& other) {
                   return other && (*other).*field == (*units[i]).*field;
               }) == 1;
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < given.size(); ++i) {
        names.push_back(picks(&AttachedDevice::serial, i)    ? units[i]->serial
                        : picks(&AttachedDevice::usbPort, i) ? units[i]->usbPort
                                                              : given[i]);
    }
    // A unit named by its serial number may meet another's node name.
    const std::set<std::string> distinct(names.begin(), names.end());
    return distinct.size() == names.size() ? names : given;
}
