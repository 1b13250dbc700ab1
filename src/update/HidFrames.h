#pragma once

#include <array>
#include <cstdint>

// The 16-byte frames of the HID firmware transfers.
namespace hid_frames {

using Frame = std::array<unsigned char, 16>;

// Size byte 0x10, the address high byte first (a 16-bit sum, so a carry of the
// low byte goes into the high byte), 8 data bytes, zero fill.
inline Frame DataFrame(unsigned address, const unsigned char* data) {
    const unsigned wrapped = address & 0xFFFFU;
    Frame frame{0x10, static_cast<unsigned char>(wrapped >> 8), static_cast<unsigned char>(wrapped & 0xFFU), 0x08};
    for (int i = 0; i < 8; ++i) {
        frame[static_cast<std::size_t>(4 + i)] = data[i];
    }
    return frame;
}

// The end-of-file frame; the UPS takes size byte 0x10, the card 0x07.
inline Frame EndFrame(unsigned char first) { return Frame{first, 0x00, 0x00, 0x03, 'E', 'O', 'F'}; }

}  // namespace hid_frames
