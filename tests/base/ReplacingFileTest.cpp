// Files replaced together: both new, or, when one cannot take its place,
// both as they were, and no temporary file left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "base/ReplacingFile.h"

namespace {

// Counts entries of every kind, folders included, without going into them, so a leftover temporary
// file shows as one too many.
std::size_t FilesIn(const std::filesystem::path& dir) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++count;
    }
    return count;
}

TEST(ReplacingFileTest, FilesCommittedTogetherAreAllNewOrAllAsTheyWere) {
    struct Case {
        const char* name;
        bool firstExists;
        bool secondTurnsIntoAFolder;  // after both were written, before they are put in place
    };
    // The third case differs from the second in that undoing the first file means removing it, not
    // restoring old content.
    for (const Case& c : {Case{"both in place", true, false}, Case{"second refused", true, true},
                          Case{"second refused, first was new", false, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path first = dir.Path() / "tmp.txt";
        const std::filesystem::path second = dir.Path() / "tmp.bin";
        if (c.firstExists) {
            dir.Write("tmp.txt", "old text");
        }
        dir.Write("tmp.bin", "old image");
        ReplacingFile text;
        ReplacingFile image;
        ASSERT_TRUE(text.Create(first) && text.Write("new text"));
        ASSERT_TRUE(image.Create(second) && image.Write("new image"));
        // Both files are written by now, so the refusal can only come from putting them in place.
        // A folder under the second name cannot be replaced by a file.
        if (c.secondTurnsIntoAFolder) {
            std::filesystem::remove(second);
            std::filesystem::create_directory(second);
        }
        const bool committed = ReplacingFile::CommitTogether({&text, &image}, ReplacingFile::Durability::Cached);
        EXPECT_EQ(committed, !c.secondTurnsIntoAFolder);
        if (committed) {
            EXPECT_EQ(ReadFileBytes(first), "new text");
            EXPECT_EQ(ReadFileBytes(second), "new image");
        } else {
            EXPECT_EQ(image.Problem(), second.string() + " is not a regular file");
            EXPECT_EQ(std::filesystem::exists(first), c.firstExists);
            // When the first file was new, nothing may remain of it, and reading the absent file
            // gives an empty string.
            EXPECT_EQ(ReadFileBytes(first), c.firstExists ? "old text" : "");
        }
        // The second name counts in every case, as file or as folder. The first is there if it
        // existed before or was committed: 2, 2 and 1 entries for the three cases.
        EXPECT_EQ(FilesIn(dir.Path()), c.firstExists || committed ? 2U : 1U);
    }
}

}  // namespace
