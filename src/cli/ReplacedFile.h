#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Replaces a file's content at once: written to a temporary file in the same
// folder, then renamed over it, so a reader sees the old file or the new one,
// never half of one. False with the reason; the temporary file is gone then.
class ReplacedFile {
public:
    static bool Write(const std::filesystem::path& file, std::string_view content, std::string& problem);
};
