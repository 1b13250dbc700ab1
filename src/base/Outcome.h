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

// The operations whose results the dialog posts. Close ends every open unit
// (Close Device, or the unit went away); Cycle ends every automatic cycle;
// CycleRound each round of one.
enum class Operation { Open, Close, Send, Cycle, CycleRound, Prepare, Update, BatteryTest };

// The operation's name where it is shown as text (the command line's JSON):
// "open", "close", "send", "cycle", "cycle round", "prepare", "update",
// "battery-test".
const char* OperationName(Operation operation);

// What one operation ended with, kept as data for the front ends.
struct OperationResult {
    Operation operation = Operation::Open;
    Outcome outcome = Outcome::Failed;
    std::string reason;     // why it did not succeed; empty on success
    // Open: the unit that opened.
    std::optional<UnitIdentity> unit{};

    bool Succeeded() const { return outcome == Outcome::Succeeded; }
};
