#include "base/ReplacingFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/FileRead.h"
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
    m_error = 0;
    struct stat status {};
    if (::lstat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // A device node or a folder is not replaced by a file of ours.
        m_error = S_ISLNK(status.st_mode) ? ELOOP : ENODEV;
        m_problem = FileErrorText(file, m_error);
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
    if (!Close(durability)) {
        return false;
    }
    if (std::rename(m_temporary.c_str(), m_file.c_str()) != 0) {
        return Fail(errno);
    }
    m_temporary.clear();
    return true;
}

bool ReplacingFile::Close(Durability durability) {
    if (m_fd < 0) {
        return false;
    }
    if (durability == Durability::Synced && ::fsync(m_fd) != 0) {
        return Fail(errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 || Fail(errno);
}

bool ReplacingFile::CommitTogether(std::initializer_list<ReplacingFile*> files, Durability durability) {
    const auto discardAll = [&files] {
        for (ReplacingFile* file : files) {
            file->Discard();
        }
        return false;
    };
    for (ReplacingFile* file : files) {
        if (!file->Close(durability)) {
            return discardAll();
        }
    }
    std::vector<std::pair<ReplacingFile*, Placed>> placed;
    for (ReplacingFile* file : files) {
        Placed how{};
        if (!file->Place(how)) {
            for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
                it->first->TakeBack(it->second);
            }
            return discardAll();
        }
        placed.emplace_back(file, how);
    }
    // The temporary names of exchanged files hold the old contents now.
    discardAll();
    return true;
}

// Exchanging the names keeps the old content under the temporary name until
// every file of the group is in place.
bool ReplacingFile::Place(Placed& placed) {
    struct stat status {};
    if (::lstat(m_file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        m_error = S_ISLNK(status.st_mode) ? ELOOP : ENODEV;
        m_problem = FileErrorText(m_file, m_error);
        return false;
    }
    if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_file.c_str(), RENAME_EXCHANGE) == 0) {
        placed = Placed::Exchanged;
        return true;
    }
    const int exchangeError = errno;
    if (std::rename(m_temporary.c_str(), m_file.c_str()) != 0) {
        return Fail(errno);
    }
    m_temporary.clear();
    placed = exchangeError == ENOENT ? Placed::Created : Placed::Replaced;
    return true;
}

void ReplacingFile::TakeBack(Placed placed) {
    if (placed == Placed::Exchanged) {
        ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_file.c_str(), RENAME_EXCHANGE);
    } else if (placed == Placed::Created) {
        ::unlink(m_file.c_str());
    }
}

bool ReplacingFile::CanReplace(const std::filesystem::path& file, std::string& problem) {
    ReplacingFile trial;
    const bool created = trial.Create(file);
    problem = trial.Problem();
    return created;
}

bool ReplacingFile::Write(const std::filesystem::path& file, std::string_view content, Durability durability,
                          std::string& problem) {
    ReplacingFile replacing;
    const bool done = replacing.Create(file) && replacing.Write(content) && replacing.Commit(durability);
    problem = replacing.Problem();
    return done;
}

bool ReplacingFile::Fail(int error) {
    m_error = error;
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
