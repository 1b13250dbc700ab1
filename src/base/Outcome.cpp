#include "base/Outcome.h"

const char* OperationName(Operation operation) {
    switch (operation) {
        case Operation::Open:
            return "open";
        case Operation::Close:
            return "close";
        case Operation::Send:
            return "send";
        case Operation::Cycle:
            return "cycle";
        case Operation::CycleRound:
            return "cycle round";
        case Operation::Prepare:
            return "prepare";
        case Operation::Update:
            return "update";
        case Operation::BatteryTest:
            return "battery-test";
    }
    return "";
}
