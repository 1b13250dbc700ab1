#pragma once

#include <optional>
#include <string>

#include "dialog/PreparedImage.h"
#include "dialog/VersionCheck.h"

class TransferCatalog;
struct TransferProfile;

// "Update Firmware" as the window thread made it: which transfer and the
// catalog that makes its engine, the model of the open device, the version
// check, and what the last preparation wrote to tmp.bin (nothing: none was
// prepared since the start), which is what the update may send.
struct UpdateRequest {
    const TransferProfile* transfer = nullptr;
    const TransferCatalog* transfers = nullptr;
    std::string model;
    // Whether the version is asked around the update (where the transfer checks it).
    bool checkVersion = false;
    VersionCheck versionCheck;
    std::optional<PreparedImage> preparedImage;
};
