// tmp.txt and tmp.bin.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FirmwareTestSupport.h"

namespace {

// Makes rows by hand, writes them with WriteTextFile and WriteBinFile and compares the files byte
// by byte. In tmp.bin a row is a size byte, the address with its high byte first, a length byte
// and the data, so the size is the length plus 4; tmp.txt lists the same fields as hex text
// between dashes. The listing only appears once WriteBinFile has succeeded, so the tests write the
// text first, the binary second, and read after both. Failures are seen as a return of 0, a
// message box text and FileProblem.
RawBlock Row(int address, int length, const std::string& data) {
    RawBlock row;
    row.m_size = length + 4;
    row.m_address = address;
    row.m_length = length;
    row.m_data = data;
    return row;
}

// Appending one character at a time keeps zero bytes, where a string made from a C literal would
// end at the first one.
std::string ByteString(const std::vector<int>& bytes) {
    std::string text;
    for (int byte : bytes) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

class ImageFilesTest : public FirmwareTest {
protected:
    // Relative names such as tmp.txt land in the test's own directory. The base class holds that
    // directory, so it is made before this member and outlives it.
    ScopedCurrentDir here{dir.Path()};
};

TEST_F(ImageFilesTest, WritesRowsInListOrder) {
    // The higher address comes first, so a writer that sorted by address would fail.
    const std::string e000 = HexBytes(Bytes(0, 16));
    image.SetRows({Row(0xE000, 16, e000),
                         // Digits in the file's case, a marker, a pair that is no hex number.
                         Row(0x0C30, 16, "ab" + Fill(11) + "Fb20" + "G1" + "FF")});
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);

    EXPECT_EQ(ReadFileBytes("tmp.txt"),
              "14-e000-10-" + e000 + "\r\n" + "14-0c30-10-ab" + Fill(11) + "Fb20G1FF\r\n");
    // 0x14 is 20, the 16 data bytes plus the 4 bytes in front of them.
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
    // The pair G1 becomes 0x00 and the FF after it is still read correctly, so a bad pair costs
    // its own byte and shifts nothing. The listing keeps G1 as it stands.
    for (int byte : {0xFB, 0x20, 0x00, 0xFF}) {
        bin.push_back(byte);
    }
    EXPECT_EQ(ReadFileBytes("tmp.bin"), ByteString(bin));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ImageFilesTest, RowOf128MakesRecordOf132Bytes) {
    image.SetRows({Row(0x8000, 128, HexBytes(Bytes(0, 128)))});
    ASSERT_EQ(image.WriteBinFile("image.bin"), 1);
    const std::string bin = ReadFileBytes("image.bin");
    ASSERT_EQ(bin.size(), 132u);
    // 128 plus 4 is 132, or 0x84. The cast matters where char is signed, since the byte would
    // otherwise compare as -124.
    EXPECT_EQ(static_cast<unsigned char>(bin[0]), 0x84);
    EXPECT_EQ(static_cast<unsigned char>(bin[1]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(bin[2]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(bin[3]), 0x80);
    EXPECT_EQ(bin.substr(4), ByteString(Bytes(0, 128)));
}

// The second image is shorter than the first, 20 bytes after 40, so appending to the old file or
// leaving its tail in place would show.
TEST_F(ImageFilesTest, EachWriteReplacesTheFiles) {
    image.SetRows({Row(0x8000, 16, Fill(16)), Row(0x8010, 16, Fill(16))});
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    image.SetRows({Row(0x9000, 16, HexBytes(Bytes(0x40, 16)))});
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    EXPECT_EQ(ReadFileBytes("tmp.txt"), "14-9000-10-" + HexBytes(Bytes(0x40, 16)) + "\r\n");
    EXPECT_EQ(ReadFileBytes("tmp.bin"), ByteString({0x14, 0x90, 0x00, 0x10}) + ByteString(Bytes(0x40, 16)));

    // An image without rows is still written successfully, and it empties both files instead of
    // leaving the previous image in them.
    image.SetRows({});
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    EXPECT_TRUE(std::filesystem::exists("tmp.txt"));
    EXPECT_EQ(std::filesystem::file_size("tmp.txt"), 0u);
    EXPECT_EQ(std::filesystem::file_size("tmp.bin"), 0u);
}

TEST_F(ImageFilesTest, WriteFailuresAreReportedAndNothingOutsideIsTouched) {
    image.SetRows({Row(0x8000, 16, Fill(16))});
    std::filesystem::create_directory("elsewhere");
    const std::string kept = "not ours";
    std::ofstream("elsewhere/kept") << kept;
    struct Case {
        const char* name;
        std::string txtTarget;  // what tmp.txt is: a directory, or a link to this file
        std::string binName;
        const char* problem;
    };
    for (const Case& c : {Case{"cannot create", "", "no-such-dir/tmp.bin", "No such file or directory"},
                          Case{"link out of the folder", "elsewhere/kept", "/dev/full", "not a regular file"},
                          Case{"device node", "/dev/full", "/dev/null", "not a regular file"}}) {
        SCOPED_TRACE(c.name);
        // The previous round left a directory or a link here. For a link, remove_all takes away
        // the link itself and not the file it points to.
        std::filesystem::remove_all("tmp.txt");
        if (c.txtTarget.empty()) {
            std::filesystem::create_directory("tmp.txt");
        } else {
            std::filesystem::create_symlink(c.txtTarget, "tmp.txt");
        }
        // Empties the list, so the comparison below sees the two messages of this round alone.
        image.TakeMessages();
        EXPECT_EQ(image.WriteTextFile(), 0);
        if (!c.txtTarget.empty()) {
            EXPECT_NE(image.FileProblem().find("tmp.txt is a symbolic link"), std::string::npos) << image.FileProblem();
        }
        // The binary is tried even though the listing failed, and it posts a box of its own.
        EXPECT_EQ(image.WriteBinFile(c.binName), 0);
        EXPECT_NE(image.FileProblem().find(c.problem), std::string::npos) << image.FileProblem();
        EXPECT_EQ(messages, (std::vector<std::string>{"TXT File Write Error !", "BIN File Write Error !"}));
    }
    // Writing through the link would have changed this text, and renaming a new file over the
    // device would have turned the node into a regular file.
    EXPECT_EQ(ReadFileBytes("elsewhere/kept"), kept);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    // No temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        // A leading dot is taken as the mark of a temporary name; none of the names the test
        // itself creates has one.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

// The preparation's pair is replaced together: when tmp.bin cannot be
// written, tmp.txt keeps the listing of the image tmp.bin still holds.
TEST_F(ImageFilesTest, TmpTxtWaitsForTmpBinAndStaysAsItWasWhenTmpBinFails) {
    std::ofstream("tmp.txt") << "old listing";
    // A directory in the place of tmp.bin makes the second half of the pair fail.
    std::filesystem::create_directory("tmp.bin");
    image.SetRows({Row(0x8000, 16, Fill(16))});
    // Success here means that the listing is ready, not that tmp.txt has changed.
    ASSERT_EQ(image.WriteTextFile(), 1);
    EXPECT_EQ(ReadFileBytes("tmp.txt"), "old listing");
    EXPECT_EQ(image.WriteBinFile("tmp.bin"), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"BIN File Write Error !"}));
    EXPECT_EQ(ReadFileBytes("tmp.txt"), "old listing");
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    // With the obstacle gone both writes are made again, and the new listing appears.
    std::filesystem::remove("tmp.bin");
    ASSERT_EQ(image.WriteTextFile(), 1);
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    EXPECT_EQ(ReadFileBytes("tmp.txt"), "14-8000-10-" + Fill(16) + "\r\n");
}

// A reader of tmp.bin sees the old image or the new one, never a mix: the
// new one is renamed into place, so a descriptor opened before still reads
// the old bytes whole.
TEST_F(ImageFilesTest, TheFilesAreReplacedWholeAtOnce) {
    image.SetRows({Row(0x8000, 16, Fill(16))});
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    std::ifstream before("tmp.bin", std::ios::binary);
    image.SetRows({Row(0x9000, 16, HexBytes(Bytes(0x40, 16))), Row(0x9010, 16, Fill(16))});
    ASSERT_EQ(image.WriteBinFile("tmp.bin"), 1);
    // Read only now, after the replacement, through the stream opened before it. The extra
    // parentheses keep this from being parsed as a function declaration.
    const std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    EXPECT_EQ(old, ByteString({0x14, 0x80, 0x00, 0x10}) + std::string(16, '\xFF'));
    EXPECT_EQ(ReadFileBytes("tmp.bin").size(), 40U);
    // A renamed file keeps the mode it was created with, so a temporary file private to its owner
    // would leave tmp.bin unreadable for other users.
    EXPECT_EQ(std::filesystem::status("tmp.bin").permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
}

}  // namespace
