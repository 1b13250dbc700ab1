#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

// A file's new content, written beside it to a temporary file and renamed
// over it at the end: a reader sees the old file or the new one, never half
// of one. Only a regular file is replaced: a symbolic link in its place is
// refused rather than followed, and so is a device node or a folder.
// The new file keeps the mode of the file it replaces, or, when there is
// none, gets the one the umask gives a new file. Whatever is not committed
// is removed again.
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
    // The errno value of the failure (ELOOP: a symbolic link; ENODEV: not a
    // regular file).
    int Error() const { return m_error; }

    // Whether `file` can be replaced, tried as Create does and left as it
    // was; false with the reason.
    static bool CanReplace(const std::filesystem::path& file, std::string& problem);
    // The whole content at once.
    static bool Write(const std::filesystem::path& file, std::string_view content, Durability durability,
                      std::string& problem);
    // Puts several files in place as one: when one of them cannot replace
    // its file, those already in place get their old content back (on a file
    // system that can exchange two names; elsewhere they stay new). False
    // with the reason in the failing one's Problem(); none is committed then.
    static bool CommitTogether(std::initializer_list<ReplacingFile*> files, Durability durability);

    // Drops what was written; the file keeps its content.
    void Discard();

private:
    // How a file was put in place, and so how it is taken back.
    enum class Placed { Exchanged, Created, Replaced };

    bool Close(Durability durability);
    bool Place(Placed& placed);
    void TakeBack(Placed placed);
    bool Fail(int error);

    std::filesystem::path m_file;
    std::string m_temporary;
    int m_fd = -1;
    std::string m_problem;
    int m_error = 0;
};
