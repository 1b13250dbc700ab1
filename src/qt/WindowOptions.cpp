/*
 * Turns the command line into one action and carries it out. The constructor only parses and
 * records: the action, a message to print, or the folder and panel choices. Apply then prints the
 * message and returns an exit code, or changes into the working folder and returns no code, so
 * that the program goes on. WithoutToolkitOptions is a separate step for arguments that still
 * contain the toolkit's own options, which the parser here does not know and would reject.
 */
#include "qt/WindowOptions.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/BuildVersion.h"

namespace {

constexpr const char* PROGRAM = "brevantolemory";
// A wrong command line has a code of its own, apart from a failure while carrying out a correct
// one.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// False when the stream did not take the text (closed, full, gone).
bool Print(std::FILE* stream, const QString& text) {
    // The stream is buffered, so a full disk or a closed pipe may show only when it is flushed;
    // both results have to be good.
    const bool put = std::fputs(text.toLocal8Bit().constData(), stream) >= 0;
    return std::fflush(stream) == 0 && put;
}

// The options the toolkit's application object takes out of the arguments
// (with one dash or two), those that take the next argument as their value
// (or "=VALUE") and those that stand alone. The toolkit offers no way to take
// them out without opening the display, which a usage error must not need.
constexpr std::array<const char*, 16> TOOLKIT_VALUE_OPTIONS = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "style", "stylesheet", "visual"};
constexpr std::array<const char*, 7> TOOLKIT_FLAGS = {"reverse", "widgetcount", "nograb", "dograb", "sync",
                                                      "testability", "qmljsdebugger"};

// Compares whole names, with case, after the caller has removed the dashes and any "=VALUE". The
// size is a template parameter because the two tables differ in length.
template <std::size_t N>
bool Names(const std::array<const char*, N>& names, const QString& name) {
    return std::any_of(names.begin(), names.end(), [&name](const char* known) { return name == QLatin1String(known); });
}

// The generic data location carries no application name, so the program's own folder is added
// here. Nothing is created yet; EnterWorkFolder does that.
QString UserFolder() {
    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           QLatin1String(PROGRAM);
}

}  // namespace

WindowOptions::WindowOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Service and test tool for UPS devices and their USB card.\n"
                       "Works in the current directory unless told otherwise: reads UPSDeviceList.ini\n"
                       "there and writes tmp.txt, tmp.bin and UPSlog.txt there."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption workdir({QStringLiteral("C"), QStringLiteral("workdir")},
                                     QStringLiteral("Work in the folder DIR."), QStringLiteral("DIR"));
    const QCommandLineOption userDir(
        QStringLiteral("user-dir"),
        QStringLiteral("Work in $XDG_DATA_HOME/brevantolemory (~/.local/share/brevantolemory), made if missing."));
    const QCommandLineOption service(
        QStringLiteral("service"),
        QStringLiteral("Show the service panels: the automatic command cycle, both firmware updates,\n"
                       "the status strip and the chart (also in the context menu, remembered)."));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Try the tool without hardware: work in a temporary folder whose device list names\n"
                       "three units played by upssim (a UPS over HID, the USB card, a UPS on a serial port).\n"
                       "The simulators end with the window."));
    const QCommandLineOption slow(
        QStringLiteral("slow"),
        QStringLiteral("With --demo: the simulated units answer at a real unit's pace, so that an update's\n"
                       "progress and Cancel can be watched."));
    parser.addOptions({help, version, workdir, userDir, service, demo, slow});

    // parse() reports errors through its result instead of ending the program, which leaves
    // printing and exit codes to Apply. The order of the tests is the precedence: an unknown
    // option is an error even beside --help, help wins over version, and both win over stray
    // arguments and options that exclude each other.
    if (!parser.parse(arguments)) {
        m_action = Action::UsageError;
        m_message = parser.errorText();
    } else if (parser.isSet(help)) {
        m_action = Action::ShowHelp;
        // Without an application object yet, Qt cannot name the program.
        m_message = parser.helpText().replace(QStringLiteral("<executable_name>"), QLatin1String(PROGRAM));
    } else if (parser.isSet(version)) {
        m_action = Action::ShowVersion;
        m_message = QStringLiteral("%1 %2\n").arg(QLatin1String(PROGRAM), QLatin1String(BUILD_VERSION));
    } else if (!parser.positionalArguments().isEmpty()) {
        // No positional arguments are accepted; the message names just the first.
        m_action = Action::UsageError;
        m_message = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().front());
    } else if (parser.isSet(workdir) && parser.isSet(userDir)) {
        m_action = Action::UsageError;
        m_message = QStringLiteral("-C/--workdir and --user-dir exclude each other.");
    } else if (parser.isSet(demo) && (parser.isSet(workdir) || parser.isSet(userDir))) {
        m_action = Action::UsageError;
        m_message = QStringLiteral("--demo works in a folder of its own; -C/--workdir and --user-dir do not go with it.");
    } else if (parser.isSet(slow) && !parser.isSet(demo)) {
        m_action = Action::UsageError;
        m_message = QStringLiteral("--slow goes with --demo.");
    } else if (parser.isSet(demo)) {
        // No folder is recorded for a demo, so Apply stays in the current directory.
        m_action = Action::Demo;
    } else {
        // The value is empty when -C was not given, which EnterWorkFolder and FolderGiven both
        // read as no folder asked for.
        m_requestedFolder = parser.value(workdir);
        m_userFolder = parser.isSet(userDir);
        m_servicePanels = parser.isSet(service);
    }
}

// Drops the toolkit's options together with their values and keeps the rest in order. From "prog
// -platform offscreen --style=Fusion -C /tmp" it keeps "prog -C /tmp": -platform also skips the
// argument after it, --style carries its value and goes alone, and -C is in neither table.
QStringList WindowOptions::WithoutToolkitOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The program's name is kept whatever it looks like, and so is anything without a dash,
        // unless it was skipped as the value of the option before it.
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            kept.append(argument);
            continue;
        }
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool valueAttached = equals >= 0;
        name.truncate(valueAttached ? equals : name.size());
        if (Names(TOOLKIT_VALUE_OPTIONS, name)) {
            // If the option is the last argument, the index just moves past the end and the loop
            // stops.
            i += valueAttached ? 0 : 1;  // its value goes with it
        } else if (!Names(TOOLKIT_FLAGS, name)) {
            kept.append(argument);
        }
    }
    return kept;
}

// No value means that the program should carry on, now inside its working folder; a value is the
// exit code to end with.
std::optional<int> WindowOptions::Apply() {
    switch (m_action) {
    case Action::ShowHelp:
    case Action::ShowVersion:
        if (!Print(stdout, m_message)) {
            // An answer that nobody got is no answer.
            const int error = errno;
            // errno was copied beforehand because writing this message may change it.
            Print(stderr, QStringLiteral("%1: standard output could not be written: %2\n")
                              .arg(QLatin1String(PROGRAM), QString::fromLocal8Bit(std::strerror(error))));
            return EXIT_FAILED;
        }
        return EXIT_OK;
    case Action::UsageError:
        // A usage error goes to standard error, so it does not mix with output that a caller reads
        // from standard output.
        Print(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(QLatin1String(PROGRAM), m_message));
        return EXIT_USAGE;
    case Action::Run:
    case Action::Demo:
        break;
    }
    return EnterWorkFolder() ? std::nullopt : std::optional<int>(EXIT_FAILED);
}

bool WindowOptions::EnterWorkFolder() {
    QString folder = m_userFolder ? UserFolder() : m_requestedFolder;
    if (folder.isEmpty()) {
        folder = QDir::currentPath();
    }
    // Only the user folder is created, with its parents; one that already exists is fine. A folder
    // named with -C must exist, so a mistyped name ends in an error instead of a new folder.
    if (m_userFolder && !QDir().mkpath(folder)) {
        Print(stderr, QStringLiteral("%1: cannot make the folder %2\n").arg(QLatin1String(PROGRAM), folder));
        return false;
    }
    // This changes the directory of the whole process, so relative file names resolve there from
    // now on. encodeName gives the path in the bytes the file system uses.
    if (::chdir(QFile::encodeName(folder).constData()) != 0) {
        const int error = errno;
        Print(stderr, QStringLiteral("%1: cannot work in %2: %3\n")
                          .arg(QLatin1String(PROGRAM), folder, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // Read back after the change, so that a relative folder such as "data" is stored as an
    // absolute path. It stays empty if entering failed.
    m_workFolder = QDir::currentPath();
    return true;
}
