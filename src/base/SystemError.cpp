#include "base/SystemError.h"

#include <cstring>

std::string ErrnoText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? text : buffer;
}
