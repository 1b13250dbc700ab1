#pragma once

#include <deque>
#include <string>

// One row of a firmware image.
class RawBlock {
public:
    RawBlock() = default;
    RawBlock(const RawBlock&) = default;
    RawBlock(RawBlock&&) = default;
    RawBlock& operator=(const RawBlock&) = default;
    RawBlock& operator=(RawBlock&&) = default;
    virtual ~RawBlock() = default;

    int m_size = 4;      // size of the row's tmp.bin record: m_length + 4 once finished
    int m_address = 0;   // 16-bit address of the row's first byte
    int m_length = 0;    // data bytes in the row
    std::string m_data;  // data as hexadecimal text, case of the S19 file, "FF" for fill
};

// The rows of an image in sending order, kept in blocks as S19RecordList is.
using RawBlockList = std::deque<RawBlock>;
