#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
        const Page* page = PageOf(address);
        if (page == nullptr) {
            return false;
        }
        const std::int16_t cell = (*page)[static_cast<std::size_t>(address) % PAGE_SIZE];
        return cell == CONFLICT || cell == value;
    }

private:
    static constexpr std::int16_t NO_DATA = -1;
    static constexpr std::int16_t CONFLICT = -2;  // records disagree: anything goes
    static constexpr std::size_t PAGE_SIZE = 256;
    // A record may run 252 bytes past the last 16-bit address.
    static constexpr std::size_t PAGE_COUNT = 0x10000 / PAGE_SIZE + 1;

    // The table is kept in pages of 256 addresses, made when a record first
    // puts a byte in them: a file with a few records far apart costs a few
    // pages, not a table of the whole span.
    using Page = std::array<std::int16_t, PAGE_SIZE>;

    const Page* PageOf(int address) const {
        const auto index = static_cast<std::size_t>(address) / PAGE_SIZE;
        return address < 0 || index >= PAGE_COUNT ? nullptr : m_pages[index].get();
    }
    void Put(const S19Record& record);

    std::vector<std::unique_ptr<Page>> m_pages;
};
