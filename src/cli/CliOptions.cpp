/*
 * Names the units of a run: several paths give their last components (/dev/hidraw3 gives hidraw3),
 * several entries their numbers, one device none.
 */
#include "cli/CliOptions.h"

#include <filesystem>

std::vector<std::string> CliOptions::UnitNames() const {
    std::vector<std::string> names;
    if (paths.size() > 1) {
        for (const std::string& path : paths) {
            names.push_back(std::filesystem::path(path).filename().string());
        }
    } else if (devices.size() > 1) {
        for (const int device : devices) {
            names.push_back(std::to_string(device));
        }
    }
    return names;
}
