#include "dialog/TestLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/WriteAll.h"

namespace {

std::string FormatTimeLine(const char* format, const std::tm& local) {
    char line[128];
    const int length = std::snprintf(line, sizeof line, format, local.tm_year + 1900, local.tm_mon + 1,
                                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(line, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Not opened at all when it is no regular file: opening a device can have
// effects of its own. fstat confirms what was opened.
bool IsRegularOrAbsent(const std::filesystem::path& file, int& error) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        return true;
    }
    error = S_ISLNK(status.st_mode) ? ELOOP : ENODEV;
    return false;
}

}  // namespace

bool TestLogFile::Create(const std::filesystem::path& file, int& error) {
    m_fd.Reset();
    m_error = 0;
    error = 0;
    if (!IsRegularOrAbsent(file, error)) {
        return false;
    }
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644));
    struct stat status {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &status) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = ENODEV;
        return false;
    }
    // Emptied once it is known to be a file of its own kind.
    if (::ftruncate(fd.Get(), 0) != 0) {
        error = errno;
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

bool TestLogFile::Close() {
    if (!m_fd.IsValid()) {
        return m_error == 0;
    }
    if (::close(m_fd.Release()) != 0 && errno != EINTR && m_error == 0) {
        m_error = errno;
    }
    return m_error == 0;
}

bool TestLogFile::WriteBeginLine(const std::tm& local) {
    return Write(FormatTimeLine("\rTest Begin Time: %d/%d/%d %d:%d:%d----------------------\r\r", local));
}

bool TestLogFile::WriteFinishLine(const std::tm& local) {
    return Write(FormatTimeLine("\r\rTest Finish Time: %d/%d/%d %d:%d:%d----------------------\r", local));
}

// A piece that does not fit is not written at all once one has failed: the
// log ends where the disk did, and the cycle goes on.
bool TestLogFile::Write(std::string_view bytes) {
    if (!m_fd.IsValid() || m_error != 0) {
        return false;
    }
    if (!WriteAll(m_fd.Get(), bytes)) {
        m_error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}
