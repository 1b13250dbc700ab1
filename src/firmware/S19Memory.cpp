#include "firmware/S19Memory.h"

#include <string_view>

#include "firmware/FirmwareImage.h"

S19Memory::S19Memory(const std::list<S19Record>& records) : m_bytes(ADDRESS_SPAN, NO_DATA) {
    for (const S19Record& record : records) {
        // An S9 record repeats the record before it. The S0 header counts:
        // a UPS image keeps it as its first row unless the UPS order drops it.
        if (record.m_type == "S9") {
            continue;
        }
        const std::string_view data = record.m_data;
        for (std::size_t pair = 0; 2 * pair + 1 < data.size(); ++pair) {
            Put(record.m_address + static_cast<int>(pair),
                FirmwareImage::HexPairToByte(data.substr(2 * pair, 2)));
        }
    }
}

void S19Memory::Put(int address, std::uint8_t value) {
    if (address < 0 || address >= ADDRESS_SPAN) {
        return;
    }
    std::int16_t& cell = m_bytes[static_cast<std::size_t>(address)];
    if (cell == NO_DATA) {
        cell = value;
    } else if (cell != value) {
        cell = CONFLICT;
    }
}

bool S19Memory::Allows(int address, std::uint8_t value) const {
    if (value == 0xFF) {
        return true;
    }
    if (address < 0 || address >= ADDRESS_SPAN) {
        return false;
    }
    const std::int16_t cell = m_bytes[static_cast<std::size_t>(address)];
    return cell == CONFLICT || cell == value;
}
