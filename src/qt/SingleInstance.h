#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QString>
#include <functional>

// One copy of the tool per user session. The running copy listens on a
// local socket once its dialog has started; a later start connects to it,
// tells it what it was asked and ends: the running copy comes to the front
// and does what it can of the request, or says why it cannot, and the later
// start then says so on standard error. A socket left behind by a copy that
// crashed is removed and taken over.
class SingleInstance {
public:
    // What a later start asks of the running copy: one line of JSON on the
    // socket, answered with one line.
    struct Request {
        // Where the start runs: the platform and its display (":0", "wayland-0").
        QString display;
        // The working folder it was given (-C, --user-dir), absolute; empty
        // when none was given.
        QString folder;
        bool servicePanels = false;
        // The desktop's token that lets a started program take the focus.
        QString activationToken;

        QByteArray ToLine() const;
        // False for a line that is no request.
        static bool FromLine(const QByteArray& line, Request& request);
    };

    enum class HandOverResult {
        NoneRunning,  // this start is the running copy now
        Done,         // the running copy did what was asked
        Refused,      // it answered why it could not
        NoAnswer,     // it took the connection but did not answer
    };

    explicit SingleInstance(QString name, bool trace = false);

    // The socket name of this user's session, or the one that
    // BREVANTOLEMORY_INSTANCE_NAME gives; BREVANTOLEMORY_INSTANCE_TRACE=1
    // reports listening and activation on standard error.
    static SingleInstance FromEnvironment();
    // The platform and display this process shows its windows on.
    static QString CurrentDisplay();

    const QString& Name() const { return m_name; }

    // Asks a running copy to do what `request` says; `reason` gets its
    // answer when it refused.
    HandOverResult HandOver(const Request& request, QString& reason);
    // Marks this copy as the running one; onRequest runs for every later
    // start and returns why it could not do what was asked (empty when it
    // did). False when the name could not be taken.
    bool Listen(std::function<QString(const Request&)> onRequest);

private:
    void OnConnection();
    void Trace(const QString& what) const;

    QString m_name;
    bool m_trace;
    QLocalServer m_server;
    std::function<QString(const Request&)> m_onRequest;
};
