// Every session's log kept in the user's state folder while it happens: the
// file holds what Save Log would, after a header; old files go; a folder
// that cannot be written is told, not fatal; the menu opens the folder.
// Save Log proposes the user's documents folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QRegularExpression>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>

#include "QtWait.h"
#include "ScopedEnv.h"
#include "DialogProbe.h"
#include "qt/DialogWindow.h"
#include "qt/MainWindow.h"
#include "qt/SessionLog.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts real windows against temporary state and working folders, then judges the session log by
// the files on disk and the lines in the window's log list. The fixture sets XDG_STATE_HOME before
// a test builds a window, so Folder() is where the logs are expected. Where a finished file or the
// removal of old ones is judged, the window is destroyed first and the folder read afterwards.
// This helper goes by name alone, so links count as well, and it throws when the folder does not
// exist. The Save Log tests answer the file dialog from a watcher set up before the action is
// triggered.
std::vector<fs::path> SessionFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("session-") && name.ends_with(".log")) {
            files.push_back(entry.path());
        }
    }
    return files;
}

class SessionLogTest : public testing::Test {
protected:
    // Only names the path and creates nothing: a test that plants files there has to create the
    // folder first.
    fs::path Folder() const { return m_state.Path() / "brevantolemory" / "logs"; }

    TempDir m_state;
    // Members are initialised in the order they are declared, so this has to stay below m_state,
    // whose path it takes.
    ScopedEnv m_stateHome{"XDG_STATE_HOME", m_state.Path().string()};
    TempDir m_work;
    ScopedCurrentDir m_cwd{m_work.Path()};
};

TEST_F(SessionLogTest, KeepsWhatSaveLogWritesAfterAHeaderOnceTheWindowIsGone) {
    // Held by pointer so that the test can end the window midway and read the file it leaves
    // behind.
    auto window = std::make_unique<DialogWindow>();
    window->Start();
    EXPECT_EQ(window->Session()->Folder(), Folder());
    // The last line comes twice in a row, so the comparison with the saved file covers repeated
    // entries too.
    for (const char* line : {"Send UPS command", "Q1", "Send the UPS firmware data OK", "Send the UPS firmware data OK"}) {
        DialogProbe(window->Dialog()).AppendLog(line);
    }
    // The carriage return has to come out as a backslash and the letter r, as the check for the
    // [detail] line expects, not as a raw control character.
    window->Events().Detail("a reason\r");
    window->Window().close();
    const fs::path saved = m_work.Path() / "saved.txt";
    // This is the copy to compare with. An entry logged after this call would be in the session
    // file alone and fail the equality below.
    ASSERT_TRUE(window->Events().WriteTo(saved));
    // Copied out now, because Session() belongs to the window and is gone after the reset.
    const fs::path file = window->Session()->File();
    window.reset();

    const std::string kept = ReadFileBytes(file);
    // Finds where the header ends: the first line starting with 2 is taken as the first entry,
    // while the header lines checked here start with #. The match begins at the line break, hence
    // body + 1 below.
    const std::size_t body = kept.find("\n2");
    ASSERT_NE(body, std::string::npos) << kept;
    EXPECT_TRUE(kept.starts_with("# brevantolemory ")) << kept;
    // The temporary path may run through a link; the header is expected to hold the resolved one.
    EXPECT_NE(kept.find("# working folder " + fs::canonical(m_work.Path()).string() + "\n"), std::string::npos);
    EXPECT_EQ(kept.substr(body + 1), ReadFileBytes(saved));
    EXPECT_NE(kept.find("  [detail] a reason\\r\n"), std::string::npos);
    // Only the user reads it.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode. What is left, 0600, is read and write for the
    // owner and nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(SessionLogTest, KeepsTheNewestFilesAndNothingElseIsTouched) {
    fs::create_directories(Folder());
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 40; ++i) {
        const fs::path old = Folder() / ("session-old-" + std::to_string(i) + ".log");
        std::ofstream(old) << "old\n";
        // Sets the ages outright, as files written this quickly could share a time: number 0 is
        // 100 hours old, number 39 is 61 hours old, so a higher number is newer.
        fs::last_write_time(old, now - std::chrono::hours(100 - i));
    }
    std::ofstream(Folder() / "notes.txt") << "mine\n";
    {
        DialogWindow window;
        window.Start();
        window.Window().close();
    }
    const std::vector<fs::path> files = SessionFiles(Folder());
    // The new session's own file is among those counted. Numbers 11 to 39 are 29 files, and with
    // the new one 30, so the checks below hold only for a KEPT_FILES of 30.
    EXPECT_EQ(files.size(), SessionLog::KEPT_FILES);
    EXPECT_TRUE(fs::exists(Folder() / "notes.txt"));
    // The oldest went.
    EXPECT_FALSE(fs::exists(Folder() / "session-old-10.log"));
    EXPECT_TRUE(fs::exists(Folder() / "session-old-11.log"));
    EXPECT_TRUE(fs::exists(Folder() / "session-old-39.log"));
}

// Links named as session logs are not the window's files: they count not
// among the kept files, and neither they nor what they point to go.
TEST_F(SessionLogTest, LinksNamedAsSessionLogsAreNeitherCountedNorRemoved) {
    fs::create_directories(Folder());
    const auto now = fs::file_time_type::clock::now();
    const fs::path outside = m_work.Path() / "elsewhere.log";
    std::ofstream(outside) << "not a session\n";
    // Cleaning up that followed links would take this for the oldest log and remove it first.
    fs::last_write_time(outside, now - std::chrono::hours(1000));  // older than any session
    std::vector<fs::path> links;
    for (int i = 0; i < 3; ++i) {
        links.push_back(Folder() / ("session-link-" + std::to_string(i) + ".log"));
        // The first link points to nothing, the other two share the real file outside the folder,
        // so both broken and working links are covered.
        fs::create_symlink(i == 0 ? fs::path("/nowhere/session.log") : outside, links.back());
    }
    std::vector<fs::path> kept;
    // Makes one file fewer than the limit, so the new session's file just fills it. If even one
    // link were counted, the limit would be passed and an old file would go.
    for (std::size_t i = 0; i + 1 < SessionLog::KEPT_FILES; ++i) {
        kept.push_back(Folder() / ("session-old-" + std::to_string(i) + ".log"));
        std::ofstream(kept.back()) << "old\n";
        fs::last_write_time(kept.back(), now - std::chrono::hours(100 - static_cast<int>(i)));
    }
    {
        DialogWindow window;
        window.Start();
        window.Window().close();
    }
    for (const fs::path& file : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    for (const fs::path& link : links) {
        // is_symlink looks at the link itself. exists would follow it and fail for the first one,
        // whose target is not there.
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    }
    EXPECT_EQ(ReadFileBytes(outside), "not a session\n");
    // SessionFiles counts the links by their names, so the sum is the old files, the three links
    // and the new session's file.
    EXPECT_EQ(SessionFiles(Folder()).size(), kept.size() + links.size() + 1);
}

// A disk that takes nothing (a file size limit stands for it): the file that
// could not be written goes, and the detail says the session is not kept.
TEST_F(SessionLogTest, ALogThatCouldNotBeWrittenIsRemovedAndTold) {
    struct sigaction ignore {};
    // A write beyond the size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored the write fails with EFBIG instead, whose text is the "File too large" looked
    // for below.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit full = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    full.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    {
        DialogWindow window;
        window.Start();
        const CLogListBox& log = window.Window().LogList();
        const auto told = [&] {
            for (int i = 0; i < log.Count(); ++i) {
                // Both parts are required, so a notice about the session log with some other
                // reason does not pass.
                if (log.Line(i).starts_with("The session log ") && log.Line(i).find("File too large") != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        // The result is kept and checked only after the limit is lifted. An ASSERT here would
        // leave the test with the limit in force, and the limit holds for the whole process, test
        // output sent to a file included.
        const bool wasTold = RunUntil(told, 10s);
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_TRUE(wasTold);
        // The streamed part is evaluated only when the check fails. The list has an entry then, so
        // front() is valid.
        EXPECT_TRUE(SessionFiles(Folder()).empty()) << SessionFiles(Folder()).front();
        window.Window().close();
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    // Looked at again with the window gone and the limit lifted: ending the session must not bring
    // the file back.
    EXPECT_TRUE(SessionFiles(Folder()).empty());
}

TEST_F(SessionLogTest, AFolderThatCannotBeMadeIsToldOnceAndTheWindowGoesOn) {
    // The state folder is a file: nothing can be made below it.
    std::ofstream(m_state.Path() / "brevantolemory") << "in the way\n";
    DialogWindow window;
    window.Start();
    const CLogListBox& log = window.Window().LogList();
    const auto told = [&] {
        // Counts the notices instead of stopping at the first, because the test is about there
        // being exactly one.
        int details = 0;
        for (int i = 0; i < log.Count(); ++i) {
            details += log.Line(i).starts_with("The session log ") ? 1 : 0;
        }
        return details;
    };
    ASSERT_TRUE(RunUntil([&] { return told() == 1; }, 10s));
    DialogProbe(window.Dialog()).AppendLog("still logging");
    EXPECT_TRUE(Logged(log, "still logging"));
    // Lets pending events run, so that a second notice set off by the new line would be in the
    // list before it is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(told(), 1);
    window.Window().close();
}

// Takes what QDesktopServices is asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // The slot is found by its name at run time, so the string must match Open, and the class
    // needs Q_OBJECT and the moc include at the end.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // The handler is registered for the whole process with a pointer to this object, so it has to
    // be taken back before the object goes.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

TEST_F(SessionLogTest, TheMenuOpensTheFolderOfTheSessionLogs) {
    DialogWindow window;
    window.Start();
    OpenedUrls opened;
    // Triggering a disabled action does nothing, so this is settled before the trigger below.
    ASSERT_TRUE(window.Window().LogFolderAction().isEnabled());
    EXPECT_TRUE(window.Window().actions().contains(&window.Window().LogFolderAction()));
    window.Window().LogFolderAction().trigger();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QString::fromStdString(Folder().string())));
    window.Window().close();
}

// Not the working folder (the demo's goes with the window): the documents
// folder when there is one, else the home folder, and a dated name.
TEST_F(SessionLogTest, SaveLogProposesDocumentsOrHomeWithADatedName) {
    const TempDir home;
    const ScopedEnv homeEnv("HOME", home.Path().string());
    // Accepts a name such as /brevantolemory-log-2024-03-05_14-07-09.txt; the $ lets nothing
    // follow the extension.
    const QRegularExpression dated(QStringLiteral("/brevantolemory-log-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$"));
    const QString homePath = QString::fromStdString(home.Path().string());
    QString proposed = MainWindow::ProposedLogFile();
    EXPECT_TRUE(proposed.startsWith(homePath + QStringLiteral("/brevantolemory-log-"))) << proposed.toStdString();
    EXPECT_TRUE(dated.match(proposed).hasMatch()) << proposed.toStdString();
    // Created between two calls in the same process, so the second proposal has to look at the
    // disk again.
    fs::create_directory(home.Path() / "Documents");
    proposed = MainWindow::ProposedLogFile();
    EXPECT_TRUE(proposed.startsWith(homePath + QStringLiteral("/Documents/brevantolemory-log-"))) << proposed.toStdString();

    // The dialog of Save Log opens there.
    DialogWindow window;
    window.Start();
    QString shown;
    const ShowWatcher watcher([&](QWidget* widget) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
            WhenIdle([&shown, dialog] {
                shown = dialog->selectedFiles().value(0);
                // Rejected after the name is read, so nothing is saved. The trigger below must not
                // return before this has run, as shown is checked right after it.
                dialog->reject();
            });
        }
    });
    window.Window().SaveLogAction().trigger();
    EXPECT_TRUE(shown.startsWith(homePath + QStringLiteral("/Documents/brevantolemory-log-"))) << shown.toStdString();
    window.Window().close();
}

// Saved once elsewhere, Save Log proposes that folder from then on, in a
// later start too; a folder that has gone since is not proposed.
TEST_F(SessionLogTest, SaveLogProposesTheFolderItWasLastUsedIn) {
    const TempDir home;
    const ScopedEnv homeEnv("HOME", home.Path().string());
    fs::create_directory(home.Path() / "Documents");
    const TempDir kept;
    // A folder below the temporary one, so the test can remove it later while kept still holds its
    // parent.
    const fs::path elsewhere = kept.Path() / "logs";
    fs::create_directory(elsewhere);
    QStringList shown;
    const ShowWatcher watcher([&](QWidget* widget) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
            // Read before selectFile replaces it, so this is what the window proposed. The names
            // count from the grown list: saved-1.txt for the first start, saved-2.txt for the
            // second.
            shown.append(dialog->selectedFiles().value(0));
            WhenIdle([dialog, to = elsewhere / ("saved-" + std::to_string(shown.size()) + ".txt")] {
                dialog->selectFile(QString::fromStdString(to.string()));
                // accept is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the file dialog's own version still runs.
                static_cast<QDialog*>(dialog)->accept();
            });
        }
    });
    // Each round builds a new window, so the second can know the folder only from what the first
    // stored.
    for (int start = 0; start < 2; ++start) {
        DialogWindow window;
        window.Start();
        window.Window().SaveLogAction().trigger();
        window.Window().close();
    }
    ASSERT_EQ(shown.size(), 2);
    const QString documents = QString::fromStdString((home.Path() / "Documents").string());
    EXPECT_TRUE(shown[0].startsWith(documents + QLatin1Char('/'))) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith(QString::fromStdString(elsewhere.string()) + QLatin1Char('/'))) << shown[1].toStdString();
    EXPECT_TRUE(fs::exists(elsewhere / "saved-2.txt"));
    // The remembered folder is now gone, and a third start has to fall back to Documents.
    fs::remove_all(elsewhere);
    DialogWindow window;
    window.Start();
    EXPECT_EQ(window.Window().Folders().Folder(FileFolders::Kind::Log), documents);
    window.Window().close();
}

}  // namespace

#include "SessionLogTest.moc"
