#include "ByteRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

constexpr mode_t RECORD_FILE_MODE = 0644;

}  // namespace

ByteRecorder::ByteRecorder(const std::optional<std::filesystem::path>& file) {
    if (!file) {
        return;
    }
    m_fd.Reset(open(file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, RECORD_FILE_MODE));
    if (!m_fd.IsValid()) {
        throw std::system_error(errno, std::generic_category(), "open " + file->string());
    }
}

void ByteRecorder::Append(std::span<const char> bytes) {
    while (m_fd.IsValid() && !bytes.empty()) {
        const ssize_t written = write(m_fd.Get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::perror("upssim: recording stopped");
            m_fd.Reset();
            return;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}
