#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "firmware/S19Record.h"

// The bytes that the S0 and S1 records of a file put at each address, to tell
// whether an image row carries them where they belong.
class S19Memory {
public:
    explicit S19Memory(const std::list<S19Record>& records);

    // Whether a row may hold this byte at this address: 0xFF (fill) always;
    // any other byte only where the records put it.
    bool Allows(int address, std::uint8_t value) const;

private:
    static constexpr std::int16_t NO_DATA = -1;
    static constexpr std::int16_t CONFLICT = -2;  // records disagree: anything goes
    // A record may run 252 bytes past the last 16-bit address.
    static constexpr int ADDRESS_SPAN = 0x10000 + 0x100;

    void Put(int address, std::uint8_t value);

    std::vector<std::int16_t> m_bytes;
};
