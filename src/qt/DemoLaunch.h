#pragma once

// brevantolemory --demo: the window's program is started again by the demo
// script, which first starts the simulators it plays against and ends them
// with the window. The script is libexec/brevantolemory/demo beside the
// program's bin folder (/usr/libexec/... when installed, build/libexec/...
// in a build tree).
class DemoLaunch {
public:
    // Replaces this process with the script, the arguments but --demo
    // passed on to the window. Returns only when that fails: the exit code.
    static int Exec(int argc, char* argv[]);
};
