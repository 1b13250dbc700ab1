/*
 * Keeps a running checksum in zlib's finished form, so Value can be read between calls and
 * Add("ab") followed by Add("c") equals Of("abc").
 */
#include "base/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

// An empty view never reaches zlib, whose crc32 returns its start value for a null pointer and
// would lose the running one.
void Crc32::Add(std::string_view bytes) {
    // zlib takes at most UINT_MAX bytes at a time.
    while (!bytes.empty()) {
        const std::size_t piece = std::min<std::size_t>(bytes.size(), UINT_MAX);
        m_value = static_cast<std::uint32_t>(
            crc32(m_value, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece)));
        bytes.remove_prefix(piece);
    }
}

std::uint32_t Crc32::Of(std::string_view bytes) {
    Crc32 crc;
    crc.Add(bytes);
    return crc.Value();
}

std::string Crc32::Text(std::uint32_t value) {
    // Room for "0x", eight digits and the terminating NUL: 2 + 8 + 1 = 11.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}
