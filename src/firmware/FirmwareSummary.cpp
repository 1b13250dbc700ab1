#include "firmware/FirmwareSummary.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "base/Crc32.h"
#include "firmware/FirmwareImage.h"

namespace {

using Range = FirmwareSummary::Range;

constexpr int COUNT_OVERHEAD = 3;
constexpr int LAST_ADDRESS = 0xFFFF;

// The row's frames as the transfer writes them.
void AppendFrames(std::string& frames, const TransferProfile& transfer, std::string_view record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    const unsigned address = bytes[1] * 256U + bytes[2];
    for (int k = 0; k < transfer.FramesPerRecord(); ++k) {
        const std::vector<unsigned char> frame = transfer.DataFrame(address, bytes + TransferProfile::RECORD_HEAD, k);
        frames.append(frame.begin(), frame.end());
    }
}

// The ranges in address order, those that touch or overlap joined.
std::vector<Range> Merged(std::vector<Range> spans) {
    std::sort(spans.begin(), spans.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> ranges;
    for (const Range& span : spans) {
        // The + 1 joins neighbours: 0x1000 to 0x100F and 0x1010 to 0x101F become one range. Taking
        // the larger end keeps a range that lies wholly inside the previous one from shortening
        // it.
        if (!ranges.empty() && span.first <= ranges.back().last + 1) {
            ranges.back().last = std::max(ranges.back().last, span.last);
        } else {
            ranges.push_back(span);
        }
    }
    return ranges;
}

double Seconds(std::chrono::milliseconds wait) { return std::chrono::duration<double>(wait).count(); }

void Time(FirmwareSummary::Transfer& transfer, const TransferProfile& profile) {
    using S = FirmwareSummary;
    const auto frames = static_cast<double>(transfer.frames);
    if (profile.link == LINK_SERIAL) {
        const double frameLine = static_cast<double>(transfer.frameBytes / std::max<std::size_t>(transfer.frames, 1)) *
                                 S::SERIAL_BYTE_SECONDS;
        // The device echoes each frame's data.
        const double echoLine = static_cast<double>(profile.frame.dataBytes) * S::SERIAL_BYTE_SECONDS;
        const double endFrame = static_cast<double>(profile.frame.endSize) * S::SERIAL_BYTE_SECONDS;
        // The slowest echo is counted from the frame's first byte.
        const double quiet = transfer.frames == 0 ? S::QUIET_MIN_SECONDS
                                                  : std::max(S::QUIET_MIN_SECONDS, S::QUIET_FACTOR * (frameLine + echoLine));
        transfer.expectedSeconds = frames * (frameLine + echoLine) + quiet + endFrame;
        transfer.boundSeconds = frames * (frameLine + S::SERIAL_ECHO_WAIT_SECONDS) + S::SERIAL_ECHO_WAIT_SECONDS + endFrame;
        return;
    }
    const double pause = Seconds(profile.pauseBeforeFirstRecord);
    const double quiet = transfer.frames == 0 ? 0 : std::max(S::QUIET_MIN_SECONDS, S::QUIET_FACTOR * S::HID_FRAME_SECONDS);
    transfer.expectedSeconds = pause + frames * S::HID_FRAME_SECONDS + quiet;
    transfer.boundSeconds = pause + frames * S::HID_ANSWER_WAIT_SECONDS + S::HID_ANSWER_WAIT_SECONDS;
}

// What the transfer makes of the prepared image.
FirmwareSummary::Transfer PlanTransfer(const std::string& image, const TransferProfile& profile, ModelFamily family,
                                       std::optional<bool> protect) {
    FirmwareSummary::Transfer transfer;
    transfer.protectSection = protect;
    const TransferProfile::RecordRules& rules = profile.RecordsFor(family);
    const int rowSize = profile.rowSize;
    const auto stride = static_cast<std::size_t>(profile.RecordSize());
    Crc32 crc;
    std::string frames;
    bool finished = false;
    for (std::size_t at = 0; at + stride <= image.size(); at += stride) {
        const std::string_view record = std::string_view(image).substr(at, stride);
        const unsigned hi = static_cast<unsigned char>(record[1]);
        const unsigned lo = static_cast<unsigned char>(record[2]);
        const int address = static_cast<int>(hi * 256 + lo);
        const RecordStep step =
            finished ? RecordStep::Finished : rules.StepFor(static_cast<unsigned>(address), protect.value_or(false));
        if (step == RecordStep::Sent) {
            frames.clear();
            AppendFrames(frames, profile, record);
            crc.Add(frames);
            ++transfer.rowsSent;
            transfer.frameBytes += frames.size();
            transfer.frames += static_cast<std::size_t>(profile.FramesPerRecord());
            continue;
        }
        if (step == RecordStep::Finished && !finished) {
            finished = true;
            transfer.stopAddress = address;
        }
        ++(finished ? transfer.rowsNotReached : transfer.rowsSkipped);
        transfer.leftOut.push_back({address, std::min(address + rowSize - 1, LAST_ADDRESS)});
    }
    transfer.leftOut = Merged(std::move(transfer.leftOut));
    transfer.crc32 = crc.Value();
    Time(transfer, profile);
    return transfer;
}

// The preparation's steps after reading, on the records read: the rows, the
// UPS order for UPS updates, the check of the rows.
std::optional<std::string> PrepareRows(FirmwareImage& image, bool upsOrder) {
    // Building starts from the records each time, so rows ordered for an earlier update do not
    // carry over. An empty record list draws no complaint from CheckBuildInput, hence the fallback
    // to the box text.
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

FirmwareSummary::Update PlanUpdate(FirmwareImage& image, const TransferProfile& transfer, const std::string& model) {
    FirmwareSummary::Update update;
    update.transfer = &transfer;
    update.model = model;
    // Every preparation needs a model of a family, whether or not its transfer tells them apart.
    const ModelFamily family = model.empty() ? ModelFamily::TR : FamilyOf(model);
    if (family == ModelFamily::None) {
        update.fault = "Don't Support This Type UPS!";
        return update;
    }
    image.Configure(FirmwareImage::Settings::For(transfer, family));
    update.rowSize = image.RowSize();
    if ((update.fault = PrepareRows(image, transfer.firmware == FirmwareKind::Ups))) {
        return update;
    }
    const std::string bytes = image.ImageBytes();
    update.rows = image.Rows().size();
    update.imageBytes = bytes.size();
    update.imageCrc32 = Crc32::Of(bytes);
    if (!transfer.ProtectSectionMatters()) {
        update.transfers.push_back(PlanTransfer(bytes, transfer, family, std::nullopt));
    } else {
        for (const bool protect : {false, true}) {
            update.transfers.push_back(PlanTransfer(bytes, transfer, family, protect));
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
        // The index moves only when a fixed row was added; that row is then the second entry of
        // the list and is left out of the figures.
        const bool inserted = summary.fixedRow && index++ == 1;
        if (record.m_type == "S0" && !header) {
            header = true;
            // Two hex characters make one header byte; a single character left at the end is
            // dropped.
            for (std::size_t at = 0; at + 1 < record.m_data.size(); at += 2) {
                summary.header += static_cast<char>(FirmwareImage::HexPairToByte(record.m_data.substr(at, 2)));
            }
            // With nothing but NULs, find_last_not_of returns npos, and adding 1 wraps to 0, so
            // the whole header is erased.
            summary.header.erase(summary.header.find_last_not_of('\0') + 1);
        }
        const int bytes = record.m_count - COUNT_OVERHEAD;
        if (record.m_type != "S1" || inserted || bytes <= 0) {
            continue;
        }
        // Bytes that two records both fill are counted twice here, while the merged ranges show
        // their addresses once.
        summary.dataBytes += static_cast<std::size_t>(bytes);
        spans.push_back({record.m_address, record.m_address + bytes - 1});
    }
    summary.ranges = Merged(std::move(spans));
}

}  // namespace

// Also false when the file was refused or its bad records were not accepted, as no update is
// planned then.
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
    for (const TransferProfile* transfer : request.transfers) {
        if (request.link && transfer->link != *request.link) {
            continue;
        }
        if (!request.model.empty() || !transfer->TellsFamiliesApart()) {
            summary.updates.push_back(PlanUpdate(image, *transfer, request.model));
            continue;
        }
        for (const ModelFamily family : MODEL_FAMILIES) {
            summary.updates.push_back(PlanUpdate(image, *transfer, std::string(FamilyName(family))));
        }
    }
    return summary;
}
