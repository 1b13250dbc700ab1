/*
 * Finds the running binary through /proc/self/exe, derives the script's path from its folder and
 * hands the process over with execv, so on success nothing after that call runs.
 */
#include "qt/DemoLaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_FAILED = 1;
constexpr const char* DEMO_OPTION = "--demo";
constexpr const char* SCRIPT_FROM_BIN = "../libexec/brevantolemory/demo";

}  // namespace

int DemoLaunch::Exec(int argc, char* argv[]) {
    std::error_code error;
    // The program itself, not a link to it: the script and upssim are found beside its folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "brevantolemory: --demo cannot tell where the program is: %s\n", error.message().c_str());
        return EXIT_FAILED;
    }
    // For a program in /usr/bin, the joined /usr/bin/../libexec/brevantolemory/demo is normalised
    // as text to /usr/libexec/brevantolemory/demo.
    const std::string script = (program.parent_path() / SCRIPT_FROM_BIN).lexically_normal().string();
    const std::string window = program.string();
    // args only borrows these characters, so script and window must stay alive until execv.
    std::vector<char*> args{const_cast<char*>(script.c_str()), const_cast<char*>(window.c_str())};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], DEMO_OPTION) != 0) {
            args.push_back(argv[i]);
        }
    }
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    ::execv(script.c_str(), args.data());
    // Copied before another library call can overwrite errno.
    const int failure = errno;
    std::fprintf(stderr, "brevantolemory: --demo cannot start %s: %s\n", script.c_str(), std::strerror(failure));
    return EXIT_FAILED;
}
