#pragma once

#include <optional>
#include <string>

#include "dialog/VersionCheck.h"

struct UpdateStart;

// "Update Firmware" as the window thread made it: which update, the model
// of the open device, the version check, and the bytes the last preparation
// wrote to tmp.bin (nothing: none was prepared since the start), which are
// what the update may send.
struct UpdateRequest {
    const UpdateStart* update = nullptr;
    std::string model;
    // Whether the version is asked around the update (a UPS update only).
    bool checkVersion = false;
    VersionCheck versionCheck;
    std::optional<std::string> preparedImage;
};
