#include "qt/SingleInstance.h"

#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QLocalSocket>
#include <chrono>
#include <cstdio>
#include <utility>

namespace {

// How long a start waits for the running copy to accept and to answer.
constexpr std::chrono::milliseconds HAND_OVER_TIMEOUT{2000};
// How long a start waits when it only checks that a socket is alive.
constexpr std::chrono::milliseconds PROBE_TIMEOUT{500};

constexpr const char* ACTIVATE_REQUEST = "activate\n";
constexpr const char* ACTIVATE_REPLY = "ok\n";
// Requests are one short line; a peer that sends more is not ours.
constexpr qint64 MAX_REQUEST_BYTES = 64;

int Milliseconds(std::chrono::milliseconds duration) { return static_cast<int>(duration.count()); }

bool SomeoneListens(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool connected = probe.waitForConnected(Milliseconds(PROBE_TIMEOUT));
    probe.abort();
    return connected;
}

}  // namespace

SingleInstance::SingleInstance(QString name, bool trace) : m_name(std::move(name)), m_trace(trace) {}

SingleInstance SingleInstance::FromEnvironment() {
    QString name = qEnvironmentVariable("BREVANTOLEMORY_INSTANCE_NAME");
    if (name.isEmpty()) {
        name = QStringLiteral("brevantolemory-%1").arg(getuid());
        // The runtime directory is the user's own for the session; without
        // it the name lands in the temporary directory.
        const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir()) {
            name = runtimeDir + QLatin1Char('/') + name;
        }
    }
    return SingleInstance(name, qEnvironmentVariable("BREVANTOLEMORY_INSTANCE_TRACE") ==
                                    QLatin1String("1"));
}

bool SingleInstance::HandOver() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(Milliseconds(HAND_OVER_TIMEOUT))) {
        return false;
    }
    socket.write(ACTIVATE_REQUEST);
    socket.waitForBytesWritten(Milliseconds(HAND_OVER_TIMEOUT));
    // The running copy confirms; a busy one that does not is still running.
    socket.waitForReadyRead(Milliseconds(HAND_OVER_TIMEOUT));
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen(std::function<void()> onActivate) {
    m_onActivate = std::move(onActivate);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server,
                     [this] { OnConnection(); });
    if (!m_server.listen(m_name)) {
        if (m_server.serverError() != QAbstractSocket::AddressInUseError || SomeoneListens(m_name)) {
            return false;
        }
        // Left behind by a copy that ended without cleaning up.
        QLocalServer::removeServer(m_name);
        if (!m_server.listen(m_name)) {
            return false;
        }
    }
    Trace("listening");
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
        client->setReadBufferSize(MAX_REQUEST_BYTES);
        QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
            if (!client->canReadLine()) {
                if (client->bytesAvailable() >= MAX_REQUEST_BYTES) {
                    client->abort();
                }
                return;
            }
            if (client->readLine(MAX_REQUEST_BYTES) == ACTIVATE_REQUEST) {
                if (m_onActivate) {
                    m_onActivate();
                }
                Trace("activated");
                client->write(ACTIVATE_REPLY);
                client->flush();
            }
            client->disconnectFromServer();
        });
    }
}

void SingleInstance::Trace(const char* what) const {
    if (m_trace) {
        std::fprintf(stderr, "brevantolemory: %s\n", what);
        std::fflush(stderr);
    }
}
