/*
 * Derives unit names and the caption list from the parsed option values.
 */
#include "cli/CliOptions.h"

#include <filesystem>
#include <sstream>

std::vector<std::string> CliOptions::UnitNames() const {
    std::vector<std::string> names;
    // Several paths win over several devices; a single one of either gives no names.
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

std::optional<std::vector<std::string>> CliOptions::Selection() const {
    if (!select) {
        return std::nullopt;
    }
    std::vector<std::string> captions;
    std::stringstream list(*select);
    // Captions are kept as typed, spaces included: "a,,b" gives "a", an empty caption and "b".
    for (std::string caption; std::getline(list, caption, ',');) {
        captions.push_back(caption);
    }
    return captions;
}
