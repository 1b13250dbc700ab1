#pragma once

#include <string>

#include "base/UniqueFd.h"

// Reads a file line by line as a text-mode stream does: LF ends a line and a
// CR right before it goes with it; a last line without LF counts too. Lines
// may be of any length.
class TextFileReader {
public:
    enum class Status { Line, End, Error };

    bool Open(const std::string& path);
    // The next line without its line end.
    Status ReadLine(std::string& line);
    // False when the file could not be closed cleanly.
    bool Close();

private:
    static constexpr std::size_t CHUNK_BYTES = 4096;

    bool Refill();

    UniqueFd m_fd;
    std::string m_buffer;     // bytes read but not yet handed out
    std::size_t m_start = 0;  // first byte of m_buffer not handed out
    bool m_atEnd = false;
};
