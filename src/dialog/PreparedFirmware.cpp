#include "dialog/PreparedFirmware.h"

#include <filesystem>

#include "firmware/FirmwareImage.h"

PreparedFirmware::PreparedFirmware() : m_image(std::make_unique<FirmwareImage>()) {}

PreparedFirmware::~PreparedFirmware() = default;

// The image files are written in the working folder under their bare names:
// the reason names the folder too.
std::string PreparedFirmware::ImageProblem() const {
    std::string problem = m_image->FileProblem();
    if (problem.empty()) {
        return m_image->ReadReport().fault.value_or(std::string());
    }
    for (const char* name : {IMAGE_TXT_FILE, IMAGE_BIN_FILE}) {
        if (problem.starts_with(name)) {
            std::error_code error;
            return (std::filesystem::current_path(error) / problem).string();
        }
    }
    return problem;
}

void PreparedFirmware::Prepared(PreparationResult result) {
    m_written.reset();
    if (result.ready) {
        m_written = PreparedImage{result.imageBytes, result.imageCrc32};
    }
    m_current = std::move(result);
    m_current.steps.clear();
}

void PreparedFirmware::Failed(const std::string& reason) {
    m_current = PreparationResult{};
    m_current.reason = reason;
}

void PreparedFirmware::NoDevice() {
    if (m_current.ready) {
        m_current.reason = "no device is open";
    }
    m_current.ready = false;
}

void PreparedFirmware::Ended(FirmwareKind request, const std::string& file, bool ready) {
    std::lock_guard lock(m_mutex);
    m_last = m_current;
    m_last.ready = ready;
    m_last.request = request;
    m_last.file = file;
}

PreparationResult PreparedFirmware::Last() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}
