#include "cli/ExitCodes.h"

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
           "  0  success (also a cycle stopped by Ctrl-C)\n"
           "  1  the operation failed: a transfer that stopped, a refused image, a cancelled\n"
           "     update, a test log or CSV file that could not be written, output that was\n"
           "     lost or could not be written (a full disk, a reader gone)\n"
           "  2  usage error\n"
           "  3  the device was not found or could not be opened (also: --serial matching\n"
           "     none or several)\n"
           "  4  the device did not answer in time (a reply, a readiness check, every\n"
           "     exchange of a cycle)\n"
           "  5  the device answered but refused (NAK, a readiness answer without FLH)\n"
           "With several devices: 0 only when every unit succeeded, else the code of the\n"
           "first unit in the order given that did not.\n";
}
