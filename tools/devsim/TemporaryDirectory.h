#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace devsim {

// A new directory `<prefix>-XXXXXX` under the system's temporary directory,
// removed with everything in it when the object goes away.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(std::string_view prefix);  // throws std::system_error
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes a file below the directory (see WriteFileBelow) and returns its path.
    std::filesystem::path Write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path m_path;
};

}  // namespace devsim
