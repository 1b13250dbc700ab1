/*
 * Holds one descriptor in append mode; an invalid one is the off state, both without a file and
 * after a failed write.
 */
#include "ByteRecorder.h"

#include "base/WriteAll.h"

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
    if (m_fd.IsValid() && !WriteAll(m_fd.Get(), std::string_view(bytes.data(), bytes.size()))) {
        // Reported before the reset, since closing may change errno; later calls then do nothing.
        std::perror("upssim: recording stopped");
        m_fd.Reset();
    }
}
