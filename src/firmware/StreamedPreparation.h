#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Crc32.h"
#include "base/ReplacingFile.h"
#include "firmware/RawBlock.h"
#include "firmware/S19Memory.h"

class FirmwareImage;

// The steps of a preparation straight from the S19 file to tmp.txt and
// tmp.bin, keeping neither its records nor its rows: the largest file the
// reader takes (16 MiB, some 380 000 records) costs little more memory than
// a small one. The reading takes the image's own parts (the reader,
// RowBuilder, UpsRowOrder, the checks, ImageFileRows) and finds what the
// steps decide: the records' faults, the rows, the UPS order, the rows'
// shapes, the file's bytes at each address. The rows go on as the lines and
// records of the two files, kept until they are checked against the file's
// bytes; should they come to more than KEPT_BYTES, they are dropped and the
// file is read a second time, each row then checked and written as it comes.
// A file that is not as it was at the first reading is then refused.
//
// Each step returns what FirmwareImage's step of the same name returns after
// the steps before it, and the files come out as those steps write them; the
// boxes, the file problem, the read report and a stop go through the image,
// in the same order. The image's own lists of records and rows are not
// touched.
class StreamedPreparation {
public:
    // `upsOrder`: the rows take the order of a UPS update (ReorderForUpsUpdate
    // is called); `keepBytes`: TakeBinBytes gives tmp.bin's bytes.
    StreamedPreparation(FirmwareImage& image, bool upsOrder, bool keepBytes);
    ~StreamedPreparation();
    StreamedPreparation(const StreamedPreparation&) = delete;
    StreamedPreparation& operator=(const StreamedPreparation&) = delete;

    // The first reading, with the image's settings as they are now.
    int ReadS19File(const std::string& path);
    int BuildRawBlocks();
    std::optional<std::string> CheckBuildInput() const;
    std::optional<std::string> ReorderForUpsUpdate() const;
    // The shapes, then the second reading: the rows' bytes against the file,
    // both files written beside their places.
    std::optional<std::string> CheckImageRows();
    int WriteTextFile();
    // tmp.bin, and both files put in place.
    int WriteBinFile();

    // What the files of the rows may take in memory: those of a whole 64 KiB
    // image (270 KB at most, in any row size) nearly three times over.
    static constexpr std::size_t KEPT_BYTES = 768 * 1024;

    std::size_t Rows() const { return m_copies.size() + m_keptRows; }
    std::size_t ImageBytes() const { return m_imageBytes; }
    std::uint32_t ImageCrc32() const { return m_crc.Value(); }
    std::string TakeBinBytes();

private:
    class FirstReading;
    class SecondReading;

    // The row's line and record in the kept files, until they grow too large.
    void Keep(const RawBlock& row);
    std::optional<std::string> CheckKept() const;
    // Both files created, and the UPS order's copies written.
    void StartFiles();
    std::optional<std::string> ReadAgain();
    // The row's record, checked against the file's bytes unless it is a
    // copy, and its line, to the files.
    std::optional<std::string> Write(const RawBlock& row, bool checked);
    // Records already checked, to tmp.bin.
    void Append(std::string_view records);
    void Flush(bool last);
    void Discard();

    FirmwareImage& m_image;
    bool m_upsOrder;
    bool m_keepBytes;
    std::string m_path;

    // What the first reading found.
    int m_read = 0;
    std::size_t m_records = 0;
    bool m_built = false;
    std::size_t m_dropped = 0;  // rows the UPS order drops at the front
    std::size_t m_keptRows = 0;
    std::optional<std::string> m_orderProblem;
    std::optional<std::string> m_shapeProblem;  // the first kept row of the wrong shape
    std::vector<RawBlock> m_copies;             // the UPS order's front rows
    S19Memory m_memory;
    // The kept rows' lines of tmp.txt and records of tmp.bin, while they fit.
    bool m_keeping = true;
    std::string m_keptText;
    std::string m_keptBin;

    // The second reading's files.
    ReplacingFile m_text;
    ReplacingFile m_bin;
    bool m_textFailed = false;
    bool m_binFailed = false;
    std::string m_textBuffer;
    std::string m_binBuffer;
    std::string m_scratch;
    std::string m_binBytes;
    std::size_t m_imageBytes = 0;
    Crc32 m_crc;
};
