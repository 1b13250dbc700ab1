#include "dialog/TestLogFile.h"

#include "base/WriteAll.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

std::string FormatTimeLine(const char* format, const std::tm& local) {
    char line[128];
    const int length = std::snprintf(line, sizeof line, format, local.tm_year + 1900, local.tm_mon + 1,
                                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(line, static_cast<std::size_t>(length > 0 ? length : 0));
}

}  // namespace

bool TestLogFile::Create(const std::filesystem::path& file, int& error) {
    m_fd.Reset(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    error = m_fd.IsValid() ? 0 : errno;
    return m_fd.IsValid();
}

void TestLogFile::WriteBeginLine(const std::tm& local) {
    Write(FormatTimeLine("\rTest Begin Time: %d/%d/%d %d:%d:%d----------------------\r\r", local));
}

void TestLogFile::WriteFinishLine(const std::tm& local) {
    Write(FormatTimeLine("\r\rTest Finish Time: %d/%d/%d %d:%d:%d----------------------\r", local));
}

void TestLogFile::Write(std::string_view bytes) {
    // A full disk loses the log, never the cycle.
    if (m_fd.IsValid()) {
        WriteAll(m_fd.Get(), bytes);
    }
}
