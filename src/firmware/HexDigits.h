#pragma once

#include <array>
#include <cstdint>

// Hexadecimal digits of either case, read through a table: every digit of
// an image passes through here several times on its way to tmp.bin.
class HexDigits {
public:
    // 0..15 for a hexadecimal digit, -1 for any other character.
    static int Value(char digit) { return VALUES[static_cast<unsigned char>(digit)]; }

    // The byte that two digits spell; 0 when either is not a digit.
    static std::uint8_t PairValue(char high, char low) {
        const int highValue = Value(high);
        const int lowValue = Value(low);
        return highValue < 0 || lowValue < 0 ? 0 : static_cast<std::uint8_t>(highValue * 16 + lowValue);
    }

private:
    static constexpr std::array<std::int8_t, 256> VALUES = [] {
        std::array<std::int8_t, 256> values{};
        values.fill(-1);
        for (int digit = 0; digit < 10; ++digit) {
            values['0' + digit] = static_cast<std::int8_t>(digit);
        }
        for (int digit = 0; digit < 6; ++digit) {
            values['A' + digit] = static_cast<std::int8_t>(10 + digit);
            values['a' + digit] = static_cast<std::int8_t>(10 + digit);
        }
        return values;
    }();
};
