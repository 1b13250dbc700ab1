#include "support/UpssimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("upssim: " + what);
}

// Called directly: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int OpenPidFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

UpssimProcess::UpssimProcess(const std::vector<std::string>& args, std::chrono::milliseconds startDeadline) {
    Spawn(args);
    try {
        ReadFirstLine(startDeadline);
    } catch (...) {
        Stop();
        throw;
    }
}

UpssimProcess::~UpssimProcess() {
    Stop();
}

void UpssimProcess::Spawn(const std::vector<std::string>& args) {
    std::array<int, 2> pipeFds{};
    if (pipe2(pipeFds.data(), O_CLOEXEC) != 0) {
        Fail(std::string("pipe: ") + std::strerror(errno));
    }
    m_stdout.Reset(pipeFds[0]);
    const UniqueFd writeEnd(pipeFds[1]);

    std::vector<std::string> argvStrings{UPSSIM_PATH};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // The child starts with the stop signals at their defaults and unblocked,
    // whatever the test runner did with them.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int error = posix_spawn(&m_pid, UPSSIM_PATH, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        m_pid = -1;
        Fail(std::string("spawn " UPSSIM_PATH ": ") + std::strerror(error));
    }
}

void UpssimProcess::ReadFirstLine(std::chrono::milliseconds deadline) {
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    std::string received;
    while (received.find('\n') == std::string::npos) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd entry{m_stdout.Get(), POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            Fail("no first line within the start deadline");
        }
        std::array<char, 512> chunk{};
        const ssize_t count = read(m_stdout.Get(), chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            Fail("ended before printing its first line");
        }
        received.append(chunk.data(), static_cast<std::size_t>(count));
    }
    m_firstLine = received.substr(0, received.find('\n'));
}

int UpssimProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        m_exitCode = WaitForExit();
        m_pid = -1;
        m_stdout.Reset();
    }
    return m_exitCode;
}

// Waits on a pidfd, so a simulator that does not stop cannot hang the test.
int UpssimProcess::WaitForExit() {
    const UniqueFd exited(OpenPidFd(m_pid));
    if (exited.IsValid()) {
        pollfd entry{exited.Get(), POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&entry, 1, static_cast<int>(STOP_DEADLINE.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            kill(m_pid, SIGKILL);
        }
    }
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return ExitCodeOf(status);
}
