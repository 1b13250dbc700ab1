/*
 * Joins the reasons in order: "a" and "b" read "a; b".
 */
#include "dialog/BatteryTestResult.h"

std::string BatteryTestResult::Reason() const {
    std::string reason;
    for (const std::string& part : reasons) {
        reason += (reason.empty() ? "" : "; ") + part;
    }
    return reason;
}
