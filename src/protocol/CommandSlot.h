#pragma once

#include <array>

// One preset command of the automatic cycle.
struct CommandSlot {
    unsigned char enable = 0;     // 1: sent in the cycle
    std::array<char, 16> text{};  // zero-terminated, zero after the text
};

inline constexpr int PRESET_COUNT = 13;
