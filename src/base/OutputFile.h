#pragma once

#include <string>
#include <string_view>

#include "base/UniqueFd.h"

// A file written from scratch in pieces, each piece with one write, every
// failure (creating, writing, closing) reported. For the simulator's files;
// the tool's own outputs are ReplacingFiles.
class OutputFile {
public:
    // Creates the file or empties an existing one.
    bool Create(const std::string& path);
    bool Write(std::string_view bytes);
    bool Close();

private:
    UniqueFd m_fd;
};
