#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The CRC-32 of zlib, gzip and PNG (reflected polynomial 0xEDB88320, initial
// and final value 0xFFFFFFFF), over bytes given in pieces.
class Crc32 {
public:
    void Add(std::string_view bytes);
    std::uint32_t Value() const { return m_value; }

    static std::uint32_t Of(std::string_view bytes);
    // "0x1A2B3C4D": eight upper-case digits.
    static std::string Text(std::uint32_t value);

private:
    std::uint32_t m_value = 0;
};
