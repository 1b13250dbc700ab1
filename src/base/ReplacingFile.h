#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A file's new content, written beside it to a temporary file and renamed
// over it at the end: a reader sees the old file or the new one, never half
// of one. Only a regular file is replaced: a symbolic link in its place is
// refused rather than followed, and so is a device node or a folder.
// Whatever is not committed is removed again.
class ReplacingFile {
public:
    enum class Durability { Cached, Synced };

    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Each false leaves the reason in Problem().
    bool Create(const std::filesystem::path& file);
    bool Write(std::string_view bytes);
    // Synced: on the disk before the rename, for files that others collect.
    bool Commit(Durability durability = Durability::Cached);
    const std::string& Problem() const { return m_problem; }

    // The whole content at once.
    static bool Write(const std::filesystem::path& file, std::string_view content, Durability durability,
                      std::string& problem);

private:
    bool Fail(int error);
    void Discard();

    std::filesystem::path m_file;
    std::string m_temporary;
    int m_fd = -1;
    std::string m_problem;
};
