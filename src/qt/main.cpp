// The window program: one copy per user session, the main dialog, its loop.
#include <QApplication>

#include "qt/AppIcon.h"
#include "qt/DialogWindow.h"
#include "qt/ExitSignals.h"
#include "qt/SingleInstance.h"
#include "qt/WindowOptions.h"

int main(int argc, char* argv[]) {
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
