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
    // when it cannot be created. A symbolic link in its place is not followed.
    bool Create(const std::filesystem::path& file, int& error);
    bool IsOpen() const { return m_fd.IsValid(); }
    void Close() { m_fd.Reset(); }

    void WriteBeginLine(const std::tm& local);
    void WriteFinishLine(const std::tm& local);
    void Write(std::string_view bytes);

private:
    UniqueFd m_fd;
};
