#include "base/ReplacingFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/SystemError.h"
#include "base/WriteAll.h"

namespace {

// What a file created with the usual umask gets; mkstemp gives 0600.
constexpr mode_t READABLE_BY_ALL = 0644;

}  // namespace

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Create(const std::filesystem::path& file) {
    Discard();
    m_file = file;
    m_problem.clear();
    struct stat status {};
    if (::lstat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // A device node or a folder is not replaced by a file of ours.
        m_problem = file.string() + (S_ISLNK(status.st_mode) ? " is a symbolic link; it is not followed"
                                                             : " is not a regular file");
        return false;
    }
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    m_temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temporary.clear();
        return Fail(errno);
    }
    if (::fchmod(m_fd, READABLE_BY_ALL) != 0) {
        return Fail(errno);
    }
    return true;
}

bool ReplacingFile::Write(std::string_view bytes) {
    if (m_fd < 0) {
        return false;
    }
    return WriteAll(m_fd, bytes) || Fail(errno);
}

bool ReplacingFile::Commit(Durability durability) {
    if (m_fd < 0) {
        return false;
    }
    if (durability == Durability::Synced && ::fsync(m_fd) != 0) {
        return Fail(errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || std::rename(m_temporary.c_str(), m_file.c_str()) != 0) {
        return Fail(errno);
    }
    m_temporary.clear();
    return true;
}

bool ReplacingFile::Write(const std::filesystem::path& file, std::string_view content, Durability durability,
                          std::string& problem) {
    ReplacingFile replacing;
    const bool done = replacing.Create(file) && replacing.Write(content) && replacing.Commit(durability);
    problem = replacing.Problem();
    return done;
}

bool ReplacingFile::Fail(int error) {
    m_problem = m_file.string() + ": " + ErrnoText(error);
    Discard();
    return false;
}

void ReplacingFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}
