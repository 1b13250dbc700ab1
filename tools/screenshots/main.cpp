// The README's screenshots: the window driven through the tour against the
// demo's units. scripts/demo.sh starts it as it starts the window (with -C
// and the demo's folder); scripts/screenshots.sh runs that under Xvfb.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <cstdio>

#include "ScreenshotTour.h"
#include "qt/AppIcon.h"
#include "qt/DialogWindow.h"
#include "qt/WindowOptions.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    QCommandLineParser parser;
    const QCommandLineOption workdir({QStringLiteral("C"), QStringLiteral("workdir")},
                                     QStringLiteral("The demo's folder."), QStringLiteral("DIR"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Where the pictures go."), QStringLiteral("DIR"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), QStringLiteral("The S19 file the update sends."),
                                      QStringLiteral("FILE"));
    parser.addOptions({workdir, out, firmware});
    parser.process(app);
    if (!parser.isSet(workdir) || !parser.isSet(out) || !parser.isSet(firmware)) {
        std::fprintf(stderr, "usage: brevantolemory-screenshots -C DIR --out DIR --firmware FILE\n");
        return 2;
    }
    // Absolute before the window moves into its folder.
    const ScreenshotTour::Options tour{QDir(parser.value(out)).absolutePath(),
                                       QDir(parser.value(firmware)).absolutePath()};
    WindowOptions options({QStringLiteral("brevantolemory"), QStringLiteral("-C"), parser.value(workdir)});
    if (const std::optional<int> exitCode = options.Apply()) {
        return *exitCode;
    }
    DialogWindow window;
    window.Start(options);
    return ScreenshotTour(window, tour).Run();
}
