// The window program: one copy per user session, the main dialog, its loop.
#include <QApplication>
#include <cstdio>
#include <optional>

#include "base/StandardDescriptors.h"
#include "qt/AppIcon.h"
#include "qt/DemoLaunch.h"
#include "qt/DialogWindow.h"
#include "qt/ExitSignals.h"
#include "qt/SingleInstance.h"
#include "qt/WindowOptions.h"

namespace {

// --help, --version and a usage error need no display: they are answered
// before the platform plugin is loaded (the toolkit's own options, -platform
// and the like, set aside), and --demo hands over to its script then.
std::optional<int> AnswerWithoutWindow(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    WindowOptions options(WindowOptions::WithoutToolkitOptions(arguments));
    const WindowOptions::Action action = options.Requested();
    if (action == WindowOptions::Action::ShowHelp || action == WindowOptions::Action::ShowVersion ||
        action == WindowOptions::Action::UsageError) {
        return options.Apply();
    }
    if (action == WindowOptions::Action::Demo) {
        return DemoLaunch::Exec(argc, argv);
    }
    return std::nullopt;
}

// A window of the tool runs already: it is told what this start was asked.
// The exit code when this start ends here.
std::optional<int> HandOver(SingleInstance& instance, const WindowOptions& options) {
    SingleInstance::Request request;
    request.display = SingleInstance::CurrentDisplay();
    request.folder = options.FolderGiven() ? options.WorkFolder() : QString();
    request.servicePanels = options.ServicePanels();
    request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    QString reason;
    switch (instance.HandOver(request, reason)) {
    case SingleInstance::HandOverResult::NoneRunning:
        return std::nullopt;
    case SingleInstance::HandOverResult::Done:
        std::fprintf(stderr, "brevantolemory: handed over to the window of the tool that runs already; "
                             "it comes to the front\n");
        return 0;
    case SingleInstance::HandOverResult::Refused:
        std::fprintf(stderr, "brevantolemory: the running window %s\n", reason.toLocal8Bit().constData());
        break;
    case SingleInstance::HandOverResult::NoAnswer:
        std::fprintf(stderr, "brevantolemory: a window of the tool runs already but did not answer; "
                             "it may be stuck: end it, or wait and start again\n");
        break;
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    TakeClosedStandardDescriptors();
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
    if (const std::optional<int> exitCode = HandOver(instance, options)) {
        return *exitCode;
    }
    DialogWindow window;
    window.Start(options);
    instance.Listen([&window](const SingleInstance::Request& request) { return window.TakeRequest(request); });
    QObject::connect(&window.Window(), &QDialog::finished, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    exitSignals.Watch([] { QApplication::quit(); });
    return QApplication::exec();
}
