/*
 * Builds the fixed 16-byte frames; bytes not listed in the initializer are zero by the rules of
 * aggregate initialization.
 */
#include "protocol/HidFrames.h"

namespace hid_frames {

Frame DataFrame(unsigned address, const unsigned char* data) {
    // An address of 0x12345 becomes 0x2345, sent as 0x23, then 0x45.
    const unsigned wrapped = address & 0xFFFFU;
    Frame frame{0x10, static_cast<unsigned char>(wrapped >> 8), static_cast<unsigned char>(wrapped & 0xFFU), 0x08};
    for (int i = 0; i < 8; ++i) {
        frame[static_cast<std::size_t>(4 + i)] = data[i];
    }
    return frame;
}

Frame EndFrame(unsigned char first) { return Frame{first, 0x00, 0x00, 0x03, 'E', 'O', 'F'}; }

}  // namespace hid_frames
