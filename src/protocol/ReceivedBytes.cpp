/*
 * Turns a receive buffer into the bytes a device sent, by a search for the first CR and, failing
 * that, a backward trim of trailing zeros.
 */
#include "protocol/ReceivedBytes.h"

#include <algorithm>

namespace {

constexpr unsigned char CR = 0x0D;

}  // namespace

std::string ReceivedBytes(std::span<const unsigned char> buffer) {
    auto end = std::find(buffer.begin(), buffer.end(), CR);
    if (end != buffer.end()) {
        ++end;
    } else {
        // The bytes 41 00 42 00 00 give 41 00 42, the inner zero kept; an all-zero buffer gives an
        // empty string.
        while (end != buffer.begin() && *(end - 1) == 0) {
            --end;
        }
    }
    return std::string(buffer.begin(), end);
}
