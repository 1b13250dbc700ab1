#include "cli/Q1Variables.h"

#include "protocol/Q1Status.h"

const std::vector<std::string>& Q1VariableNames() {
    static const std::vector<std::string> names = [] {
        // A status with every reading and every optional variable names them all.
        Q1Status all;
        all.inputVoltage = all.inputFaultVoltage = all.outputVoltage = 0.0;
        all.inputFrequency = all.batteryVoltage = all.temperature = 0.0;
        all.loadPercent = 0;
        all.upsFailed = true;
        std::vector<std::string> list;
        for (const auto& [name, value] : all.Variables()) {
            list.push_back(name);
        }
        return list;
    }();
    return names;
}
