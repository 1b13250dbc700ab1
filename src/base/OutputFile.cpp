/*
 * Holds one descriptor from Create to Close; Close gives up ownership before closing, so that the
 * descriptor is not closed a second time.
 */
#include "base/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/WriteAll.h"

bool OutputFile::Create(const std::string& path) {
    m_fd.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return m_fd.IsValid();
}

bool OutputFile::Write(std::string_view bytes) { return WriteAll(m_fd.Get(), bytes); }

bool OutputFile::Close() {
    if (!m_fd.IsValid()) {
        return false;
    }
    return ::close(m_fd.Release()) == 0;
}
