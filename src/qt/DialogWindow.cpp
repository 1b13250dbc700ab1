/*
 * Ties the window, its view, the dialog and the session log together and fixes the order in which
 * they start and end. Both forms of Start() open the session before the dialog is initialised and
 * the window shown. TakeRequest() then answers later starts, comparing their folder with the one
 * StartSession() stored.
 */
#include "qt/DialogWindow.h"

#include <QDir>
#include <QFile>

#include "base/BuildVersion.h"
#include "base/IsoTime.h"
#include "dialog/CTestDlg.h"
#include "qt/WindowOptions.h"

// m_view is built on m_window and m_dlg on m_view, so the members must be declared in that order.
DialogWindow::DialogWindow() : m_view(m_window), m_dlg(std::make_unique<CTestDlg>(m_view)) {
    m_window.Attach(*m_dlg);
    m_dlg->WatchUnits();
}

// The members are destroyed only after this body, so m_dlg, whose event log the session was given,
// still exists while the session ends.
DialogWindow::~DialogWindow() {
    m_view.ReleaseWorkers();
    // What the close path logged is in the file before the dialog goes.
    m_session.reset();
}

EventLog& DialogWindow::Events() { return m_dlg->Events(); }

void DialogWindow::StartSession(const QString& workFolder) {
    m_workFolder = workFolder;
    std::string started = "# brevantolemory ";
    started += BUILD_VERSION;
    started += ", session started ";
    started += IsoTimeUtc(std::chrono::system_clock::now());
    m_session = std::make_unique<SessionLog>(
        m_dlg->Events(), SessionLog::DefaultFolder(),
        std::vector<std::string>{std::move(started), "# working folder " + QFile::encodeName(workFolder).toStdString(),
                                 "# unit: none open at the start; each unit is named in the log as it opens"});
    m_window.SetSessionLogFolder(m_session->Folder());
}

void DialogWindow::Start() {
    // Keeps a session the overload with options has already opened; a plain Start() falls back to
    // the current directory.
    if (!m_session) {
        StartSession(QDir::currentPath());
    }
    m_dlg->OnInitDialog();
    m_window.FocusFirstControl();
    m_window.show();
}

void DialogWindow::Start(const WindowOptions& options) {
    StartSession(options.WorkFolder());
    // Set before Start() shows the window, so that it first appears with the panels on.
    if (options.ServicePanels()) {
        m_window.SetServiceView(true);
    }
    Start();
    if (options.UsesUserFolder()) {
        m_dlg->Events().Detail("Working folder: " + QFile::encodeName(options.WorkFolder()).toStdString());
    }
}

QString DialogWindow::TakeRequest(const SingleInstance::Request& request) {
    const QString display = SingleInstance::CurrentDisplay();
    // Checked first, so a start from another display neither raises this window nor changes its
    // view.
    if (request.display != display) {
        return QStringLiteral("is on another display (%1, this start %2); start the tool there, or close it first")
            .arg(display, request.display);
    }
    // Lets the desktop give the focus to the window that this start brings up.
    if (!request.activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", request.activationToken.toUtf8());
    }
    m_window.BringToFront();
    if (request.servicePanels) {
        m_window.SetServiceView(true);
    }
    // Compared as text, so /work and /work/ differ; an empty folder asks for no change. The window
    // is already in front by now, even if the folder is refused.
    if (!request.folder.isEmpty() && request.folder != m_workFolder) {
        m_dlg->Events().Detail("Another start asked to work in " + QFile::encodeName(request.folder).toStdString() +
                              "; this window goes on working in " + QFile::encodeName(m_workFolder).toStdString());
        // Both places are filled in one pass, so a folder name containing %2 is not itself
        // replaced.
        return QStringLiteral("works in %1 and cannot change its folder while it runs; close it to work in %2")
            .arg(m_workFolder, request.folder);
    }
    // An empty answer means the request was met.
    return {};
}
