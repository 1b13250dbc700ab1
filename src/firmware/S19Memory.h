#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "firmware/S19Record.h"

// The bytes that the S0 and S1 records of a file put at each address, to tell
// whether an image row carries them where they belong.
class S19Memory {
public:
    S19Memory();
    explicit S19Memory(const S19RecordList& records);

    // One more record of the file, in file order.
    void Add(const S19Record& record);

    // Whether a row may hold this byte at this address: 0xFF (fill) always;
    // any other byte only where the records put it.
    bool Allows(int address, std::uint8_t value) const {
        if (value == 0xFF) {
            return true;
        }
        const Page* page = PageOf(address);
        if (page == nullptr) {
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(address) % PAGE_SIZE;
        return page->conflict[at] || (page->written[at] && page->value[at] == value);
    }

private:
    static constexpr std::size_t PAGE_SIZE = 256;
    // A record may run 252 bytes past the last 16-bit address.
    static constexpr std::size_t PAGE_COUNT = 0x10000 / PAGE_SIZE + 1;

    // The table is kept in pages of 256 addresses, made when a record first
    // puts a byte in them: a file with a few records far apart costs a few
    // pages, not a table of the whole span. A page is a fifth of a kilobyte:
    // each new page of memory costs a fault, and the table of a whole image
    // spans 64 KiB of addresses.
    struct Page {
        std::array<std::uint8_t, PAGE_SIZE> value{};
        std::bitset<PAGE_SIZE> written;   // some record put a byte here
        std::bitset<PAGE_SIZE> conflict;  // records disagree: anything goes
    };

    const Page* PageOf(int address) const {
        const auto index = static_cast<std::size_t>(address) / PAGE_SIZE;
        return address < 0 || index >= PAGE_COUNT ? nullptr : m_pages[index].get();
    }
    void Put(const S19Record& record);

    std::vector<std::unique_ptr<Page>> m_pages;
};
