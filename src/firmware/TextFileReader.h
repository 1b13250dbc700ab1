#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/UniqueFd.h"

// Reads a file line by line as a text-mode stream does: LF ends a line and a
// CR right before it goes with it; a last line without LF counts too. Lines
// may be of any length. Only regular files of at most MAX_FILE_BYTES are
// read: a FIFO, a device or an endless file would otherwise block or grow
// without end.
class TextFileReader {
public:
    enum class Status { Line, End, Error };
    // Which file the reader has open and how it stood: two readings of the
    // same path read the same bytes when both found it so.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };

    // Many times the S19 file of a full 16-bit image (about 180 KB).
    static constexpr std::size_t MAX_FILE_BYTES = 16 * 1024 * 1024;

    bool Open(const std::string& path);
    // Why Open or ReadLine failed.
    const std::string& Problem() const { return m_problem; }
    // The next line without its line end.
    Status ReadLine(std::string& line);
    // False when the file could not be closed cleanly.
    bool Close();
    // The open file as it stands now; the default (size -1) when none is open.
    Identity Now() const;

private:
    // Reads of a few pages: a few dozen for the S19 file of a whole 64 KiB
    // image, from a buffer small enough to be reused once the file is read.
    static constexpr std::size_t CHUNK_BYTES = 16 * 1024;

    bool Refill();
    bool Refuse(std::string problem);

    UniqueFd m_fd;
    std::unique_ptr<char[]> m_chunk;  // the last read; not cleared, only filled
    std::size_t m_start = 0;          // first byte of m_chunk not handed out
    std::size_t m_filled = 0;         // bytes of m_chunk that the read filled
    bool m_atEnd = false;
    std::size_t m_total = 0;  // bytes read so far
    std::string m_problem;
};
