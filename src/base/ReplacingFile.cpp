#include "base/ReplacingFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/FileRead.h"
#include "base/SystemError.h"
#include "base/WriteAll.h"

namespace {

// What open() makes a new file with before the umask takes its part, as a
// program that writes the file in place would.
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t PERMISSION_BITS = 0777;
constexpr int MAX_NAME_ATTEMPTS = 100;
constexpr std::string_view NAME_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t RANDOM_CHARACTERS = 6;

std::string RandomSuffix() {
    unsigned char random[RANDOM_CHARACTERS] = {};
    [[maybe_unused]] const ssize_t got = ::getrandom(random, sizeof random, 0);
    std::string suffix;
    for (const unsigned char byte : random) {
        suffix += NAME_CHARACTERS[byte % NAME_CHARACTERS.size()];
    }
    return suffix;
}

// A new file of a name of its own beside `file`, made as open() makes one:
// mkstemp's 0600 would need a mode set after it, and the umask cannot be
// read without changing it for every thread. The descriptor, -1 with errno.
int CreateBeside(const std::filesystem::path& file, std::string& name) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        name = (folder / ("." + file.filename().string() + "." + RandomSuffix())).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, NEW_FILE_MODE);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Create(const std::filesystem::path& file) {
    Discard();
    m_file = file;
    m_problem.clear();
    m_error = 0;
    struct stat status {};
    const bool replaces = ::lstat(file.c_str(), &status) == 0;
    if (replaces && !S_ISREG(status.st_mode)) {
        // A device node or a folder is not replaced by a file of ours.
        m_error = S_ISLNK(status.st_mode) ? ELOOP : ENODEV;
        m_problem = FileErrorText(file, m_error);
        return false;
    }
    m_fd = CreateBeside(file, m_temporary);
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        return Fail(error);
    }
    // A file the user made private stays so; the new file has the umask's mode.
    if (replaces && ::fchmod(m_fd, status.st_mode & PERMISSION_BITS) != 0) {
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
    // The name now belongs to nobody; forgetting it keeps Discard from unlinking it later.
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
    // Forgotten before close(), because Fail calls Discard, which would otherwise close the same
    // number again.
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
    // Closing, and syncing if asked, comes first for the whole group, so that a write error shows
    // up before any target has changed.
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
    // An exchange needs both names to exist, so a missing target gives ENOENT and the plain rename
    // below creates it. After any other error the plain rename overwrites the old content, which
    // is then gone.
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

// A second exchange restores the old content and moves the new one back under the temporary name,
// where Discard removes it. A created file is simply removed, and a replaced one stays, as nothing
// is left to restore.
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

// The error comes in as a value, so the calls in Discard cannot change it before it is reported.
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
