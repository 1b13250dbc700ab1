/*
 * Marks a serial port as used through a file holding a process id, and tells whether such a file
 * still counts. Query and claim find and read the file the same way, and the claim asks the query
 * whether an existing file is stale. The object a successful claim returns owns the file on disk:
 * a move hands it on, destruction removes it.
 */
#include "link/SerialLockFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/UniqueFd.h"
#include "base/WriteAll.h"

namespace {

constexpr const char* DEVICE_PREFIX = "/dev/";
constexpr std::size_t LOCK_FILE_LIMIT = 64;

std::filesystem::path LockPath(const std::string& device, const std::filesystem::path& directory) {
    return directory / ("LCK.." + SerialLockFile::LockName(device));
}

// The process id in a lock file: ASCII (ten columns and a newline) or, in
// the oldest form, a binary int.
std::optional<long> ReadOwner(const std::filesystem::path& file) {
    // A link as the last path component is refused, and a FIFO of that name cannot block the open.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.IsValid()) {
        return std::nullopt;
    }
    // The extra byte stays zero, so strtol finds an end even after a full 64-byte read.
    char text[LOCK_FILE_LIMIT + 1] = {};
    const ssize_t n = ::read(fd.Get(), text, LOCK_FILE_LIMIT);
    if (n <= 0) {
        return std::nullopt;
    }
    // Exactly sizeof(int) bytes are taken as the binary form; the ASCII form has 11 and goes to
    // strtol, which skips its leading blanks.
    if (n == static_cast<ssize_t>(sizeof(int))) {
        int binary = 0;
        std::copy(text, text + sizeof binary, reinterpret_cast<char*>(&binary));
        return binary;
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text ? std::optional<long>(pid) : std::nullopt;
}

bool ProcessLives(long pid) {
    // kill() takes zero and negative numbers for process groups, so they cannot name an owner.
    if (pid <= 0) {
        return false;
    }
    // Signal 0 only checks for existence; EPERM means the process lives but belongs to another
    // user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string SerialLockFile::LockName(const std::string& device) {
    // Below /dev/ the subfolders stay in the name; a path elsewhere keeps only its last component,
    // so /tmp/a/port gives "port".
    std::string name = device.rfind(DEVICE_PREFIX, 0) == 0 ? device.substr(std::string(DEVICE_PREFIX).size())
                                                           : std::filesystem::path(device).filename().string();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

std::optional<long> SerialLockFile::Holder(const std::string& device, const std::filesystem::path& directory) {
    const std::optional<long> owner = ReadOwner(LockPath(device, directory));
    if (!owner || !ProcessLives(*owner) || *owner == static_cast<long>(::getpid())) {
        return std::nullopt;
    }
    return owner;
}

std::optional<SerialLockFile> SerialLockFile::Take(const std::string& device, const std::filesystem::path& directory) {
    const std::filesystem::path file = LockPath(device, directory);
    // A file with our own process id is replaced too, as Holder does not report it. One without a
    // readable id stays, and the exclusive create below then fails.
    if (ReadOwner(file) && !Holder(device, directory)) {
        ::unlink(file.c_str());  // stale
    }
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.IsValid()) {
        return std::nullopt;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
    if (!WriteAll(fd.Get(), text)) {
        ::unlink(file.c_str());
        return std::nullopt;
    }
    return SerialLockFile(file);
}

SerialLockFile::SerialLockFile(SerialLockFile&& other) noexcept : m_file(std::exchange(other.m_file, {})) {}

SerialLockFile& SerialLockFile::operator=(SerialLockFile&& other) noexcept {
    // Without this test a self-move would delete the file it still owns.
    if (this != &other) {
        if (!m_file.empty()) {
            ::unlink(m_file.c_str());
        }
        m_file = std::exchange(other.m_file, {});
    }
    return *this;
}

SerialLockFile::~SerialLockFile() {
    if (!m_file.empty()) {
        ::unlink(m_file.c_str());
    }
}
