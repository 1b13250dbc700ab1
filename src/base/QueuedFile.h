#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "base/OutputQueue.h"
#include "base/ReplacingFile.h"

// A file that takes its pieces from any thread at once and writes them in
// order on a thread of its own, beside the file it replaces once committed:
// until then, and whenever the new file is not whole, the file keeps what it
// held. `what` names the pieces in a complaint ("rows", "records").
class QueuedFile {
public:
    QueuedFile(std::size_t capacity, std::string what) : m_capacity(capacity), m_what(std::move(what)) {}

    // Creates the new file and writes its first piece; false with the reason.
    bool Create(const std::filesystem::path& file, const std::string& first, std::string& problem);
    // Any thread, at once; nothing before Create.
    void Write(std::string piece);
    // Waits for the pieces, then puts the file in place; false with the
    // reason (the old file is kept then).
    bool Commit(std::string& problem);

private:
    std::size_t m_capacity;
    std::string m_what;
    std::filesystem::path m_path;
    ReplacingFile m_file;
    bool m_intact = true;  // the file's thread only, until Commit
    std::unique_ptr<OutputQueue> m_queue;
};
