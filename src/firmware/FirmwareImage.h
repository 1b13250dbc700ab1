#pragma once

#include <list>
#include <string>

#include "firmware/RawBlock.h"
#include "firmware/S19Record.h"

inline constexpr int TARGET_UPS = 1;
inline constexpr int TARGET_CARD = 2;

// The firmware image being prepared: its settings, the records of the last
// S19 file read and the rows built from them.
class FirmwareImage {
public:
    virtual ~FirmwareImage() = default;

    int m_rowSize = 16;
    int m_family = 2;
    int m_link = 1;
    int m_target = TARGET_UPS;
    std::list<RawBlock> m_rawBlocks;
    std::list<S19Record> m_s19Records;
};
