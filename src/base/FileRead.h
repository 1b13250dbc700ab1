#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// Reads a whole file that is a regular file of at most `limit` bytes,
// without following a symbolic link at its last component and without
// waiting on a FIFO or a device. Nothing, with errno in `error`, otherwise
// (ELOOP: a symbolic link; ENODEV: not a regular file; EFBIG: too large).
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t limit, int& error);

// Everything an open descriptor gives up to its end, when that is at most
// `limit` bytes; nothing, with errno in `error` (EFBIG: more than `limit`).
std::optional<std::string> ReadAtMost(int fd, std::size_t limit, int& error);

// "tmp.bin is a symbolic link", "UPSlog.txt: Permission denied", ... for the
// errors above.
std::string FileErrorText(const std::filesystem::path& file, int error);
