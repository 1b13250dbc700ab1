// The window's suite needs a QApplication; without a display it runs on
// Qt's offscreen platform (test discovery starts the binary without the
// environment that ctest gives the tests). Each run keeps the window's
// settings in a folder of its own, so tests that change them (the service
// panels, the command history) neither meet each other nor the user's; the
// windows' session logs go to a folder of the run's as well.
#include <gtest/gtest.h>

#include <QApplication>

#include "FreshSettings.h"
#include "SettingsFolder.h"

int main(int argc, char* argv[]) {
    OffscreenUnlessChosen();
    const SettingsFolder settings;
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    return RUN_ALL_TESTS();
}
