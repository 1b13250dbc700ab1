/*
 * Runs a program and measures it. The basic run spawns the child with its streams on /dev/null,
 * blocks until it is reaped, and takes CPU time from the usage the kernel returns. The measured
 * variant goes through that same path with a helper program in front, then reads the figures from
 * a report the helper leaves in the working directory. Failures show as exit code -1 in the
 * result.
 */
#include "TimedRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>

extern char** environ;

namespace {

// The pointers borrow the strings' storage, so `texts` must outlive them unchanged. The closing
// null ends the list for posix_spawn.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the given entries added or replaced.
std::vector<std::string> Environment(const std::vector<std::string>& entries) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(entries.begin(), entries.end(), [name](const std::string& other) {
            // The '=' must follow right after the name, so an entry "PATHS=x" leaves PATH in
            // place.
            return other.size() > name.size() && other.compare(0, name.size(), name) == 0 && other[name.size()] == '=';
        });
        if (!replaced) {
            environment.emplace_back(text);
        }
    }
    environment.insert(environment.end(), entries.begin(), entries.end());
    return environment;
}

std::chrono::nanoseconds CpuTime(const rusage& usage) {
    const auto time = [](const timeval& value) {
        return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
    };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

}  // namespace

TimedRun TimedRun::Of(const std::vector<std::string>& argv, const std::filesystem::path& workdir,
                      const std::vector<std::string>& environment) {
    const std::vector<char*> arguments = Pointers(argv);
    const std::vector<std::string> environmentTexts = Environment(environment);
    const std::vector<char*> environmentPointers = Pointers(environmentTexts);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child changes directory before the program is started, so a relative argv[0] is looked
    // up from `workdir`.
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());

    TimedRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int error = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno; the run keeps exit code -1 and zero
    // times.
    if (error != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    pid_t reaped = -1;
    do {
        // wait4 reaps this one child and fills in its usage in the same call; a signal that
        // interrupts the wait only repeats it.
        reaped = wait4(child, &status, 0, &usage);
    } while (reaped < 0 && errno == EINTR);
    run.wall = std::chrono::steady_clock::now() - start;
    run.cpu = CpuTime(usage);
    if (reaped == child) {
        // A child ended by SIGINT (2) gives 130.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return run;
}

TimedRun TimedRun::Measured(const std::vector<std::string>& argv, const std::filesystem::path& workdir) {
    const std::filesystem::path reportFile = workdir / "measured-run.txt";
    std::vector<std::string> wrapped{MEASURED_RUN, reportFile.string()};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    TimedRun run;
    // This is the exit code of the helper; the program's own comes from the report.
    if (Of(wrapped, workdir).exitCode != 0) {
        return run;
    }
    std::ifstream report(reportFile);
    long long wall = 0, cpu = 0;
    if (report >> wall >> cpu >> run.peakKiB >> run.exitCode) {
        run.wall = std::chrono::nanoseconds(wall);
        run.cpu = std::chrono::nanoseconds(cpu);
    } else {
        // A failed read can leave 0 in the exit code, which would pass for success.
        run.exitCode = -1;
    }
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const std::size_t middle = values.size() / 2;
    // Only a partial sort: nothing before `middle` is larger than the value there. For {4, 1, 3,
    // 2} the upper value is 3, the largest of the two before it is 2, and the median 2.5.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0) {
        return upper;
    }
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

double Milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}
