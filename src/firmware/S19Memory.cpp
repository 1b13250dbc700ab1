#include "firmware/S19Memory.h"

#include <algorithm>

#include "firmware/HexDigits.h"

namespace {

// An S9 record repeats the record before it. The S0 header counts: a UPS
// image keeps it as its first row unless the UPS order drops it.
bool PutsData(const S19Record& record) {
    return record.m_type != "S9" && record.m_data.size() >= 2;
}

// A record may run 252 bytes past the last 16-bit address.
constexpr int ADDRESS_SPAN = 0x10000 + 0x100;

int DataEnd(const S19Record& record) {
    return record.m_address + static_cast<int>(record.m_data.size() / 2);
}

}  // namespace

S19Memory::S19Memory(const S19RecordList& records) {
    int first = ADDRESS_SPAN;
    int end = 0;
    for (const S19Record& record : records) {
        if (PutsData(record)) {
            first = std::min(first, record.m_address);
            end = std::max(end, DataEnd(record));
        }
    }
    first = std::max(first, 0);
    end = std::min(end, ADDRESS_SPAN);
    if (first >= end) {
        return;
    }
    m_first = first;
    m_bytes.assign(static_cast<std::size_t>(end - first), NO_DATA);
    for (const S19Record& record : records) {
        if (PutsData(record)) {
            Put(record);
        }
    }
}

// Every byte of the record whose address the table holds.
void S19Memory::Put(const S19Record& record) {
    const int offset = record.m_address - m_first;  // where the record's first byte goes
    const int from = std::max(offset, 0);
    const int to = std::min(offset + static_cast<int>(record.m_data.size() / 2), static_cast<int>(m_bytes.size()));
    for (int index = from; index < to; ++index) {
        const char* pair = record.m_data.data() + 2 * static_cast<std::size_t>(index - offset);
        const std::uint8_t value = HexDigits::PairValue(pair[0], pair[1]);
        std::int16_t& cell = m_bytes[static_cast<std::size_t>(index)];
        if (cell == NO_DATA) {
            cell = value;
        } else if (cell != value) {
            cell = CONFLICT;
        }
    }
}
