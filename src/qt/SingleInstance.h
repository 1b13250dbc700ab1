#pragma once

#include <QLocalServer>
#include <QString>
#include <functional>

// One copy of the tool per user session. The running copy listens on a
// local socket once its dialog has started; a later start connects to it,
// asks it to come to the front and ends. A socket left behind by a copy
// that crashed is removed and taken over.
class SingleInstance {
public:
    explicit SingleInstance(QString name, bool trace = false);

    // The socket name of this user's session, or the one that
    // BREVANTOLEMORY_INSTANCE_NAME gives; BREVANTOLEMORY_INSTANCE_TRACE=1
    // reports listening and activation on standard error.
    static SingleInstance FromEnvironment();

    const QString& Name() const { return m_name; }

    // Asks a running copy to come to the front; true when one answered.
    bool HandOver();
    // Marks this copy as the running one; onActivate runs on every later
    // start. False when the name could not be taken.
    bool Listen(std::function<void()> onActivate);

private:
    void OnConnection();
    void Trace(const char* what) const;

    QString m_name;
    bool m_trace;
    QLocalServer m_server;
    std::function<void()> m_onActivate;
};
