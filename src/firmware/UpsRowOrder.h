#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "firmware/RawBlock.h"

class FirmwareImage;

// The order of rows a UPS update sends, worked out while the rows come one
// by one in the order they were built: how many rows at the front the order
// drops and which copies it puts in their place, for the image's link and
// family (FirmwareImage::ReorderForUpsUpdate says which). Searches for an
// address take the last row found there, among the rows that the order keeps.
class UpsRowOrder {
public:
    explicit UpsRowOrder(const FirmwareImage& image);

    void Take(const RawBlock& row);
    // The log line saying why the order cannot be made; nothing when it can.
    std::optional<std::string> Problem() const;
    // Whether the image's settings take an order at all.
    bool Reorders() const { return m_rule != Rule::None; }
    // The rows dropped at the front, known before any row comes.
    std::size_t Dropped() const { return m_dropped; }
    // The copies for the front, in order, marked where the order marks them.
    std::vector<RawBlock> Copies() const;

private:
    enum class Rule { None, HidFamily2, HidFamily1, Serial };
    static constexpr std::size_t RECENT = 4;

    const RawBlock& Recent(std::size_t back) const;  // 1: the row taken last
    RawBlock Marked(const RawBlock& row, const char* marker) const;

    const FirmwareImage& m_image;
    Rule m_rule = Rule::None;
    std::size_t m_dropped = 0;
    int m_markedAddress = 0;
    std::size_t m_rows = 0;
    std::array<RawBlock, RECENT> m_recent;  // the last rows taken, by m_rows modulo RECENT
    // The last row at m_markedAddress among the kept rows, its place, and
    // (family 1) the third and second rows before it.
    std::optional<std::size_t> m_foundAt;
    RawBlock m_found;
    RawBlock m_thirdBefore;
    RawBlock m_secondBefore;
};
