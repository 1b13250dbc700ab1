#pragma once

#include <optional>
#include <string>

#include "base/UnitIdentity.h"

// How an operation ended, as the front ends tell it apart: the command line
// turns each into its exit code.
enum class Outcome {
    Succeeded,
    Failed,     // the operation ran and did not succeed
    NotFound,   // the device was not found or could not be opened
    NoAnswer,   // the device did not answer in time
    Refused,    // the device answered but refused
};

// What one operation ended with, kept as data for the front ends.
struct OperationResult {
    std::string operation;  // "open", "send", "cycle", "prepare", "update"
    Outcome outcome = Outcome::Failed;
    std::string reason;     // why it did not succeed; empty on success
    // "open": the unit that opened.
    std::optional<UnitIdentity> unit{};

    bool Succeeded() const { return outcome == Outcome::Succeeded; }
};
