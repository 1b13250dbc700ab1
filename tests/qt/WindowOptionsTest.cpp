// The window's command line: what it asks for, the folder the window then
// works in, and the real program ending cleanly on every signal that ends
// a session (SIGTERM, SIGINT, SIGHUP, SIGQUIT).
#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "NamedCases.h"
#include "base/BuildVersion.h"
#include "qt/CLogListBox.h"
#include "qt/DialogWindow.h"
#include "qt/WindowOptions.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using named_cases::PrintTo;

// Both deadlines are upper limits, not pauses: a wait ends as soon as the output or the exit it
// looks for is there.
constexpr std::chrono::milliseconds START_DEADLINE{20'000};
constexpr std::chrono::milliseconds END_DEADLINE{10'000};

// Puts a program name first, as in a real argument list, so that the parser does not take the
// first option for it.
QStringList Arguments(const std::vector<std::string>& args) {
    QStringList list{QStringLiteral("brevantolemory")};
    for (const std::string& arg : args) {
        list << QString::fromStdString(arg);
    }
    return list;
}

QString PathText(const fs::path& path) { return QString::fromStdString(path.string()); }

// The arguments stand without the program name, which Arguments() adds.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    WindowOptions::Action action;
};


class WindowOptionsParse : public testing::TestWithParam<ParseCase> {};

// Only the parsed request is read, without Apply(), so these cases print nothing and need no
// folder of their own.
TEST_P(WindowOptionsParse, AsksForWhatTheArgumentsSay) {
    EXPECT_EQ(WindowOptions(Arguments(GetParam().args)).Requested(), GetParam().action);
}

using Action = WindowOptions::Action;
// The errors are not just unknown words: -C lacks its value, two folder options contradict each
// other, and --slow has a meaning only together with --demo.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowOptionsParse,
    testing::Values(ParseCase{"Nothing", {}, Action::Run}, ParseCase{"Workdir", {"-C", "/tmp"}, Action::Run},
                    ParseCase{"WorkdirLong", {"--workdir=/tmp"}, Action::Run},
                    ParseCase{"UserDir", {"--user-dir"}, Action::Run},
                    ParseCase{"Service", {"--service", "-C", "/tmp"}, Action::Run},
                    ParseCase{"Version", {"--version"}, Action::ShowVersion},
                    ParseCase{"VersionShort", {"-v"}, Action::ShowVersion},
                    ParseCase{"Help", {"--help"}, Action::ShowHelp},
                    ParseCase{"WorkdirWithoutFolder", {"-C"}, Action::UsageError},
                    ParseCase{"BothFolders", {"-C", "/tmp", "--user-dir"}, Action::UsageError},
                    ParseCase{"Demo", {"--demo"}, Action::Demo},
                    ParseCase{"DemoSlow", {"--demo", "--slow"}, Action::Demo},
                    ParseCase{"SlowWithoutDemo", {"--slow"}, Action::UsageError},
                    ParseCase{"UnknownOption", {"--bogus"}, Action::UsageError},
                    ParseCase{"StrayArgument", {"UPSDeviceList.ini"}, Action::UsageError}),
    named_cases::ByName());

// Before a display is opened, the toolkit's own options are set aside (with
// their values), so that the window's are checked on what is left.
TEST(WindowOptions, TheToolkitsOptionsAreSetAsideBeforeTheDisplayOpens) {
    // An option goes together with its value, whether that is the next argument or follows "=",
    // while -reverse and -nograb have none to take along. An option at the very end without its
    // value must not read past the list. "/tmp/-platform" stays, as it only contains an option's
    // name.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"-platform", "offscreen", "--service"}, {"--service"}},
        {{"--platform=xcb", "-display", ":1", "-C", "/tmp"}, {"-C", "/tmp"}},
        {{"-style", "Fusion", "-reverse", "--bogus"}, {"--bogus"}},
        {{"-qwindowgeometry", "800x600", "-nograb", "--version"}, {"--version"}},
        {{"-platformtheme"}, {}},
        {{"-C", "/tmp/-platform"}, {"-C", "/tmp/-platform"}},
    };
    for (const auto& [given, left] : cases) {
        EXPECT_EQ(WindowOptions::WithoutToolkitOptions(Arguments(given)), Arguments(left)) << given.front();
    }
    // Setting aside must not swallow what is unknown: --bogus is still there for the window's own
    // check.
    EXPECT_EQ(WindowOptions(WindowOptions::WithoutToolkitOptions(Arguments({"-platform", "offscreen", "--bogus"})))
                  .Requested(),
              WindowOptions::Action::UsageError);
}

// A usage error is answered with exit 2 whether a display can be opened or
// not, as --help and --version are.
TEST(WindowOptions, TheProgramAnswersAUsageErrorWithOrWithoutADisplay) {
    struct Case {
        const char* name;
        QStringList arguments;
        QString platform;  // empty: no display at all
        int exitCode;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"unknown option, no display", {QStringLiteral("--bogus")}, {}, 2, "brevantolemory: Unknown option 'bogus'."},
        {"unknown option, offscreen", {QStringLiteral("--bogus")}, QStringLiteral("offscreen"), 2,
         "brevantolemory: Unknown option 'bogus'."},
        {"toolkit option and a stray argument, no display",
         {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("UPSDeviceList.ini")}, {}, 2,
         "Unexpected argument 'UPSDeviceList.ini'"},
        {"version after a toolkit option, no display",
         {QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("--version")}, {}, 0, ""},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variables come from the session that runs the tests and could give the program a
        // display after all. They are removed first, so that a platform the case names is not lost
        // again.
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QLatin1String(variable));
        }
        if (!run.platform.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), run.platform);
        }
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(WINDOW_PATH), run.arguments);
        // False when the time is up. The test then ends here, and the QProcess destructor kills
        // the program if it still runs.
        ASSERT_TRUE(window.waitForFinished(static_cast<int>(END_DEADLINE.count())));
        // An exit code means something only after a normal exit, so both are checked.
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), run.exitCode);
        const QByteArray said = window.readAllStandardError();
        EXPECT_TRUE(said.contains(run.said)) << said.toStdString();
    }
}

TEST(WindowOptions, VersionPrintsTheProjectVersionAndEnds) {
    WindowOptions options(Arguments({"--version"}));
    testing::internal::CaptureStdout();
    // Apply() returns an exit code when the program should end at once, and nullopt when the
    // window should open. Comparing the optional with 0 therefore also fails if there is no code.
    const std::optional<int> exitCode = options.Apply();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("brevantolemory ") + BUILD_VERSION + "\n");
    EXPECT_EQ(exitCode, 0);
}

// Either folder option alone is valid; it is the pair that is refused, with 2 as for other usage
// errors.
TEST(WindowOptions, UsageErrorSaysWhyAndEndsWith2) {
    WindowOptions options(Arguments({"-C", "/tmp", "--user-dir"}));
    testing::internal::CaptureStderr();
    const std::optional<int> exitCode = options.Apply();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("exclude each other"), std::string::npos);
    EXPECT_EQ(exitCode, 2);
}

// Each case enters a folder; the test's own current directory comes back.
class WindowOptionsFolder : public testing::Test {
protected:
    TempDir m_dir;
    // Declared after m_dir and so destroyed before it: the process has left the temporary folder
    // by the time m_dir goes.
    ScopedCurrentDir m_keep{fs::current_path()};
};

TEST_F(WindowOptionsFolder, WorkdirBecomesTheCurrentDirectory) {
    const fs::path folder = m_dir.Path() / "bench";
    fs::create_directory(folder);
    WindowOptions options(Arguments({"-C", folder.string()}));
    EXPECT_EQ(options.Apply(), std::nullopt);
    // The current path comes back with symbolic links resolved, so the expected one is made
    // canonical as well; a temporary folder may lie behind a link.
    EXPECT_EQ(fs::current_path(), fs::canonical(folder));
    EXPECT_EQ(options.WorkFolder(), PathText(fs::canonical(folder)));
}

TEST_F(WindowOptionsFolder, UserDirIsMadeUnderXdgDataHome) {
    // Has to be in place before Apply(), which looks the variable up.
    const ScopedEnv dataHome("XDG_DATA_HOME", (m_dir.Path() / "data").string());
    WindowOptions options(Arguments({"--user-dir"}));
    EXPECT_EQ(options.Apply(), std::nullopt);
    // Neither "data" nor the folder in it exists beforehand, so Apply() has to make both levels.
    const fs::path expected = fs::canonical(m_dir.Path()) / "data" / "brevantolemory";
    EXPECT_EQ(fs::current_path(), expected);
    EXPECT_EQ(options.WorkFolder(), PathText(expected));
}

// Started from the menu, the window says where it works; given a folder or
// started in one, it does not.
TEST_F(WindowOptionsFolder, UserDirIsNamedInADetailAfterStartUp) {
    const ScopedEnv dataHome("XDG_DATA_HOME", (m_dir.Path() / "data").string());
    for (const bool userDir : {true, false}) {
        SCOPED_TRACE(userDir);
        // The first turn alone has --service, so userDir is also the expected state of the service
        // view.
        WindowOptions options(Arguments(userDir ? std::vector<std::string>{"--user-dir", "--service"}
                                                : std::vector<std::string>{"-C", m_dir.Path().string()}));
        ASSERT_EQ(options.Apply(), std::nullopt);
        DialogWindow window;
        window.Start(options);
        EXPECT_EQ(window.Window().ServiceView(), userDir);
        const std::vector<Event> entries = window.Events().Entries();
        const std::string detail = "Working folder: " + options.WorkFolder().toStdString();
        // Kind and text both have to match: the same words logged as an ordinary line would not
        // count.
        const auto named = std::find_if(entries.begin(), entries.end(), [&](const Event& event) {
            return event.Type() == Event::Kind::Detail && event.Text() == detail;
        });
        EXPECT_EQ(named != entries.end(), userDir);
        if (userDir) {
            const CLogListBox& log = window.Window().LogList();
            // The detail is the log's last line, so it comes after what start-up itself writes.
            EXPECT_EQ(log.Line(log.Count() - 1), detail);
            EXPECT_TRUE(log.IsDetail(log.Count() - 1));
        }
        window.Window().close();
    }
}

TEST(WindowOptions, ServiceAsksForTheServicePanels) {
    EXPECT_TRUE(WindowOptions(Arguments({"--service"})).ServicePanels());
    EXPECT_FALSE(WindowOptions(Arguments({})).ServicePanels());
}

TEST_F(WindowOptionsFolder, UserDirWithoutXdgDataHomeIsUnderTheHomeFolder) {
    // HOME points into the temporary folder, so the test makes nothing in the real home of whoever
    // runs it.
    const ScopedEnv home("HOME", m_dir.Path().string());
    const ScopedEnv dataHome("XDG_DATA_HOME", "");
    WindowOptions options(Arguments({"--user-dir"}));
    EXPECT_EQ(options.Apply(), std::nullopt);
    EXPECT_EQ(fs::current_path(), fs::canonical(m_dir.Path()) / ".local" / "share" / "brevantolemory");
}

TEST_F(WindowOptionsFolder, FolderThatCannotBeEnteredEndsWith1AndStaysPut) {
    const fs::path before = fs::current_path();
    // Unlike --user-dir, -C does not make a missing folder. The arguments are valid, so the exit
    // code is 1 and not the 2 of a usage error.
    WindowOptions options(Arguments({"-C", (m_dir.Path() / "missing").string()}));
    testing::internal::CaptureStderr();
    const std::optional<int> exitCode = options.Apply();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file or directory"), std::string::npos);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(fs::current_path(), before);
}

// The real program, in a folder of its own, told to end as a desktop session
// or a terminal ends it.
struct SignalCase {
    const char* name;
    int signal;
};

class WindowEnd : public testing::TestWithParam<SignalCase> {};

TEST_P(WindowEnd, SignalClosesTheWindowAndTheProgramExitsWith0) {
    TempDir dir;
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A name inside this run's own folder keeps the program apart from a window already open and
    // from the other runs.
    env.insert(QStringLiteral("BREVANTOLEMORY_INSTANCE_NAME"), PathText(dir.Path() / "instance"));
    env.insert(QStringLiteral("BREVANTOLEMORY_INSTANCE_TRACE"), QStringLiteral("1"));
    window.setProcessEnvironment(env);
    // waitForReadyRead() watches the current read channel, which is standard output unless set;
    // the awaited line comes on standard error.
    window.setReadChannel(QProcess::StandardError);
    window.start(QStringLiteral(WINDOW_PATH), {QStringLiteral("-C"), PathText(dir.Path())});

    // It listens for a second start once its dialog runs.
    const auto deadline = std::chrono::steady_clock::now() + START_DEADLINE;
    QByteArray stderrText;
    // Output can arrive in pieces, so it is gathered and the whole searched each time. The loop
    // also ends when the program exits or stays silent, as waitForReadyRead() then returns false.
    while (!stderrText.contains("brevantolemory: listening") && std::chrono::steady_clock::now() < deadline &&
           window.waitForReadyRead(static_cast<int>(START_DEADLINE.count()))) {
        stderrText += window.readAllStandardError();
    }
    // Must hold before the signal is sent. Too early, the signal could meet a program that does
    // not handle it yet; and with no program running, processId() is 0, and kill() with 0 signals
    // the test's own process group.
    ASSERT_TRUE(stderrText.contains("brevantolemory: listening")) << stderrText.toStdString();

    ::kill(static_cast<pid_t>(window.processId()), GetParam().signal);
    ASSERT_TRUE(window.waitForFinished(static_cast<int>(END_DEADLINE.count())));
    // A program ended by the signal itself would be reported as CrashExit; a normal exit with 0
    // shows that it handled the signal and closed on its own.
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
}

// By default each of these signals ends a process at once, so a missing handler for one of them
// fails its case.
INSTANTIATE_TEST_SUITE_P(Signals, WindowEnd,
                         testing::Values(SignalCase{"Sigterm", SIGTERM}, SignalCase{"Sigint", SIGINT},
                                         SignalCase{"Sighup", SIGHUP}, SignalCase{"Sigquit", SIGQUIT}),
                         named_cases::ByName());

}  // namespace
