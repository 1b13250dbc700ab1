#pragma once

#include "base/FirmwareKind.h"

// Which link is open; LINK_CARD is only a control layout, never stored.
using LinkMode = int;

inline constexpr LinkMode LINK_NONE = 0;
inline constexpr LinkMode LINK_HID = 1;
inline constexpr LinkMode LINK_SERIAL = 2;
inline constexpr LinkMode LINK_CARD = 3;

// The control layout of a unit open over HID: the card has its own.
constexpr int HidLayoutOf(FirmwareKind firmware) { return firmware == FirmwareKind::Card ? LINK_CARD : LINK_HID; }
