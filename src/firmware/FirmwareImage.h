#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/LinkMode.h"
#include "base/ReplacingFile.h"
#include "base/StopFlag.h"
#include "firmware/ImageSettings.h"
#include "firmware/RawBlock.h"
#include "firmware/S19ReadReport.h"
#include "firmware/S19Record.h"
#include "firmware/TextFileReader.h"

class S19Memory;

// The image files, relative to the current directory. The transfers read
// only IMAGE_BIN_FILE.
inline constexpr const char* IMAGE_TXT_FILE = "tmp.txt";
inline constexpr const char* IMAGE_BIN_FILE = "tmp.bin";

// The firmware image being prepared: its settings, the records of the last
// S19 file read and the rows built from them.
//
// A preparation (Prepare, firmware/Preparation.h) calls, in this order:
// ReadS19File, BuildRawBlocks, ReorderForUpsUpdate (UPS firmware only),
// CheckImageRows, WriteTextFile, WriteBinFile(IMAGE_BIN_FILE). The
// fixed-text failures of these steps are kept as the texts of message boxes
// (Messages()) for the caller to show; the failures that the format itself
// cannot express come back as log lines (CheckBuildInput after a failed
// build, ReorderForUpsUpdate, CheckImageRows). An image is fit to be sent
// only when every step succeeded and no log line came back.
class FirmwareImage {
public:
    using Settings = ImageSettings;

    FirmwareImage() = default;
    virtual ~FirmwareImage() = default;
    FirmwareImage(const FirmwareImage&) = delete;
    FirmwareImage& operator=(const FirmwareImage&) = delete;

    // The texts of the message boxes the steps so far met, in order; a step
    // that was stopped meets none.
    const std::vector<std::string>& Messages() const { return m_messages; }
    // Hands those texts over and forgets them.
    std::vector<std::string> TakeMessages();
    // A request on this flag ends the step under way as a failure, without a
    // box, within a few milliseconds whatever the size of the file; Stopped()
    // then tells it from other failures.
    void SetStopFlag(const StopFlag* stop);
    bool Stopped() const { return m_stopped; }

    // S19 reading.

    // Value of a two-character hexadecimal text, either case; 0 for any other text.
    static std::uint8_t HexPairToByte(std::string_view text);
    // Fills the record from one line (without its line end); 1 = accepted.
    int ParseS19Line(S19Record& record, std::string_view line);
    // Where ReadS19Records puts the records of a file as it reads them.
    class RecordSink {
    public:
        virtual ~RecordSink() = default;
        // The file is open: the records of the file read before go.
        virtual void Restart() = 0;
        // The next record, in the order of the list ReadS19File makes (the
        // fixed row of the 0xE600 rule in second place).
        virtual void Take(const S19Record& record) = 0;
    };
    // Replaces m_s19Records with the file's records; 1 when every line was
    // accepted and the last record is the end record (S9). A line that is
    // short or does not add up is accepted as ever; RecordProblem() then
    // names the first such line. Count records (S5, S6) are checked like
    // that and make no record. ReadReport() says why a file was refused.
    int ReadS19File(const std::string& path);
    // The same, handing the records to `sink` instead of keeping them.
    // Again: the file was read before, and its records go to the sink once
    // more; what the first reading found of the file and its lines (the
    // report, RecordProblem) stays as it was, and the lines are not checked
    // again.
    enum class Reading { First, Again };
    int ReadS19Records(const std::string& path, RecordSink& sink, Reading reading = Reading::First);
    // What the last file read holds, and what keeps it from making an image.
    const S19ReadReport& ReadReport() const { return m_readReport; }
    // "line 12: checksum 0x3A, but the record adds up to 0x3B", with how many
    // more lines are wrong; nothing when every record read is whole.
    std::optional<std::string> RecordProblem() const;
    // Why the last file could not be read or written: the OS's reason, a
    // file that is not a regular file or too large, a symbolic link.
    const std::string& FileProblem() const { return m_fileProblem; }

    // Rows.

    static void StartRawBlock(RawBlock& block, const S19Record& record);
    void FillToRowSize(RawBlock& block) const;
    static void FillToMultiple(RawBlock& block, int n);
    // Appends fill bytes ("FF" each) to the row's text, nothing else.
    static void AppendFill(RawBlock& block, int bytes);
    // Rebuilds m_rawBlocks from m_s19Records; 1 on success. 0 with the box
    // "S19 File Error (B) !" when there are no records, and 0 without a box
    // when CheckBuildInput has a complaint.
    int BuildRawBlocks();
    // Puts the rows into the order a UPS update sends them. A case that cannot
    // complete leaves m_rawBlocks unchanged and returns the log line saying why.
    [[nodiscard]] std::optional<std::string> ReorderForUpsUpdate();
    // Replaces the end of a row's data with a marker ("Fb20", "FD00").
    void MarkRow(RawBlock& row, std::string_view marker) const;

    // Checks; each returns a log line when something is wrong.

    // Settings and records that cannot make a first row. An empty record list
    // is not reported here: BuildRawBlocks has its own box for it.
    std::optional<std::string> CheckBuildInput() const;
    // The same for a list of this many records.
    std::optional<std::string> CheckBuildInput(std::size_t records) const;
    // Rows that the transfers would send shifted or wrong: every tmp.bin record
    // must be exactly m_rowSize + 4 bytes long, start on the 16-byte grid and,
    // apart from the front copies the UPS order adds, carry the file's bytes at
    // their addresses (0xFF being allowed anywhere).
    std::optional<std::string> CheckImageRows() const;

    // Image files, each written beside its place and renamed into it whole.
    // The preparation's pair is replaced together: WriteTextFile() holds
    // IMAGE_TXT_FILE back until WriteBinFile puts both in place, so that a
    // failure of either leaves both files as they were.

    int WriteTextFile();  // IMAGE_TXT_FILE in the current directory, with the next WriteBinFile
    int WriteTextFile(const std::string& name);
    int WriteBinFile(const std::string& name);
    // The bytes that the last successful WriteBinFile wrote, handed over once.
    std::string TakeBinBytes();
    // The bytes WriteBinFile would write for the rows as they stand.
    std::string ImageBytes() const;

    void Configure(const Settings& settings);
    Settings Current() const { return {m_link, m_target, m_family, m_rowSize}; }
    int RowSize() const { return m_rowSize; }
    const RawBlockList& Rows() const { return m_rawBlocks; }
    const S19RecordList& Records() const { return m_s19Records; }
    // Rows made elsewhere, for writing or checking them as they are.
    void SetRows(RawBlockList rows) { m_rawBlocks = std::move(rows); }

private:
    // The preparation straight from the file uses the steps' own parts.
    friend class StreamedPreparation;

    static constexpr const char* NO_RECORDS_BOX = "S19 File Error (B) !";
    static constexpr const char* TEXT_WRITE_BOX = "TXT File Write Error !";
    static constexpr const char* BIN_WRITE_BOX = "BIN File Write Error !";

    // A box the caller is to show, in order with the other steps.
    void KeepBox(const std::string& text);
    // The record the 0xE600 rule puts in second place.
    static S19Record E600Row();
    std::optional<std::string> CheckRowShape(const RawBlock& row) const;
    std::optional<std::string> CheckRowData() const;
    // Whether a tmp.bin record of a row of the right shape holds the file's
    // bytes at its addresses, or fill.
    static std::optional<std::string> RecordDataProblem(const S19Memory& memory, std::string_view record);
    // Drops the first rows and puts the copies, in this order, in front.
    void ReplaceFront(std::size_t dropped, std::vector<RawBlock> copies);

    void CheckRecordLine(std::size_t lineNumber, std::string_view line);
    void NoteBadRecord(std::size_t lineNumber, const std::string& problem);
    // Counts a record taken from the file and notes the first of a shape the rows cannot take.
    void TallyRecord(std::size_t lineNumber, const S19Record& record);
    // A file read to its end: its last record must be the end record.
    int CheckEnd(std::size_t lines, std::size_t lastLine, std::size_t endLine, std::size_t records,
                 const std::string& lastType);
    // Appends the tmp.bin records of the rows; false when stopped.
    bool AppendImageBytes(std::string& bytes) const;
    template <typename AppendRow>
    bool WriteRowFile(ReplacingFile& file, const std::string& name, AppendRow appendRow);
    bool WriteText(ReplacingFile& file, const std::string& name);
    // Whether a stop was requested; a long loop asks at every few thousandth step.
    bool StopRequested() const;
    bool StopAsked(std::size_t step) const;

    int m_rowSize = 16;
    int m_family = 2;
    LinkMode m_link = LINK_HID;
    int m_target = TARGET_UPS;
    RawBlockList m_rawBlocks;
    S19RecordList m_s19Records;
    std::vector<std::string> m_messages;
    const StopFlag* m_stop = nullptr;
    mutable bool m_stopped = false;
    // IMAGE_TXT_FILE written whole beside its place, waiting for tmp.bin.
    std::unique_ptr<ReplacingFile> m_pendingText;
    // The file read last, as it was when it was opened and when its reading ended.
    TextFileReader::Identity m_openedAs;
    TextFileReader::Identity m_endedAs;
    std::string m_firstBadRecord;  // the line number and what is wrong
    std::size_t m_badRecords = 0;
    std::string m_fileProblem;
    S19ReadReport m_readReport;
    std::string m_binBytes;
    // Rows at the front of m_rawBlocks that the UPS order put there as copies.
    std::size_t m_frontCopies = 0;
};
