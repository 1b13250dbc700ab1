/*
 * Switches the process's working directory for a scope and reads files whole, as raw bytes.
 */
#include "TempDir.h"

#include <fstream>
#include <sstream>

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    // The overload with an error code keeps a failed restore from throwing out of the destructor.
    std::error_code error;
    std::filesystem::current_path(m_previous, error);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
