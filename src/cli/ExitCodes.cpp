#include "cli/ExitCodes.h"

// No case yields EXIT_USAGE, so 2 never comes from here. Without a default label a compiler can
// warn when a new Outcome is not handled; until it is, such a value ends as EXIT_FAILED.
int ExitCodeOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Succeeded:
            return EXIT_OK;
        case Outcome::NotFound:
            return EXIT_NOT_FOUND;
        case Outcome::NoAnswer:
            return EXIT_NO_ANSWER;
        case Outcome::Refused:
            return EXIT_REFUSED;
        case Outcome::Failed:
            break;
    }
    return EXIT_FAILED;
}

std::string ExitCodeTable() {
    return "Exit codes:\n"
           "  0  success (also a cycle stopped by Ctrl-C or SIGTERM, and an action sent,\n"
           "     such as T, that gets no answer)\n"
           "  1  the operation failed: a transfer that stopped, a refused image, a cancelled\n"
           "     update, a test log or CSV file that could not be written, a command that\n"
           "     could not be sent or whose reply the device's reports cannot carry, output\n"
           "     that was lost or could not be written (a full disk, a reader gone)\n"
           "  2  usage error (also: several attached units match and none is named)\n"
           "  3  the device was not found or could not be opened (also: --serial matching\n"
           "     none or several, --port matching none)\n"
           "  4  the device did not answer in time (a reply, a readiness check, every\n"
           "     exchange of a cycle, the firmware version after an update with --verify)\n"
           "  5  the device answered but refused (NAK, a readiness answer without FLH,\n"
           "     another firmware version than --expect-version, a battery test failed)\n"
           "With several devices: 0 only when every unit succeeded, else the code of the\n"
           "first unit in the order given that did not.\n";
}
