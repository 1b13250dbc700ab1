#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

// The simulator as a child process of a test. Starts upssim with the given
// arguments (for example {"hid", "--pid", "128"}), waits for the one line it
// prints (the pty path in serial mode, the fake hidraw root in HID mode) and
// stops it with SIGTERM when the object goes away. Throws std::runtime_error
// when the simulator does not start in time; the child is gone by then.
class UpssimProcess {
public:
    static constexpr std::chrono::milliseconds START_DEADLINE{10000};
    static constexpr std::chrono::milliseconds STOP_DEADLINE{5000};

    explicit UpssimProcess(const std::vector<std::string>& args,
                           std::chrono::milliseconds startDeadline = START_DEADLINE);

    // The pty path or the root, without its newline.
    const std::string& FirstLine() const { return m_firstLine; }
    pid_t Pid() const { return m_child.Pid(); }

    // SIGTERM, then waits for the exit (SIGKILL after STOP_DEADLINE). The exit
    // code, or 128 + the signal that ended it; the same value when called again.
    int Stop() { return m_child.Stop(STOP_DEADLINE); }

private:
    ChildProcess m_child;
    std::string m_firstLine;
};
