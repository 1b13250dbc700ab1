// The window on a desktop of two screens side by side, as Qt's offscreen
// platform lays them out from a configuration of its own: the left one
// 1280x1024, the right one 1920x1080 from x 1280 on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "qt/FreshSettings.h"
#include "qt/SettingsFolder.h"

namespace {

constexpr const char* SCREENS = R"({"screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024},
    {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080}]})";

}  // namespace

int main(int argc, char* argv[]) {
    testing::InitGoogleTest(&argc, argv);
    const QTemporaryDir folder;
    const QString configuration = folder.filePath(QStringLiteral("screens.json"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) || file.write(SCREENS) < 0) {
        return 1;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configuration).toLocal8Bit());
    const SettingsFolder settings;
    testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
