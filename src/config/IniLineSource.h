#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/UniqueFd.h"

// Reads the physical lines of a settings file, each bounded in length.
//
// Only a regular file is read (a FIFO or a device node under the file's name
// could block or never end), and at most MAX_FILE_BYTES of it: a settings file
// is a few kilobytes, so anything past that is ignored rather than read
// forever. A path of any length opens; one longer than the kernel takes at
// once is walked directory by directory.
class IniLineSource {
public:
    static constexpr std::size_t MAX_FILE_BYTES = 16 * 1024 * 1024;

    explicit IniLineSource(const std::filesystem::path& file);

    bool IsOpen() const { return m_fd.IsValid(); }
    // Why the file did not open: errno, or ENODEV for what is not a regular file.
    int OpenError() const { return m_openError; }

    // The next line without its line break and without leading blanks, cut to
    // maxLength bytes; the rest of an over-long line is skipped, so it stays one
    // line. False at the end of the file.
    bool NextLine(std::string& line, std::size_t maxLength);

private:
    bool NextByte(char& byte);

    int m_openError = 0;  // set while m_fd is opened, so declared before it
    UniqueFd m_fd;
    std::array<char, 8192> m_buffer{};
    std::size_t m_position = 0;
    std::size_t m_filled = 0;
    std::size_t m_totalRead = 0;
    bool m_atEnd = false;
};
