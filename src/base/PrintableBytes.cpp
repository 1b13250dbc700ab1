#include "base/PrintableBytes.h"

#include <cstdio>

namespace {

bool ShownAsItIs(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

void Append(std::string& shown, unsigned char byte, bool quoted) {
    static const char* HEX = "0123456789ABCDEF";
    if (byte == '\r') {
        shown += "\\r";
    } else if (!ShownAsItIs(byte) || (quoted && (byte == '"' || byte == '\\'))) {
        shown += "\\x";
        shown += HEX[byte >> 4];
        shown += HEX[byte & 0x0F];
    } else {
        shown += static_cast<char>(byte);
    }
}

}  // namespace

std::string PrintableBytes(std::string_view bytes) {
    std::string shown;
    AppendPrintableBytes(shown, bytes);
    return shown;
}

void AppendPrintableBytes(std::string& shown, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t run = at;
        while (run < bytes.size() && ShownAsItIs(static_cast<unsigned char>(bytes[run]))) {
            ++run;
        }
        shown.append(bytes.data() + at, run - at);
        if (run < bytes.size()) {
            Append(shown, static_cast<unsigned char>(bytes[run]), false);
            ++run;
        }
        at = run;
    }
}

std::string QuotedBytes(std::string_view bytes, std::size_t limit) {
    std::string shown = "\"";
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
