#include "base/NumberText.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr int DECIMAL = 10;
constexpr int HEXADECIMAL = 16;

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllHexDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

std::optional<long long> WholeNumber(std::string_view text, bool hexToo) {
    int base = DECIMAL;
    if (hexToo && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
        base = HEXADECIMAL;
    }
    if (base == DECIMAL ? !AllDigits(text) : !AllHexDigits(text)) {
        return std::nullopt;
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value, base);
    if (read.ec != std::errc() || read.ptr != end) {
        return std::nullopt;
    }
    return value;
}

bool IsDecimalNumber(std::string_view text) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        return AllDigits(text);
    }
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = text.substr(point + 1);
    return (whole.empty() || AllDigits(whole)) && (fraction.empty() || AllDigits(fraction)) &&
           !(whole.empty() && fraction.empty());
}
