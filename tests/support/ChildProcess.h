#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/UniqueFd.h"

// A program run by a test as a child process: standard output and error are
// captured, waits have deadlines, and the child never outlives the object
// (SIGTERM, then SIGKILL). The child starts with default signal handling.
class ChildProcess {
public:
    struct Options {
        std::filesystem::path workingDirectory;  // empty: the test's own
        std::vector<std::pair<std::string, std::string>> environment;  // added or replaced
        // A descriptor the child gets as its standard output instead of the
        // pipe the object reads (a pipe nobody reads, /dev/full, ...).
        int standardOutput = -1;
    };

    ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options);
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const;

    // Reads output until pred(stdout so far) holds or the deadline passes; true when it held.
    bool WaitForOutput(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds deadline);
    // Reads output until the child has closed it and exited, or the deadline
    // passed (then the child is killed); the exit code, 128 + a signal, or -1.
    int Wait(std::chrono::milliseconds deadline = std::chrono::seconds(30));

    const std::string& Stdout() const { return m_stdout; }
    const std::string& Stderr() const { return m_stderr; }

    // Stops the child (SIGTERM, SIGKILL after a grace period) and reaps it.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    // Reads what is ready on both pipes, waiting at most `wait`; false once both are closed.
    bool Pump(std::chrono::milliseconds wait);
    int Reap(std::chrono::milliseconds deadline);

    pid_t m_pid = -1;
    UniqueFd m_out;
    UniqueFd m_err;
    std::string m_stdout;
    std::string m_stderr;
    int m_exitCode = -1;
};

// Runs a program to its end and returns its exit code with its output.
struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const ChildProcess::Options& options,
                     std::chrono::milliseconds deadline = std::chrono::seconds(60));
