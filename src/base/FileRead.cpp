/*
 * Reads small files whole under a size limit, reporting failure as an errno value that
 * FileErrorText turns into a message. The limit is tested twice, on the size the file states and
 * on the bytes that really arrive.
 */
#include "base/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/SystemError.h"
#include "base/UniqueFd.h"

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t limit, int& error) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW makes a
    // link at the end of the path fail with ELOOP.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.IsValid()) {
        error = errno;
        return std::nullopt;
    }
    struct stat status {};
    // The open descriptor is examined, not the path, so the file checked is the file read.
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = ENODEV;
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(status.st_size) > limit) {
        error = EFBIG;
        return std::nullopt;
    }
    return ReadAtMost(fd.Get(), limit, error);
}

std::optional<std::string> ReadAtMost(int fd, std::size_t limit, int& error) {
    std::string content;
    // One spare byte reveals an excess: with a limit of 10, reading 11 bytes means too large,
    // while exactly 10 still passes.
    content.resize(limit + 1);
    std::size_t used = 0;
    while (used < content.size()) {
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return std::nullopt;
        }
        used += static_cast<std::size_t>(n);
    }
    if (used > limit) {
        error = EFBIG;  // more than the limit, or it grew while being read
        return std::nullopt;
    }
    content.resize(used);
    return content;
}

std::string FileErrorText(const std::filesystem::path& file, int error) {
    const std::string name = file.string();
    switch (error) {
        case ELOOP:
            return name + " is a symbolic link; it is not followed";
        case ENODEV:
            return name + " is not a regular file";
        case EFBIG:
            return name + " is larger than any file it could be";
        default:
            return name + ": " + ErrnoText(error);
    }
}
