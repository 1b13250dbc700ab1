#pragma once

#include <memory>
#include <string>

#include "base/LinkLease.h"
#include "dialog/DialogResults.h"
#include "dialog/Job.h"

class TransferEngine;

// A firmware update: its readiness check and transfer run on the job's
// worker, which holds what they share.
class UpdateJob : public Job<TransferResult> {
public:
    UpdateJob();
    // The worker goes before what it uses.
    ~UpdateJob();

    // The running transfer's engine.
    std::unique_ptr<TransferEngine> engine;
    // Held from the readiness check to the closing report.
    LinkLease::Guard lease;
    // The model of the open device, for the engine.
    std::string model;
    // Whether tmp.bin was read before the readiness check.
    bool imageLoaded = false;
    // Whether this update checks the version, and the command that told it before the update.
    bool checkingVersion = false;
    std::string versionCommand;
};
