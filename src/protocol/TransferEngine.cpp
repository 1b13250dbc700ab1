/*
 * Picks the log line and the message box text for the outcome of a UPS transfer.
 */
#include "protocol/TransferEngine.h"

ClosingReport UpsClosingReport(bool succeeded) {
    return succeeded ? ClosingReport{"UPS firmware update successful!", "Firmware Update Successful"}
                     : ClosingReport{"UPS firmware update failure!", "Firmware Update Failure"};
}
