#pragma once

#include <QString>
#include <chrono>
#include <functional>

class DialogWindow;
class QWidget;
class MainWindow;

// What the README shows, done on the window as a technician would against
// the demo's units (entry 0: a UPS over HID): the window with a unit open and
// a typed Q1; then the service view after a cycle, a battery test and a
// firmware update, and the chart of the readings. Each picture is saved in
// the output folder; a step that does not come about in time ends the tour.
class ScreenshotTour {
public:
    struct Options {
        QString outFolder;
        QString firmware;  // the S19 file the update sends
    };

    ScreenshotTour(DialogWindow& window, Options options);

    // 0 when every picture was saved; 1, after saying why on standard error, when not.
    int Run();

private:
    bool WindowUp();
    bool TypedCommand();
    bool Cycle();
    bool BatteryTest();
    bool Update();
    bool Save(const QString& name, QWidget& widget);
    // Runs the event loop until `done` holds; false, saying what did not come, after the deadline.
    bool Until(const char* what, const std::function<bool()>& done, std::chrono::seconds deadline);

    DialogWindow& m_window;
    MainWindow& m_main;
    Options m_options;
};
