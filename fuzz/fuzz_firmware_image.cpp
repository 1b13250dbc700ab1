// Runs arbitrary bytes through the whole image preparation: the first byte
// picks one of the settings a preparation uses, the rest is the S19 file.
// Besides crashes, leaks and undefined behaviour it catches an image that
// passes the checks but would not be read back in whole records, a file
// refused without a reason, and a summary (inspect) that disagrees with the
// image the preparation writes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ScratchDir.h"
#include "base/Crc32.h"
#include "base/UniqueFd.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareSummary.h"

namespace {

const TransferProfile* UpsHid() { return &TransferProfiles::UpsHid(); }
const TransferProfile* Card() { return &TransferProfiles::Card(); }
const TransferProfile* UpsSerial() { return &TransferProfiles::UpsSerial(); }

struct Preparation {
    int rowSize;
    int link;
    int target;
    int family;
    bool upsOrder;
    // The update of the summary that is this preparation, if one is.
    const TransferProfile* (*transfer)();
    const char* model;
};

// UPS over HID for both families, the card over HID, and RS232 from the UPS
// and from the card button.
const std::array<Preparation, 5> PREPARATIONS = {{
    {16, 1, TARGET_UPS, 2, true, &UpsHid, "TR"},
    {16, 1, TARGET_UPS, 1, true, &UpsHid, "TQ"},
    {32, 1, TARGET_CARD, 2, false, &Card, ""},
    {128, 2, TARGET_UPS, 2, true, &UpsSerial, ""},
    {128, 2, TARGET_UPS, 1, false, nullptr, ""},
}};

// The S19 file in memory, reachable by a path like any other.
class MemoryFile {
public:
    MemoryFile() : m_fd(memfd_create("fuzz", MFD_CLOEXEC)) {
        if (!m_fd.IsValid()) {
            std::abort();
        }
    }

    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd.Get()); }

    void Fill(const std::uint8_t* data, std::size_t size) {
        if (size > 0 && ::write(m_fd.Get(), data, size) != static_cast<ssize_t>(size)) {
            std::abort();
        }
    }

private:
    UniqueFd m_fd;
};

// The whole content of a file the preparation wrote.
std::string FileContent(const std::filesystem::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string content;
    char chunk[4096];
    for (;;) {
        const ssize_t got = fd.IsValid() ? ::read(fd.Get(), chunk, sizeof chunk) : -1;
        if (got < 0) {
            std::abort();
        }
        if (got == 0) {
            return content;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
}

// The transfers step through tmp.bin in strides of the row size + 4 and
// never read the size and length bytes; make sure they would find them right.
void ExpectWholeRecords(const std::string& bin, const FirmwareImage& image) {
    const std::size_t stride = static_cast<std::size_t>(image.RowSize()) + 4;
    if (bin.size() != image.Rows().size() * stride) {
        std::abort();
    }
    for (std::size_t at = 0; at < bin.size(); at += stride) {
        if (static_cast<std::uint8_t>(bin[at]) != stride ||
            static_cast<std::uint8_t>(bin[at + 3]) != static_cast<std::size_t>(image.RowSize())) {
            std::abort();
        }
    }
}

// What inspect says of the file: refused exactly when the reader refused it
// (or found no records), each time with a reason; for the same preparation
// the image the preparation made, by size, rows and CRC-32, and nothing when
// the preparation found a problem; and every row of the image sent or left
// out by each transfer.
void ExpectSummaryAgrees(const std::string& path, const Preparation& preparation, const FirmwareImage& image,
                         int read, const std::optional<std::string>& problem, const std::string& bin) {
    if (preparation.transfer == nullptr) {
        return;
    }
    const LinkMode link = preparation.link == 1 ? LINK_HID : LINK_SERIAL;
    const FirmwareSummary summary = FirmwareSummary::Of(path, {link, preparation.model, true});
    const bool refused = read == 0 || image.ReadReport().fault.has_value();
    if (summary.fault.has_value() != refused || (summary.fault && summary.fault->empty())) {
        std::abort();
    }
    if (refused) {
        return;
    }
    const FirmwareSummary::Update* update = nullptr;
    for (const FirmwareSummary::Update& candidate : summary.updates) {
        update = candidate.transfer == preparation.transfer() ? &candidate : update;
    }
    if (update == nullptr || update->fault.has_value() != problem.has_value()) {
        std::abort();
    }
    if (problem) {
        return;
    }
    if (update->imageBytes != bin.size() || update->imageCrc32 != Crc32::Of(bin) ||
        update->rows != image.Rows().size()) {
        std::abort();
    }
    for (const FirmwareSummary::Transfer& transfer : update->transfers) {
        if (transfer.rowsSent + transfer.rowsSkipped + transfer.rowsNotReached != update->rows ||
            transfer.stopAddress.has_value() != (transfer.rowsNotReached > 0)) {
            std::abort();
        }
    }
}

// Every box the steps kept has a text.
void ExpectBoxesSayWhat(const FirmwareImage& image) {
    for (const std::string& text : image.Messages()) {
        if (text.empty()) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Preparation& preparation = PREPARATIONS[static_cast<std::uint8_t>(data[0] - '0') % PREPARATIONS.size()];
    MemoryFile s19;
    s19.Fill(data + 1, size - 1);

    FirmwareImage image;
    image.Configure({static_cast<LinkMode>(preparation.link), preparation.target, preparation.family,
                     preparation.rowSize});
    // A rejected line still leaves records to build from. A refused file
    // says why, naming its line, unless the file could not be read at all.
    const int read = image.ReadS19File(s19.Path());
    if (read == 0 && image.FileProblem().empty() &&
        (!image.ReadReport().fault || image.ReadReport().fault->rfind("line ", 0) != 0)) {
        std::abort();
    }
    if (image.BuildRawBlocks() == 0) {
        if (!image.Rows().empty()) {
            std::abort();
        }
        ExpectSummaryAgrees(s19.Path(), preparation, image, read, std::string("no rows"), {});
        ExpectBoxesSayWhat(image);
        return 0;
    }
    std::optional<std::string> problem;
    if (preparation.upsOrder) {
        problem = image.ReorderForUpsUpdate();
    }
    if (!problem) {
        problem = image.CheckImageRows();
    }
    // The files are replaced through a temporary file beside them, so they
    // need a real folder.
    static const ScratchDir dir("fuzz-firmware-image");
    const std::filesystem::path bin = dir.Path() / "tmp.bin";
    if (image.WriteTextFile((dir.Path() / "tmp.txt").string()) != 1 || image.WriteBinFile(bin.string()) != 1) {
        std::abort();
    }
    const std::string written = FileContent(bin);
    if (!problem) {
        ExpectWholeRecords(written, image);
    }
    ExpectSummaryAgrees(s19.Path(), preparation, image, read, problem, written);
    ExpectBoxesSayWhat(image);
    return 0;
}
