#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace devsim {

// Writes `content` as the whole of the file `relative` below `dir`, making
// the folders on its way; the file's path. Throws std::system_error (or
// std::filesystem::filesystem_error) when it cannot.
std::filesystem::path WriteFileBelow(const std::filesystem::path& dir, const std::string& relative,
                                     std::string_view content);

}  // namespace devsim
