#pragma once

#include <array>

// The 16-byte frames of the HID firmware transfers.
namespace hid_frames {

using Frame = std::array<unsigned char, 16>;

// Size byte 0x10, the address high byte first (a 16-bit sum, so a carry of the
// low byte goes into the high byte), 8 data bytes, zero fill.
Frame DataFrame(unsigned address, const unsigned char* data);

// The end-of-file frame; the UPS takes size byte 0x10, the card 0x07.
Frame EndFrame(unsigned char first);

}  // namespace hid_frames
