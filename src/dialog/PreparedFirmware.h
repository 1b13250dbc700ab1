#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dialog/PreparedImage.h"
#include "firmware/Preparation.h"

class FirmwareImage;

// What "Select Firmware File" leaves for the update: the image it built
// (whose settings the next preparation starts from), what the last
// preparation came to, and what it wrote to tmp.bin, which is what an
// update may send. Prepared on the window thread; front ends read the last
// result from any thread.
class PreparedFirmware {
public:
    PreparedFirmware();
    ~PreparedFirmware();
    PreparedFirmware(const PreparedFirmware&) = delete;
    PreparedFirmware& operator=(const PreparedFirmware&) = delete;

    FirmwareImage& Image() { return *m_image; }
    // What the image's reader or writer found wrong, with the working folder
    // in front of the image files' bare names.
    std::string ImageProblem() const;

    // What a preparation came to (its steps told already), and what it
    // wrote when it is ready.
    void Prepared(PreparationResult result);
    // The preparation of the panel for this firmware
    // ended for `file`: ready or not, as the last result.
    void Ended(FirmwareKind request, const std::string& file, bool ready);
    PreparationResult Last() const;
    // The reason the preparation under way ends with, when it fails early.
    void Failed(const std::string& reason);
    // Marks the preparation under way as not ready for want of a device.
    void NoDevice();
    const std::optional<PreparedImage>& Written() const { return m_written; }

private:
    std::unique_ptr<FirmwareImage> m_image;
    // The preparation under way, without its steps (window thread).
    PreparationResult m_current;
    std::optional<PreparedImage> m_written;
    mutable std::mutex m_mutex;
    PreparationResult m_last;
};
