#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The UUCP-style lock file that serial programs on Linux leave in /var/lock
// while they use a port: LCK..<name>, holding the owner's process id. A lock
// whose process is gone is stale and does not count.
class SerialLockFile {
public:
    static constexpr const char* LOCK_DIRECTORY = "/var/lock";

    // "ttyUSB0" for /dev/ttyUSB0, "pts_3" for /dev/pts/3.
    static std::string LockName(const std::string& device);

    // The live process that holds the port's lock, if any.
    static std::optional<long> Holder(const std::string& device,
                                      const std::filesystem::path& directory = LOCK_DIRECTORY);

    // Writes our own lock where the folder lets us; holds it until destroyed.
    static std::optional<SerialLockFile> Take(const std::string& device,
                                              const std::filesystem::path& directory = LOCK_DIRECTORY);

    SerialLockFile(SerialLockFile&& other) noexcept;
    SerialLockFile& operator=(SerialLockFile&& other) noexcept;
    SerialLockFile(const SerialLockFile&) = delete;
    SerialLockFile& operator=(const SerialLockFile&) = delete;
    ~SerialLockFile();

private:
    explicit SerialLockFile(std::filesystem::path file) : m_file(std::move(file)) {}

    std::filesystem::path m_file;  // empty once moved from
};
