#pragma once

#include <filesystem>
#include <optional>
#include <span>

#include "base/UniqueFd.h"

// Appends every byte the tool sends to a file, unbuffered, so the file is
// complete before the answer goes out. Does nothing without a file.
class ByteRecorder {
public:
    explicit ByteRecorder(const std::optional<std::filesystem::path>& file);  // throws std::system_error
    void Append(std::span<const char> bytes);

private:
    UniqueFd m_fd;
};
