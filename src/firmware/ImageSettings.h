#pragma once

#include "base/LinkMode.h"

inline constexpr int TARGET_UPS = 1;
inline constexpr int TARGET_CARD = 2;

// What the rows of a firmware image are built for: the link and target they
// go over, the UPS family whose order they take and the data bytes of a row.
struct ImageSettings {
    LinkMode link = LINK_HID;
    int target = TARGET_UPS;
    int family = 2;
    int rowSize = 16;

    // The rows a UPS (ups) or card update over this link sends.
    static ImageSettings For(LinkMode link, bool ups, int family);
};
