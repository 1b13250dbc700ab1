#include "firmware/S19Memory.h"

#include <algorithm>

#include "firmware/HexDigits.h"

S19Memory::S19Memory() : m_pages(PAGE_COUNT) {}

S19Memory::S19Memory(const S19RecordList& records) : S19Memory() {
    for (const S19Record& record : records) {
        Add(record);
    }
}

// An S9 record repeats the record before it. The S0 header counts: a UPS
// image keeps it as its first row unless the UPS order drops it.
void S19Memory::Add(const S19Record& record) {
    if (record.m_type != "S9") {
        Put(record);
    }
}

// The record's bytes, a page at a time.
void S19Memory::Put(const S19Record& record) {
    const char* digits = record.m_data.data();
    std::size_t left = record.m_data.size() / 2;
    int address = record.m_address;
    if (address < 0) {  // only the bytes from address 0 on count
        const std::size_t below = std::min(left, static_cast<std::size_t>(-static_cast<long long>(address)));
        digits += 2 * below;
        left -= below;
        address += static_cast<int>(below);
    }
    while (left > 0) {
        const auto index = static_cast<std::size_t>(address) / PAGE_SIZE;
        if (index >= PAGE_COUNT) {
            return;
        }
        std::unique_ptr<Page>& page = m_pages[index];
        if (!page) {
            page = std::make_unique<Page>();
        }
        const std::size_t first = static_cast<std::size_t>(address) % PAGE_SIZE;
        const std::size_t count = std::min(left, PAGE_SIZE - first);
        for (std::size_t at = first; at < first + count; ++at, digits += 2) {
            const std::uint8_t value = HexDigits::PairValue(digits[0], digits[1]);
            if (!page->written[at]) {
                page->written[at] = true;
                page->value[at] = value;
            } else if (page->value[at] != value) {
                page->conflict[at] = true;
            }
        }
        address += static_cast<int>(count);
        left -= count;
    }
}
