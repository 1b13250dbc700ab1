#pragma once

#include "protocol/BatteryTestPlan.h"

// "Battery Test" as the window thread made it: which test. It goes over the
// link the session has open.
struct BatteryTestRequest {
    BatteryTestPlan plan;
};
