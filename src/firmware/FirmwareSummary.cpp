#include "firmware/FirmwareSummary.h"

#include <algorithm>
#include <iterator>

#include "base/Crc32.h"
#include "firmware/FirmwareImage.h"

namespace {

using Kind = FirmwareSummary::Kind;
using Range = FirmwareSummary::Range;

constexpr int COUNT_OVERHEAD = 3;
constexpr int LAST_ADDRESS = 0xFFFF;
// tmp.bin: size byte, two address bytes, length byte, then the data.
constexpr std::size_t RECORD_HEAD = 4;
constexpr int HID_FRAME_DATA = 8;
constexpr std::size_t HID_FRAME_SIZE = 16;
constexpr std::size_t SERIAL_ECHO_BYTES = 128;
constexpr std::size_t SERIAL_END_FRAME_BYTES = 7;

// What a transfer does with a row.
enum class Step { Sent, Skipped, Finished };

// The transfers' rules for the rows at the top and bottom of memory, as the
// UPS over HID, card and UPS over RS232 transfers apply them.
Step StepOf(Kind kind, const std::string& model, bool protect, unsigned hi, unsigned lo) {
    switch (kind) {
        case Kind::UpsHid:
            if (protect) {
                return Step::Sent;
            }
            if (model.find("TR") != std::string::npos) {
                const bool sent = hi < 0xFA || hi >= 0xFE || (hi == 0xFB && lo >= 0xC0);
                return sent ? Step::Sent : Step::Skipped;
            }
            return hi >= 0xFB ? Step::Finished : Step::Sent;
        case Kind::Card:
            return hi == 0x00 || hi >= 0xF8 ? Step::Skipped : Step::Sent;
        case Kind::UpsSerial:
            return hi >= 0xFB && !protect ? Step::Skipped : Step::Sent;
    }
    return Step::Sent;
}

// The row's frames as the transfer writes them.
void AppendFrames(std::string& frames, Kind kind, std::string_view record, int rowSize) {
    if (kind == Kind::UpsSerial) {
        frames.append(record);
        return;
    }
    const unsigned address = static_cast<unsigned char>(record[1]) * 256U + static_cast<unsigned char>(record[2]);
    for (int offset = 0; offset < rowSize; offset += HID_FRAME_DATA) {
        const unsigned at = (address + static_cast<unsigned>(offset)) & 0xFFFFU;
        const std::size_t first = frames.size();
        frames += {'\x10', static_cast<char>(at >> 8), static_cast<char>(at & 0xFFU), '\x08'};
        frames.append(record.substr(RECORD_HEAD + static_cast<std::size_t>(offset), HID_FRAME_DATA));
        frames.resize(first + HID_FRAME_SIZE, '\0');
    }
}

// The ranges in address order, those that touch or overlap joined.
std::vector<Range> Merged(std::vector<Range> spans) {
    std::sort(spans.begin(), spans.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> ranges;
    for (const Range& span : spans) {
        if (!ranges.empty() && span.first <= ranges.back().last + 1) {
            ranges.back().last = std::max(ranges.back().last, span.last);
        } else {
            ranges.push_back(span);
        }
    }
    return ranges;
}

void Time(FirmwareSummary::Transfer& transfer, Kind kind) {
    using S = FirmwareSummary;
    const auto frames = static_cast<double>(transfer.frames);
    if (kind == Kind::UpsSerial) {
        const double frameLine = static_cast<double>(transfer.frameBytes / std::max<std::size_t>(transfer.frames, 1)) *
                                 S::SERIAL_BYTE_SECONDS;
        const double echoLine = static_cast<double>(SERIAL_ECHO_BYTES) * S::SERIAL_BYTE_SECONDS;
        const double endFrame = static_cast<double>(SERIAL_END_FRAME_BYTES) * S::SERIAL_BYTE_SECONDS;
        // The slowest echo is counted from the frame's first byte.
        const double quiet = transfer.frames == 0 ? S::QUIET_MIN_SECONDS
                                                  : std::max(S::QUIET_MIN_SECONDS, S::QUIET_FACTOR * (frameLine + echoLine));
        transfer.expectedSeconds = frames * (frameLine + echoLine) + quiet + endFrame;
        transfer.boundSeconds = frames * (frameLine + S::SERIAL_ECHO_WAIT_SECONDS) + S::SERIAL_ECHO_WAIT_SECONDS + endFrame;
        return;
    }
    const double pause = kind == Kind::Card ? S::CARD_PAUSE_SECONDS : 0;
    const double quiet = transfer.frames == 0 ? 0 : std::max(S::QUIET_MIN_SECONDS, S::QUIET_FACTOR * S::HID_FRAME_SECONDS);
    transfer.expectedSeconds = pause + frames * S::HID_FRAME_SECONDS + quiet;
    transfer.boundSeconds = pause + frames * S::HID_ANSWER_WAIT_SECONDS + S::HID_ANSWER_WAIT_SECONDS;
}

// What the transfer makes of the prepared image.
FirmwareSummary::Transfer PlanTransfer(const std::string& image, Kind kind, const std::string& model, int rowSize,
                                       std::optional<bool> protect) {
    FirmwareSummary::Transfer transfer;
    transfer.protectSection = protect;
    const std::size_t stride = static_cast<std::size_t>(rowSize) + RECORD_HEAD;
    Crc32 crc;
    std::string frames;
    bool finished = false;
    for (std::size_t at = 0; at + stride <= image.size(); at += stride) {
        const std::string_view record = std::string_view(image).substr(at, stride);
        const unsigned hi = static_cast<unsigned char>(record[1]);
        const unsigned lo = static_cast<unsigned char>(record[2]);
        const int address = static_cast<int>(hi * 256 + lo);
        const Step step = finished ? Step::Finished : StepOf(kind, model, protect.value_or(false), hi, lo);
        if (step == Step::Sent) {
            frames.clear();
            AppendFrames(frames, kind, record, rowSize);
            crc.Add(frames);
            ++transfer.rowsSent;
            transfer.frameBytes += frames.size();
            transfer.frames += kind == Kind::UpsSerial ? 1 : static_cast<std::size_t>(rowSize / HID_FRAME_DATA);
            continue;
        }
        if (step == Step::Finished && !finished) {
            finished = true;
            transfer.stopAddress = address;
        }
        ++(finished ? transfer.rowsNotReached : transfer.rowsSkipped);
        transfer.leftOut.push_back({address, std::min(address + rowSize - 1, LAST_ADDRESS)});
    }
    transfer.leftOut = Merged(std::move(transfer.leftOut));
    transfer.crc32 = crc.Value();
    Time(transfer, kind);
    return transfer;
}

// The preparation's steps after reading, on the records read: the rows, the
// UPS order for UPS updates, the check of the rows.
std::optional<std::string> PrepareRows(FirmwareImage& image, bool upsOrder) {
    if (image.BuildRawBlocks() == 0) {
        return image.CheckBuildInput().value_or("S19 File Error (B) !");
    }
    std::optional<std::string> problem;
    if (upsOrder) {
        problem = image.ReorderForUpsUpdate();
    }
    if (!problem) {
        problem = image.CheckImageRows();
    }
    if (problem && image.ReadReport().shape) {
        *problem += " (" + *image.ReadReport().shape + ")";
    }
    return problem;
}

FirmwareSummary::Update PlanUpdate(FirmwareImage& image, Kind kind, const std::string& model) {
    FirmwareSummary::Update update;
    update.kind = kind;
    update.model = model;
    // Only a UPS over HID goes by its family; the others need only a model of one.
    const int family = model.empty() ? 2 : FirmwareSummary::FamilyOf(model);
    if (family == 0) {
        update.fault = "Don't Support This Type UPS!";
        return update;
    }
    image.Configure(
        FirmwareImage::Settings::For(kind == Kind::UpsSerial ? LINK_SERIAL : LINK_HID, kind != Kind::Card, family));
    update.rowSize = image.RowSize();
    if ((update.fault = PrepareRows(image, kind != Kind::Card))) {
        return update;
    }
    const std::string bytes = image.ImageBytes();
    update.rows = image.Rows().size();
    update.imageBytes = bytes.size();
    update.imageCrc32 = Crc32::Of(bytes);
    if (kind == Kind::Card) {
        update.transfers.push_back(PlanTransfer(bytes, kind, model, update.rowSize, std::nullopt));
    } else {
        for (const bool protect : {false, true}) {
            update.transfers.push_back(PlanTransfer(bytes, kind, model, update.rowSize, protect));
        }
    }
    return update;
}

// The data records of the file itself, without the fixed row the 0xE600 rule adds.
void DescribeRecords(FirmwareSummary& summary, const FirmwareImage& image) {
    std::vector<Range> spans;
    std::size_t index = 0;
    bool header = false;
    for (const S19Record& record : image.Records()) {
        const bool inserted = summary.fixedRow && index++ == 1;
        if (record.m_type == "S0" && !header) {
            header = true;
            for (std::size_t at = 0; at + 1 < record.m_data.size(); at += 2) {
                summary.header += static_cast<char>(FirmwareImage::HexPairToByte(record.m_data.substr(at, 2)));
            }
            summary.header.erase(summary.header.find_last_not_of('\0') + 1);
        }
        const int bytes = record.m_count - COUNT_OVERHEAD;
        if (record.m_type != "S1" || inserted || bytes <= 0) {
            continue;
        }
        summary.dataBytes += static_cast<std::size_t>(bytes);
        spans.push_back({record.m_address, record.m_address + bytes - 1});
    }
    summary.ranges = Merged(std::move(spans));
}

}  // namespace

int FirmwareSummary::FamilyOf(const std::string& model) {
    if (model.find("TQ") != std::string::npos) {
        return 1;
    }
    return model.find("TR") != std::string::npos ? 2 : 0;
}

bool FirmwareSummary::Usable() const {
    return std::any_of(updates.begin(), updates.end(), [](const Update& update) { return !update.fault; });
}

FirmwareSummary FirmwareSummary::Of(const std::string& path, const Request& request) {
    FirmwareSummary summary;
    summary.path = path;
    FirmwareImage image;
    const int read = image.ReadS19File(path);
    const S19ReadReport& report = image.ReadReport();
    summary.lines = report.lines;
    if (read == 0 || report.fault) {
        summary.fault = !image.FileProblem().empty() ? image.FileProblem()
                                                     : report.fault.value_or("S19 File Error (A) !");
        return summary;
    }
    summary.records = report.types;
    summary.fixedRow = report.fixedRowInserted;
    summary.badRecords = image.RecordProblem();
    DescribeRecords(summary, image);
    if (summary.badRecords && !request.acceptBadRecords) {
        return summary;
    }
    const bool hid = !request.link || *request.link == LINK_HID;
    const bool serial = !request.link || *request.link == LINK_SERIAL;
    if (hid) {
        const std::vector<std::string> models =
            request.model.empty() ? std::vector<std::string>{"TR", "TQ"} : std::vector<std::string>{request.model};
        for (const std::string& model : models) {
            summary.updates.push_back(PlanUpdate(image, Kind::UpsHid, model));
        }
        summary.updates.push_back(PlanUpdate(image, Kind::Card, request.model));
    }
    if (serial) {
        summary.updates.push_back(PlanUpdate(image, Kind::UpsSerial, request.model));
    }
    return summary;
}
