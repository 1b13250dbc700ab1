// tmp.txt and tmp.bin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"

namespace {

RawBlock Row(int address, int length, const std::string& data) {
    RawBlock row;
    row.m_size = length + 4;
    row.m_address = address;
    row.m_length = length;
    row.m_data = data;
    return row;
}

std::string ByteString(const std::vector<int>& bytes) {
    std::string text;
    for (int byte : bytes) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

class ImageFilesTest : public FirmwareTest {
protected:
    ScopedCurrentDir here{dir.Path()};
};

TEST_F(ImageFilesTest, WritesRowsInListOrder) {
    const std::string e000 = HexBytes(Bytes(0, 16));
    image.m_rawBlocks = {Row(0xE000, 16, e000),
                         // Digits in the file's case, a marker, a pair that is no hex number.
                         Row(0x0C30, 16, "ab" + Fill(11) + "Fb20" + "G1" + "FF")};
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);

    EXPECT_EQ(ReadFileBytes("tmp.txt"),
              "14-e000-10-" + e000 + "\r\n" + "14-0c30-10-ab" + Fill(11) + "Fb20G1FF\r\n");
    std::vector<int> bin = {0x14, 0xE0, 0x00, 0x10};
    for (int byte : Bytes(0, 16)) {
        bin.push_back(byte);
    }
    for (int byte : {0x14, 0x0C, 0x30, 0x10, 0xAB}) {
        bin.push_back(byte);
    }
    for (int i = 0; i < 11; ++i) {
        bin.push_back(0xFF);
    }
    for (int byte : {0xFB, 0x20, 0x00, 0xFF}) {
        bin.push_back(byte);
    }
    EXPECT_EQ(ReadFileBytes("tmp.bin"), ByteString(bin));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ImageFilesTest, RowOf128MakesRecordOf132Bytes) {
    image.m_rawBlocks = {Row(0x8000, 128, HexBytes(Bytes(0, 128)))};
    ASSERT_EQ(image.WriteBinFile("image.bin"), 1);
    const std::string bin = ReadFileBytes("image.bin");
    ASSERT_EQ(bin.size(), 132u);
    EXPECT_EQ(static_cast<unsigned char>(bin[0]), 0x84);
    EXPECT_EQ(static_cast<unsigned char>(bin[1]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(bin[2]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(bin[3]), 0x80);
    EXPECT_EQ(bin.substr(4), ByteString(Bytes(0, 128)));
}

TEST_F(ImageFilesTest, EachWriteReplacesTheFiles) {
    image.m_rawBlocks = {Row(0x8000, 16, Fill(16)), Row(0x8010, 16, Fill(16))};
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    image.m_rawBlocks = {Row(0x9000, 16, HexBytes(Bytes(0x40, 16)))};
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    EXPECT_EQ(ReadFileBytes("tmp.txt"), "14-9000-10-" + HexBytes(Bytes(0x40, 16)) + "\r\n");
    EXPECT_EQ(ReadFileBytes("tmp.bin"), ByteString({0x14, 0x90, 0x00, 0x10}) + ByteString(Bytes(0x40, 16)));

    image.m_rawBlocks.clear();
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    EXPECT_TRUE(std::filesystem::exists("tmp.txt"));
    EXPECT_EQ(std::filesystem::file_size("tmp.txt"), 0u);
    EXPECT_EQ(std::filesystem::file_size("tmp.bin"), 0u);
}

TEST_F(ImageFilesTest, WriteFailuresAreReported) {
    image.m_rawBlocks = {Row(0x8000, 16, Fill(16))};
    struct Case {
        const char* name;
        std::string txtTarget;  // what tmp.txt is: a directory, or a link to this file
        std::string binName;
    };
    for (const Case& c : {Case{"cannot create", "", "no-such-dir/tmp.bin"},
                          Case{"cannot write", "/dev/full", "/dev/full"}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("tmp.txt");
        if (c.txtTarget.empty()) {
            std::filesystem::create_directory("tmp.txt");
        } else {
            std::filesystem::create_symlink(c.txtTarget, "tmp.txt");
        }
        messages.clear();
        EXPECT_EQ(image.WriteTextFile(), 0);
        EXPECT_EQ(image.WriteBinFile(c.binName), 0);
        EXPECT_EQ(messages, (std::vector<std::string>{"TXT File Write Error !", "BIN File Write Error !"}));
    }
}

}  // namespace
