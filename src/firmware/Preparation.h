#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/FirmwareKind.h"
#include "firmware/ImageSettings.h"

class FirmwareImage;
class StopFlag;

// One thing a preparation has to tell, in the order it happened: a log line,
// a detail that explains the line before it, or a message box.
struct PreparationStep {
    enum class Kind { Line, Detail, Box };
    // The lines of the steps that went as they should.
    static constexpr const char* S19_BUILT = "Build S19 block list OK";
    static constexpr const char* ROWS_BUILT = "Build Raw block list OK";
    static constexpr const char* TEXT_WRITTEN = "Write to tmp.txt file OK";
    static constexpr const char* IMAGE_WRITTEN = "Write to tmp.bin file OK";
    Kind kind;
    std::string text;
    bool operator==(const PreparationStep&) const = default;
};

// What a firmware preparation came to: its steps to tell, whether tmp.txt
// and tmp.bin now hold an image, why not, and what tmp.bin holds.
struct PreparationResult {
    bool ready = false;  // tmp.txt and tmp.bin hold an image for the open device
    std::optional<FirmwareKind> request;  // the firmware asked for; none before a preparation
    std::string reason;  // why not, when not
    std::string file{};  // the S19 file chosen, empty when none was
    std::vector<PreparationStep> steps;
    // The file has bad records and nobody said whether they may go: the
    // question to ask; Prepare again with the answer.
    std::optional<std::string> question;
    // Whether a stop ended it.
    bool stopped = false;
    std::string bytes;  // of tmp.bin, when ready and asked for (PreparationSettings::keepBytes)
    std::size_t rows = 0;
    std::size_t imageBytes = 0;    // of tmp.bin, when ready
    std::uint32_t imageCrc32 = 0;  // of tmp.bin, when ready
};

// What a preparation is for: the settings of the rows (nothing: the image's
// own, as they were), whether they take the order of a UPS update, and
// whether the result holds tmp.bin's bytes.
struct PreparationSettings {
    std::optional<ImageSettings> image;
    bool upsOrder = true;
    bool keepBytes = true;
};

struct PreparationOverrides {
    // Whether records with a bad checksum or length may be used; nothing: ask.
    std::optional<bool> acceptBadRecords;
    // A request on it ends the preparation as stopped.
    const StopFlag* stop = nullptr;
};

// Reads the S19 file, builds and checks the rows for the settings and writes
// tmp.txt and tmp.bin in the current directory (both or neither). Faults
// come back as steps and the reason; nothing else is written or shown. The
// file's records and rows are not kept (StreamedPreparation): the image
// keeps its settings, the read report and the problems of the steps.
PreparationResult Prepare(const PreparationSettings& settings, const std::string& path,
                          const PreparationOverrides& overrides);
// The same on an image the caller keeps.
PreparationResult Prepare(FirmwareImage& image, const PreparationSettings& settings, const std::string& path,
                          const PreparationOverrides& overrides);
