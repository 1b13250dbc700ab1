/*
 * Runs a program as a child, gathers what it writes and ends it within a time limit. The
 * constructor spawns it with its output on pipes, and Pump moves whatever arrives there into the
 * two text buffers. WaitForOutput and Wait both loop over Pump against a deadline. Reap alone
 * collects the exit code; it then sets m_pid to -1, after which Signal does nothing and Stop
 * returns the stored code.
 */
#include "ChildProcess.h"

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
#include <map>
#include <stdexcept>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A normal exit gives its own code, a signal 128 plus its number as in a shell: SIGKILL (9) gives
// 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Inherited variables come first, so those in the options replace them by name. Each entry is cut
// at its first '=', so a value may contain more of them.
std::vector<std::string> Environment(const ChildProcess::Options& options) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) {
        variables[name] = value;
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn is
// done.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

UniqueFd OpenPidFd(pid_t pid) { return UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))); }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : ChildProcess(program, args, Options{}) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Options& options) {
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below
    // do stay open there.
    if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    m_out.Reset(out[0]);
    m_err.Reset(err[0]);
    // These close when the constructor ends. If the parent kept a write end, the pipes would never
    // report end of file.
    const UniqueFd outWrite(out[1]);
    const UniqueFd errWrite(err[1]);
    if (options.standardOutput >= 0) {
        m_out.Reset();
    }

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = Environment(options);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, options.standardOutput >= 0 ? options.standardOutput : outWrite.Get(),
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // An ignored signal stays ignored across exec, so these are reset; otherwise the SIGTERM from
    // Stop might have no effect.
    for (int signal : {SIGTERM, SIGINT, SIGPIPE}) {
        sigaddset(&signals, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, Pointers(argv).data(),
                                  Pointers(environment).data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        m_pid = -1;
        throw std::runtime_error("spawn " + program + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess() { Stop(); }

void ChildProcess::Signal(int signal) const {
    if (m_pid > 0) {
        kill(m_pid, signal);
    }
}

// False means that both pipes are closed. A timeout or an interrupted poll gives true, so callers
// must watch the clock themselves.
bool ChildProcess::Pump(std::chrono::milliseconds wait) {
    std::array<pollfd, 2> fds{pollfd{m_out.Get(), POLLIN, 0}, pollfd{m_err.Get(), POLLIN, 0}};
    if (!m_out.IsValid() && !m_err.IsValid()) {
        return false;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0) {
        return true;
    }
    for (auto [fd, text] : {std::pair{&m_out, &m_stdout}, std::pair{&m_err, &m_stderr}}) {
        const pollfd& entry = fd == &m_out ? fds[0] : fds[1];
        if (!fd->IsValid() || (entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        std::array<char, 4096> chunk{};
        const ssize_t count = read(fd->Get(), chunk.data(), chunk.size());
        if (count > 0) {
            text->append(chunk.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            fd->Reset();
        }
    }
    return true;
}

bool ChildProcess::WaitForOutput(const std::function<bool(const std::string&)>& pred,
                                 std::chrono::milliseconds deadline) {
    const auto giveUp = Clock::now() + deadline;
    while (!pred(m_stdout)) {
        // Rounded up: 0.4 ms left becomes 1 ms and not 0, which would count as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0 || !Pump(left)) {
            return pred(m_stdout);
        }
    }
    return true;
}

// Reads until both pipes close, since a child with a full pipe would block and never end. Past the
// deadline it is stopped without grace.
int ChildProcess::Wait(std::chrono::milliseconds deadline) {
    const auto giveUp = Clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) {
            return Stop(std::chrono::milliseconds(0));
        }
        if (!Pump(left)) {
            break;
        }
    }
    return Reap(std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()));
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        Reap(grace);
    }
    return m_exitCode;
}

// Waits on a pidfd, so a child that does not end cannot hang the test.
int ChildProcess::Reap(std::chrono::milliseconds deadline) {
    if (m_pid <= 0) {
        return m_exitCode;
    }
    const UniqueFd exited = OpenPidFd(m_pid);
    if (exited.IsValid()) {
        pollfd entry{exited.Get(), POLLIN, 0};
        // A negative timeout would make poll wait forever, hence the lower bound of 0.
        if (poll(&entry, 1, static_cast<int>(std::max<long long>(deadline.count(), 0))) <= 0) {
            kill(m_pid, SIGKILL);
        }
    }
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_exitCode = ExitCodeOf(status);
    // Once collected, the number may be given to another process, so it must not be signalled
    // again.
    m_pid = -1;
    return m_exitCode;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const ChildProcess::Options& options, std::chrono::milliseconds deadline) {
    ChildProcess child(program, args, options);
    const int exitCode = child.Wait(deadline);
    return {exitCode, child.Stdout(), child.Stderr()};
}
