/*
 * Turns raw bytes into text by copying runs of printable ASCII whole and escaping the bytes
 * between them. The string forms make room for the worst case and let WritePrintableBytes fill it,
 * while QuotedBytes goes byte by byte because it escapes more characters. Outside quotes a
 * backslash stays as it is, so that text cannot always be turned back into the bytes.
 */
#include "base/PrintableBytes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool ShownAsItIs(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// "\\r" for a CR, "\\xHH" for any other byte; returns where it ends.
char* WriteEscape(char* at, unsigned char byte) {
    static const char* HEX = "0123456789ABCDEF";
    *at++ = '\\';
    if (byte == '\r') {
        *at++ = 'r';
    } else {
        *at++ = 'x';
        *at++ = HEX[byte >> 4];
        *at++ = HEX[byte & 0x0F];
    }
    return at;
}

void Append(std::string& shown, unsigned char byte, bool quoted) {
    if (ShownAsItIs(byte) && !(quoted && (byte == '"' || byte == '\\'))) {
        shown += static_cast<char>(byte);
        return;
    }
    char escape[PRINTABLE_GROWTH];
    shown.append(escape, static_cast<std::size_t>(WriteEscape(escape, byte) - escape));
}

// Where the first byte at or after `from` is that needs an escape; the
// bytes are looked at eight at a time, as most texts need none.
std::size_t PlainRunEnd(std::string_view bytes, std::size_t from) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    std::size_t at = from;
    // Only whole words are tested here; the loop below finds the exact byte in a word that stopped
    // the search, and handles the last bytes that fill no word.
    for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        // With the high bits cleared, adding 1 gives at most 0x80 and never carries into the next
        // byte. For example, 0x1F - 0x20 wraps to 0xFF and 0x7F + 1 is 0x80, both with the high
        // bit set, while 0x41 gives 0x21 and 0x42. A borrow can mark the neighbouring byte too,
        // but only in a word that needs an escape anyway.
        const std::uint64_t low = word & ~HIGHS;
        // A byte below 0x20, or 0x7F or above, sets its high bit here.
        const std::uint64_t below = (low - 0x20 * ONES) & ~word;
        const std::uint64_t above = (low + ONES) | word;
        if (((below | above) & HIGHS) != 0) {
            break;
        }
    }
    while (at < bytes.size() && ShownAsItIs(static_cast<unsigned char>(bytes[at]))) {
        ++at;
    }
    return at;
}

}  // namespace

std::string PrintableBytes(std::string_view bytes) {
    std::string shown;
    AppendPrintableBytes(shown, bytes);
    return shown;
}

void AppendPrintableBytes(std::string& shown, std::string_view bytes) {
    const std::size_t size = shown.size();
    // Room for four characters per byte, cut to the real length afterwards: an "a" and a CR get 8
    // and keep 3.
    shown.resize(size + PRINTABLE_GROWTH * bytes.size());
    char* const end = WritePrintableBytes(shown.data() + size, bytes);
    shown.resize(static_cast<std::size_t>(end - shown.data()));
}

char* WritePrintableBytes(char* at, std::string_view bytes) {
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t run = PlainRunEnd(bytes, from);
        std::memcpy(at, bytes.data() + from, run - from);
        at += run - from;
        // A run that reaches the end has no byte after it to escape.
        if (run == bytes.size()) {
            break;
        }
        at = WriteEscape(at, static_cast<unsigned char>(bytes[run]));
        from = run + 1;
    }
    return at;
}

std::string QuotedBytes(std::string_view bytes, std::size_t limit) {
    std::string shown = "\"";
    // The limit counts bytes, not shown characters: "abc" with a limit of 2 gives "ab" in quotes
    // and then (3 bytes in all).
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        Append(shown, static_cast<unsigned char>(bytes[i]), true);
    }
    shown += '"';
    if (bytes.size() > limit) {
        shown += " (" + std::to_string(bytes.size()) + " bytes in all)";
    }
    return shown;
}

std::string HexNumber(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string WithNulsShown(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\0') {
            shown += "\\x00";
        } else {
            shown += c;
        }
    }
    return shown;
}
