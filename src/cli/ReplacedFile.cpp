/*
 * Writes the content to a new file in the target's own folder and renames it over the target,
 * because a rename replaces a file in one step only within one file system. The rename comes last,
 * once the data is synced and the close has succeeded.
 */
#include "cli/ReplacedFile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/SystemError.h"
#include "base/UniqueFd.h"
#include "base/WriteAll.h"

namespace {

// What others may read: a collector often runs as a user of its own.
constexpr mode_t READABLE_BY_ALL = 0644;

}  // namespace

bool ReplacedFile::Write(const std::filesystem::path& file, std::string_view content, std::string& problem) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the six X in place, so temporary holds the real name afterwards.
    UniqueFd fd(mkstemp(temporary.data()));
    if (!fd.IsValid()) {
        problem = file.string() + ": " + ErrnoText(errno);
        return false;
    }
    // mkstemp creates the file for its owner alone, so the mode is widened before the rename makes
    // it visible. Release gives up ownership, so that the result of close can be checked and the
    // descriptor is not closed twice.
    const bool written = WriteAll(fd.Get(), content) && fchmod(fd.Get(), READABLE_BY_ALL) == 0 &&
                         fsync(fd.Get()) == 0 && ::close(fd.Release()) == 0;
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        // errno is turned into text before unlink, which may change it.
        problem = file.string() + ": " + ErrnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
