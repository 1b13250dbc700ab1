#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "firmware/FirmwareImage.h"
#include "support/TempDir.h"

// An S0 header with the text "HDR", and an end record.
inline constexpr const char* S0_LINE = "S00600004844521B";
inline constexpr const char* S9_LINE = "S9030000FC";

// Upper-case hexadecimal text of some bytes.
inline std::string HexBytes(const std::vector<int>& bytes) {
    std::string text;
    char pair[3];
    for (int byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte & 0xFF));
        text += pair;
    }
    return text;
}

// count consecutive byte values from first on.
inline std::vector<int> Bytes(int first, int count) {
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back((first + i) & 0xFF);
    }
    return bytes;
}

// An S1 line with a correct checksum.
inline std::string S1Line(int address, const std::vector<int>& data) {
    std::vector<int> fields = {static_cast<int>(data.size()) + 3, address >> 8, address & 0xFF};
    fields.insert(fields.end(), data.begin(), data.end());
    int sum = 0;
    for (int byte : fields) {
        sum += byte;
    }
    fields.push_back(~sum & 0xFF);
    return "S1" + HexBytes(fields);
}

// Sixteen data bytes at an address, each its own low address byte.
inline std::string S1Row(int address) {
    return S1Line(address, Bytes(address & 0xFF, 16));
}

inline std::string Fill(int bytes) {
    return std::string(2 * static_cast<std::size_t>(bytes), 'F');
}

inline std::string JoinLines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + end;
    }
    return text;
}

// The rows of an image as (address, data text) pairs.
using RowList = std::vector<std::pair<int, std::string>>;

inline RowList RowsOf(const FirmwareImage& image) {
    RowList rows;
    for (const RawBlock& row : image.Rows()) {
        rows.emplace_back(row.m_address, row.m_data);
    }
    return rows;
}

// An image and the texts of its message boxes, with a directory for its files.
class FirmwareTest : public ::testing::Test {
protected:

    // Reads an S19 text through a file.
    int Read(const std::string& content) {
        return image.ReadS19File(dir.Write("in.s19", content).string());
    }

    // Reads the lines and builds rows of the given size for the target.
    int Build(const std::vector<std::string>& lines, int rowSize, int target = TARGET_UPS) {
        FirmwareImage::Settings settings = image.Current();
        settings.rowSize = rowSize;
        settings.target = target;
        settings.link = rowSize == 128 ? LINK_SERIAL : LINK_HID;
        image.Configure(settings);
        Read(JoinLines(lines));
        return image.BuildRawBlocks();
    }

    TempDir dir;
    FirmwareImage image;
    const std::vector<std::string>& messages = image.Messages();
};
