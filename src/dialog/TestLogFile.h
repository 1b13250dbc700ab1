#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>

#include "base/UniqueFd.h"

// UPSlog.txt, the automatic cycle's test log: a byte stream with CR alone as
// line separator. Every piece goes to the file with its own write, so what
// was logged is on disk even if the program dies mid-cycle.
class TestLogFile {
public:
    // Creates the file, emptying an existing one; false (errno in `error`)
    // when it cannot be created. Only a regular file is written: a symbolic
    // link in its place is not followed (ELOOP), and a FIFO or a device is
    // refused (ENODEV) without being opened, so nothing waits on it.
    bool Create(const std::filesystem::path& file, int& error);
    bool IsOpen() const { return m_fd.IsValid(); }
    // Closes the file; false when a write or the close failed.
    bool Close();
    // The errno value of the first write or close that failed; 0 while none did.
    int Error() const { return m_error; }

    // Each false when the piece could not be written whole.
    bool WriteBeginLine(const std::tm& local);
    bool WriteFinishLine(const std::tm& local);
    bool Write(std::string_view bytes);

private:
    UniqueFd m_fd;
    int m_error = 0;
};
