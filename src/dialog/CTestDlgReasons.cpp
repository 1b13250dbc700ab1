// The reasons failure boxes carry under their text: what the log's details
// say of the same failure.
#include <filesystem>

#include "dialog/CTestDlg.h"
#include "firmware/FirmwareImage.h"

namespace {

constexpr const char* FALLBACK_REASON = "the transfer did not reach its end";

}  // namespace

std::string CTestDlg::TransferFailureReason(const TransferEnd& end) const {
    std::string reason;
    if (end.cancelled) {
        reason = "cancelled at " + m_percentText + " (" + std::to_string(end.frames.sent) + " of " +
                 std::to_string(end.frames.toSend) +
                 " frames sent); the unit holds part of the new firmware until it is updated again";
    }
    if (!end.details.empty()) {
        reason += (reason.empty() ? "" : "; ") + end.details;
    }
    return reason.empty() ? FALLBACK_REASON : reason;
}

// The image files are written in the working folder under their bare names:
// the reason names the folder too.
std::string CTestDlg::ImageProblem() const {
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
