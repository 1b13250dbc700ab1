// bench_measured: runs a program and writes how long it ran and its largest
// resident set to a file, for benchmarks whose own process is large.
//   bench_measured REPORT_FILE PROGRAM [ARG...]
// Linux counts into a process's peak resident set the memory of the process
// it was spawned from, up to its exec: a child of the benchmark itself, which
// holds files of many megabytes, would be charged with them. Spawned from
// this small program instead, the child's peak is its own. The report is one
// line: the wall time from forking to reaping in nanoseconds, the CPU time in
// nanoseconds, the peak in KiB and the exit code (128 + the signal).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NOT_RUN = 127;

long long Nanoseconds(const timeval& value) { return value.tv_sec * 1'000'000'000LL + value.tv_usec * 1000LL; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_measured REPORT_FILE PROGRAM [ARG...]\n", stderr);
        return EXIT_USAGE;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(EXIT_NOT_RUN);
    }
    if (child < 0) {
        return EXIT_NOT_RUN;
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr) {
        return EXIT_NOT_RUN;
    }
    std::fprintf(report, "%lld %lld %ld %d\n", static_cast<long long>(wall.count()),
                 Nanoseconds(usage.ru_utime) + Nanoseconds(usage.ru_stime), usage.ru_maxrss, exitCode);
    return std::fclose(report) == 0 ? 0 : EXIT_NOT_RUN;
}
