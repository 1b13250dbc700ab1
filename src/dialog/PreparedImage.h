#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/Crc32.h"

// What a preparation wrote to tmp.bin, by its length and CRC-32: enough to
// tell that the file an update is about to send is still that one, without
// keeping the bytes (an image can take megabytes).
struct PreparedImage {
    std::size_t bytes = 0;
    std::uint32_t crc32 = 0;

    bool Is(std::string_view image) const { return image.size() == bytes && Crc32::Of(image) == crc32; }
};
