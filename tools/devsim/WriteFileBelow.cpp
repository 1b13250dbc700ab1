/*
 * Makes the folders first, then creates, fills and closes the file through OutputFile.
 */
#include "devsim/WriteFileBelow.h"

#include <cerrno>
#include <system_error>

#include "base/OutputFile.h"

namespace devsim {

std::filesystem::path WriteFileBelow(const std::filesystem::path& dir, const std::string& relative,
                                     std::string_view content) {
    const std::filesystem::path file = dir / relative;
    std::filesystem::create_directories(file.parent_path());
    OutputFile out;
    // Stops at the first step that fails; Close counts too, as a write error may surface only
    // there.
    if (!out.Create(file.string()) || !out.Write(content) || !out.Close()) {
        throw std::system_error(errno, std::generic_category(), "write " + file.string());
    }
    return file;
}

}  // namespace devsim
