#pragma once

#include <vector>

class QWidget;

// What assistive technology is told of the main dialog's controls: a name
// where the control shows none of its own (the log, the command box, the
// device list, the progress bars), and for every control that does
// something, what it does. And the order Tab takes through the service view,
// the way the work goes: the unit, its commands, the cycle, the battery
// test, the updates, the strip, the log.
class ControlAccessibility {
public:
    // Names and describes the control with this id (nothing for ids it
    // does not know).
    static void Describe(QWidget& control, int id);
    // The service view's controls in Tab order.
    static const std::vector<int>& ServiceTabOrder();
};
