/*
 * Creates a uniquely named directory and removes its whole tree on destruction.
 */
#include "devsim/TemporaryDirectory.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

#include "devsim/WriteFileBelow.h"

namespace devsim {

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error_code overload reports failures without throwing filesystem_error from the
    // destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TemporaryDirectory::Write(const std::string& relative, const std::string& content) const {
    return WriteFileBelow(m_path, relative, content);
}

}  // namespace devsim
