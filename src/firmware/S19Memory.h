#pragma once

#include <cstdint>
#include <vector>

#include "firmware/S19Record.h"

// The bytes that the S0 and S1 records of a file put at each address, to tell
// whether an image row carries them where they belong.
class S19Memory {
public:
    explicit S19Memory(const S19RecordList& records);

    // Whether a row may hold this byte at this address: 0xFF (fill) always;
    // any other byte only where the records put it.
    bool Allows(int address, std::uint8_t value) const {
        if (value == 0xFF) {
            return true;
        }
        const int index = address - m_first;
        if (index < 0 || index >= static_cast<int>(m_bytes.size())) {
            return false;
        }
        const std::int16_t cell = m_bytes[static_cast<std::size_t>(index)];
        return cell == CONFLICT || cell == value;
    }

private:
    static constexpr std::int16_t NO_DATA = -1;
    static constexpr std::int16_t CONFLICT = -2;  // records disagree: anything goes

    void Put(const S19Record& record);

    // Only the addresses from the lowest to the highest one the records
    // cover are kept: a small file needs no table of the whole span.
    int m_first = 0;
    std::vector<std::int16_t> m_bytes;  // m_bytes[i] is the byte at m_first + i
};
