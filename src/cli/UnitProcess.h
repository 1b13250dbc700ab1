#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/UniqueFd.h"

// One unit of a run on several devices: this program again, as a child
// process with its own working folder, whose JSON Lines come through a pipe.
// Standard error is shared; standard input is /dev/null. A unit still
// running when the object goes away is stopped (SIGTERM) and waited for.
class UnitProcess {
public:
    // Throws std::system_error when the process cannot be started.
    explicit UnitProcess(const std::vector<std::string>& arguments);
    ~UnitProcess();
    UnitProcess(const UnitProcess&) = delete;
    UnitProcess& operator=(const UnitProcess&) = delete;

    // The pipe to poll; -1 once its output has ended.
    int OutputFd() const { return m_output.Get(); }
    // Takes what the pipe holds and appends every whole line (without its
    // newline); false once the output has ended (a last unfinished line too
    // is handed over then).
    bool ReadLines(std::vector<std::string>& lines);
    // Any thread; never reaches another process that took the number since.
    void Signal(int signal) const;
    // Waits for the end: the exit code, or 128 + the signal that ended it.
    int Wait();

private:
    pid_t m_pid = -1;
    UniqueFd m_output;
    std::string m_partial;
    // Signal and the reaping in Wait exclude each other.
    mutable std::mutex m_mutex;
    bool m_reaped = false;
    int m_exitCode = -1;
};
