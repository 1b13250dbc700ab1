#pragma once

#include <filesystem>
#include <string>

#include "devsim/TemporaryDirectory.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away. Write(name, content) writes a
// file below it and returns its path.
class TempDir : public devsim::TemporaryDirectory {
public:
    TempDir() : devsim::TemporaryDirectory("brevantolemory-test") {}
};

// Makes a directory the current one for the object's life.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path m_previous;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFileBytes(const std::filesystem::path& file);
