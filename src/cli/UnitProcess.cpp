/*
 * Runs the current executable again as a child process and turns its standard output into lines of
 * text. The constructor makes the pipe and spawns the child; the owner then polls the descriptor
 * and calls ReadLines until it returns false, and Wait gives the exit code. Signal and Wait share
 * the process number and the reaped flag under one mutex, since a signal may come from another
 * thread while one waits.
 */
#include "cli/UnitProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/StopSignals.h"

extern char** environ;

namespace {

constexpr std::size_t READ_SIZE = 16384;

std::string ThisProgram() {
    std::array<char, 4096> path{};
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        throw std::system_error(errno, std::generic_category(), "/proc/self/exe");
    }
    return std::string(path.data(), static_cast<std::size_t>(length));
}

// posix_spawn's own objects, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

UnitProcess::UnitProcess(const std::vector<std::string>& arguments) {
    std::array<int, 2> pipe{};
    // Close-on-exec keeps both ends out of every spawned child; only the copy that dup2 puts on
    // standard output survives there. A sibling unit holding a write end would keep this pipe from
    // ever reporting its end.
    if (pipe2(pipe.data(), O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    m_output.Reset(pipe[0]);
    // Closed when the constructor returns, which leaves the child's side as the writer, so reading
    // meets the end of the pipe once the child is gone.
    const UniqueFd writeEnd(pipe[1]);

    const std::string program = ThisProgram();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These point into the strings of argv, which must not change or move before posix_spawn has
    // returned.
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The unit keeps the stop signals blocked, as this process has them, until
    // its own watcher reads them: a stop that comes while it starts is not lost.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    for (const int signal : STOP_SIGNALS) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    const int error = posix_spawn(&m_pid, program.c_str(), &setup.actions, &setup.attributes, pointers.data(), environ);
    if (error != 0) {
        m_pid = -1;
        throw std::system_error(error, std::generic_category(), "starting a unit");
    }
}

UnitProcess::~UnitProcess() {
    Signal(SIGTERM);  // nothing when it has ended already
    // Closed before the wait: a child blocked on a full pipe would otherwise never get to its end,
    // and Wait would hang.
    m_output.Reset();
    Wait();
}

// Does one read per call. Bytes after the last newline stay in m_partial for the next call: "a\nb"
// yields "a", and a following "c\n" yields "bc".
bool UnitProcess::ReadLines(std::vector<std::string>& lines) {
    std::array<char, READ_SIZE> buffer{};
    const ssize_t count = ::read(m_output.Get(), buffer.data(), buffer.size());
    // An interrupted or empty read means only that nothing came yet; any other error ends the
    // output just as the end of the pipe does.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (count <= 0) {
        if (!m_partial.empty()) {
            lines.push_back(std::move(m_partial));
            m_partial.clear();
        }
        m_output.Reset();
        return false;
    }
    m_partial.append(buffer.data(), static_cast<std::size_t>(count));
    for (std::size_t end = m_partial.find('\n'); end != std::string::npos; end = m_partial.find('\n')) {
        lines.push_back(m_partial.substr(0, end));
        m_partial.erase(0, end + 1);
    }
    return true;
}

void UnitProcess::Signal(int signal) const {
    std::lock_guard lock(m_mutex);
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, signal);
    }
}

int UnitProcess::Wait() {
    {
        // The lock is released again before the long wait, so that Signal can still reach the
        // running child meanwhile. A second call returns the stored code.
        std::lock_guard lock(m_mutex);
        if (m_reaped || m_pid <= 0) {
            return m_exitCode;
        }
    }
    // Waits for the end without reaping, so the number stays this unit's
    // until the reaping below, under the lock that Signal takes.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(m_mutex);
    int status = 0;
    if (::waitpid(m_pid, &status, 0) == m_pid) {
        // A child ended by SIGTERM (15) gives 143, as a shell would report it.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
    m_reaped = true;
    return m_exitCode;
}
