#pragma once

#include "base/FirmwareKind.h"
#include "base/LinkMode.h"
#include "firmware/ModelFamily.h"

struct TransferProfile;

inline constexpr int TARGET_UPS = static_cast<int>(FirmwareKind::Ups);
inline constexpr int TARGET_CARD = static_cast<int>(FirmwareKind::Card);

// What the rows of a firmware image are built for: the link and target they
// go over, the UPS family whose order they take and the data bytes of a row.
struct ImageSettings {
    LinkMode link = LINK_HID;
    int target = TARGET_UPS;
    int family = static_cast<int>(ModelFamily::TR);
    int rowSize = 16;

    // The rows the transfer sends, for a model of this family.
    static ImageSettings For(const TransferProfile& transfer, ModelFamily family);
};
