#pragma once

#include <span>
#include <string>

// What a device put into a buffer that was cleared before it came: the bytes
// up to and including the first CR; without a CR, up to the last non-zero
// byte, as zero bytes at the end cannot be told from the cleared rest (or
// from the zero fill of a HID report).
std::string ReceivedBytes(std::span<const unsigned char> buffer);
