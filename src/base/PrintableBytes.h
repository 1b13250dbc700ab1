#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes from a device or a file as text shows them: printable characters as
// they are, a CR as \r, every other byte as \xHH.
std::string PrintableBytes(std::string_view bytes);
// The same, appended to `shown`: runs that need no escape go in whole.
void AppendPrintableBytes(std::string& shown, std::string_view bytes);
// The same, written at `at`, which has room for PRINTABLE_GROWTH times the
// bytes; returns where the text ends.
inline constexpr std::size_t PRINTABLE_GROWTH = 4;
char* WritePrintableBytes(char* at, std::string_view bytes);

// The same in double quotes (a quote and a backslash escaped too), cut after
// `limit` bytes with the whole count named.
std::string QuotedBytes(std::string_view bytes, std::size_t limit = 64);

// "0x3A", "0xFA00": a number in upper-case hexadecimal with at least `digits` digits.
std::string HexNumber(unsigned value, int digits);

// A device's reply as the log keeps it: every byte as it came, but a NUL as
// the four characters \x00, so that it neither vanishes nor ends the text.
std::string WithNulsShown(std::string_view bytes);
