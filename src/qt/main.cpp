// The window program: one copy per user session, the main dialog, its loop.
#include <QApplication>

#include "qt/AppIcon.h"
#include "qt/DialogWindow.h"
#include "qt/SingleInstance.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    QApplication::setDesktopFileName(QStringLiteral("brevantolemory"));

    SingleInstance instance = SingleInstance::FromEnvironment();
    if (instance.HandOver()) {
        return 0;
    }
    DialogWindow window;
    window.Start();
    instance.Listen([&window] { window.Window().BringToFront(); });
    QObject::connect(&window.Window(), &QDialog::finished, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}
