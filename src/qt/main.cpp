// The window program: one copy per user session, the main dialog, its loop.
#include <QApplication>
#include <optional>

#include "qt/AppIcon.h"
#include "qt/DialogWindow.h"
#include "qt/ExitSignals.h"
#include "qt/SingleInstance.h"
#include "qt/WindowOptions.h"

namespace {

// --help and --version need no display: they are answered before the
// platform plugin is loaded. Anything else waits for QApplication, which
// takes its own options (-platform, ...) out of the arguments first.
std::optional<int> AnswerWithoutWindow(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    WindowOptions options(arguments);
    const WindowOptions::Action action = options.Requested();
    if (action == WindowOptions::Action::ShowHelp || action == WindowOptions::Action::ShowVersion) {
        return options.Apply();
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> exitCode = AnswerWithoutWindow(argc, argv)) {
        return *exitCode;
    }
    ExitSignals exitSignals;  // before QApplication starts any thread
    QApplication app(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    QApplication::setDesktopFileName(QStringLiteral("brevantolemory"));

    WindowOptions options(QApplication::arguments());
    if (const std::optional<int> exitCode = options.Apply()) {
        return *exitCode;
    }
    SingleInstance instance = SingleInstance::FromEnvironment();
    if (instance.HandOver()) {
        return 0;
    }
    DialogWindow window;
    window.Start(options);
    instance.Listen([&window] { window.Window().BringToFront(); });
    QObject::connect(&window.Window(), &QDialog::finished, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    exitSignals.Watch([] { QApplication::quit(); });
    return QApplication::exec();
}
