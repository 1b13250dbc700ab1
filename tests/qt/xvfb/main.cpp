// The window on a real X server: an Xvfb of its own for the run, the xcb
// platform on it. Where Xvfb cannot run (not installed, or it does not come
// up), the tests say why in BREVANTOLEMORY_XVFB_UNAVAILABLE and skip; in CI
// they fail instead.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "ChildProcess.h"
#include "qt/FreshSettings.h"

namespace {

constexpr std::chrono::seconds SERVER_START_DEADLINE{20};

// Starts Xvfb on a free display; nothing, with the reason, when it cannot.
std::unique_ptr<ChildProcess> StartXServer(std::string& reason) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        reason = "Xvfb is not installed";
        return nullptr;
    }
    std::unique_ptr<ChildProcess> server;
    try {
        // -displayfd: the server picks a free display and writes its number
        // once it accepts connections.
        server = std::make_unique<ChildProcess>(
            program.toStdString(),
            std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    } catch (const std::runtime_error& error) {
        reason = error.what();
        return nullptr;
    }
    const auto hasNumber = [](const std::string& out) { return out.find('\n') != std::string::npos; };
    if (!server->WaitForOutput(hasNumber, SERVER_START_DEADLINE)) {
        reason = "Xvfb did not come up: " + server->Stderr();
        return nullptr;
    }
    const std::string display = ":" + server->Stdout().substr(0, server->Stdout().find('\n'));
    qputenv("DISPLAY", display.c_str());
    return server;
}


}  // namespace

int main(int argc, char* argv[]) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<ChildProcess> server;
    std::string reason = "only listing the tests";
    if (!GTEST_FLAG_GET(list_tests)) {
        server = StartXServer(reason);
    }
    if (server) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Qt's own dialogs, whatever desktop the machine has.
        qunsetenv("QT_QPA_PLATFORMTHEME");
        qunsetenv("XDG_CURRENT_DESKTOP");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("BREVANTOLEMORY_XVFB_UNAVAILABLE", reason.c_str());
    }
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    // The session logs of the run's windows.
    const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
