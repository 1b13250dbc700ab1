#include "firmware/ImageFileRows.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "firmware/HexDigits.h"

namespace {

// The three numbers of a row as tmp.txt and tmp.bin print them: lower-case
// hexadecimal with at least 2, 4 and 2 digits, each followed by the
// separator. The same text as "%02x%s%04x%s%02x%s" would give, without
// going through printf for each of the thousands of rows of an image.
class RowHeader {
public:
    RowHeader(const RawBlock& block, std::string_view separator) {
        Put(static_cast<unsigned>(block.m_size), 2, separator);
        Put(static_cast<unsigned>(block.m_address), 4, separator);
        Put(static_cast<unsigned>(block.m_length), 2, separator);
    }

    std::string_view Text() const { return {m_text.data(), m_size}; }

private:
    static constexpr std::size_t MAX_SEPARATOR = 1;

    void Put(unsigned value, std::size_t minDigits, std::string_view separator) {
        constexpr std::string_view DIGITS = "0123456789abcdef";
        std::size_t digits = 1;
        while (digits < 2 * sizeof value && (value >> (4 * digits)) != 0) {
            ++digits;
        }
        for (std::size_t pad = digits; pad < minDigits; ++pad) {
            m_text[m_size++] = '0';
        }
        for (std::size_t digit = digits; digit-- > 0;) {
            m_text[m_size++] = DIGITS[(value >> (4 * digit)) & 0xFU];
        }
        const std::size_t separatorChars = std::min(separator.size(), MAX_SEPARATOR);
        separator.copy(m_text.data() + m_size, separatorChars);
        m_size += separatorChars;
    }

    // Three numbers of up to 8 digits, each with its separator.
    std::array<char, 3 * (2 * sizeof(unsigned) + MAX_SEPARATOR)> m_text{};
    std::size_t m_size = 0;
};

// Text turned into bytes two characters at a time, as HexPairToByte does
// it; a last odd character is a pair too short to read and gives 0.
void AppendPairBytes(std::string& out, std::string_view text) {
    const std::size_t first = out.size();
    out.resize(first + (text.size() + 1) / 2);
    char* byte = out.data() + first;
    std::size_t at = 0;
    for (; at + 1 < text.size(); at += 2) {
        *byte++ = static_cast<char>(HexDigits::PairValue(text[at], text[at + 1]));
    }
    if (at < text.size()) {
        *byte = '\0';
    }
}

}  // namespace

void ImageFileRows::AppendTextLine(std::string& out, const RawBlock& block) {
    out += RowHeader(block, "-").Text();
    out += block.m_data;
}

// The record is the pairs of the numbers and the data as one text: a number
// wider than its field would shift every pair after it. With an even number
// of digits in front, the data's pairs are its own.
void ImageFileRows::AppendBinRecord(std::string& out, std::string& text, const RawBlock& block) {
    const RowHeader header(block, "");
    if (header.Text().size() % 2 == 0) {
        AppendPairBytes(out, header.Text());
        AppendPairBytes(out, block.m_data);
        return;
    }
    text.assign(header.Text());
    text += block.m_data;
    AppendPairBytes(out, text);
}

