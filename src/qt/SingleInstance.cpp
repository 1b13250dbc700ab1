/*
 * Passes what a later start was asked to a copy that already runs, as one line of JSON each way
 * over a local socket. HandOver is the asking side and Listen the answering side; they meet only
 * when m_name is the same in both processes. The asking side blocks, with a time limit on each
 * wait, while the answering side works from Qt signals and so needs a running event loop.
 * Request::ToLine and Request::FromLine must stay in step, since one process writes what the other
 * reads.
 */
#include "qt/SingleInstance.h"

#include <unistd.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

// How long a start waits for the running copy to accept and to answer.
constexpr std::chrono::milliseconds HAND_OVER_TIMEOUT{2000};
// How long a start waits when it only checks that a socket is alive.
constexpr std::chrono::milliseconds PROBE_TIMEOUT{500};

// A request is one line; a folder path is at most a few KiB. A peer that
// sends more is not ours.
constexpr qint64 MAX_LINE_BYTES = 64 * 1024;

// Both processes must agree on these keys. A new optional key is harmless to an older reader,
// which ignores it; a renamed one reads as missing.
constexpr const char* KEY_DISPLAY = "display";
constexpr const char* KEY_FOLDER = "folder";
constexpr const char* KEY_SERVICE = "service";
constexpr const char* KEY_TOKEN = "activationToken";
constexpr const char* KEY_DONE = "done";
constexpr const char* KEY_REASON = "reason";

int Milliseconds(std::chrono::milliseconds duration) { return static_cast<int>(duration.count()); }

// Connecting is the whole test: nothing is sent. The listening side sees a client that leaves
// without a line, so no request runs there and the disconnected signal disposes of its socket.
bool SomeoneListens(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool connected = probe.waitForConnected(Milliseconds(PROBE_TIMEOUT));
    probe.abort();
    return connected;
}

// Compact JSON has no line breaks of its own and escapes those inside strings, so the added
// newline is the only one and marks the end of the message.
QByteArray JsonLine(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

// Empty input, broken JSON and JSON that is not an object, such as an array, give no value.
std::optional<QJsonObject> ParseLine(const QByteArray& line) {
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Reads one line from the socket within the hand-over time.
QByteArray ReadLine(QLocalSocket& socket) {
    // One deadline for the whole line: an answer that trickles in pieces does not get a fresh 2000
    // ms with each piece. The steady clock keeps a change of the system time out of it.
    const auto end = std::chrono::steady_clock::now() + HAND_OVER_TIMEOUT;
    while (!socket.canReadLine() && socket.bytesAvailable() < MAX_LINE_BYTES) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left counts as time up. The wait
        // also fails when the peer disconnects, which ends the loop early with an empty line.
        if (left.count() <= 0 || !socket.waitForReadyRead(Milliseconds(left))) {
            return {};
        }
    }
    return socket.readLine(MAX_LINE_BYTES);
}

}  // namespace

QByteArray SingleInstance::Request::ToLine() const {
    return JsonLine({{QLatin1String(KEY_DISPLAY), display},
                     {QLatin1String(KEY_FOLDER), folder},
                     {QLatin1String(KEY_SERVICE), servicePanels},
                     {QLatin1String(KEY_TOKEN), activationToken}});
}

bool SingleInstance::Request::FromLine(const QByteArray& line, Request& request) {
    const std::optional<QJsonObject> object = ParseLine(line);
    // The display is the one required field, and it is checked before anything is written, so
    // `request` is untouched when this returns false. The other fields fall back to empty or false
    // when missing or of another type.
    if (!object || !object->value(QLatin1String(KEY_DISPLAY)).isString()) {
        return false;
    }
    request.display = object->value(QLatin1String(KEY_DISPLAY)).toString();
    request.folder = object->value(QLatin1String(KEY_FOLDER)).toString();
    request.servicePanels = object->value(QLatin1String(KEY_SERVICE)).toBool();
    request.activationToken = object->value(QLatin1String(KEY_TOKEN)).toString();
    return true;
}

SingleInstance::SingleInstance(QString name, bool trace) : m_name(std::move(name)), m_trace(trace) {}

SingleInstance SingleInstance::FromEnvironment() {
    QString name = qEnvironmentVariable("BREVANTOLEMORY_INSTANCE_NAME");
    if (name.isEmpty()) {
        // The user id keeps the names of two users apart where they share the temporary directory.
        name = QStringLiteral("brevantolemory-%1").arg(getuid());
        // The runtime directory is the user's own for the session; without
        // it the name lands in the temporary directory.
        const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir()) {
            name = runtimeDir + QLatin1Char('/') + name;
        }
    }
    // Built directly in the caller's storage: the QLocalServer member can be neither copied nor
    // moved.
    return SingleInstance(name, qEnvironmentVariable("BREVANTOLEMORY_INSTANCE_TRACE") ==
                                    QLatin1String("1"));
}

// "xcb :0", "wayland wayland-0", "offscreen". ":0.0" and ":0" are one display.
QString SingleInstance::CurrentDisplay() {
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == QLatin1String("xcb")) {
        display = qEnvironmentVariable("DISPLAY");
        const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
        // The search starts at the colon, so dots in a host name do not count: "my.host:10.0" is
        // cut to "my.host:10".
        const qsizetype dot = display.indexOf(QLatin1Char('.'), colon);
        if (colon >= 0 && dot > colon) {
            display.truncate(dot);
        }
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    }
    return display.isEmpty() ? platform : platform + QLatin1Char(' ') + display;
}

// Blocks the caller for the connection, the write and the answer in turn, each with its own time
// limit. `reason` is written only for Refused.
SingleInstance::HandOverResult SingleInstance::HandOver(const Request& request, QString& reason) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(Milliseconds(HAND_OVER_TIMEOUT))) {
        return HandOverResult::NoneRunning;
    }
    socket.write(request.ToLine());
    socket.waitForBytesWritten(Milliseconds(HAND_OVER_TIMEOUT));
    const std::optional<QJsonObject> answer = ParseLine(ReadLine(socket));
    socket.disconnectFromServer();
    // A peer that could not read the request closes without a line, which ends up here too, as
    // does an answer that is no JSON object.
    if (!answer) {
        return HandOverResult::NoAnswer;
    }
    if (answer->value(QLatin1String(KEY_DONE)).toBool()) {
        return HandOverResult::Done;
    }
    reason = answer->value(QLatin1String(KEY_REASON)).toString();
    return HandOverResult::Refused;
}

bool SingleInstance::Listen(std::function<QString(const Request&)> onRequest) {
    // Stored before listening starts, so the callback is in place for the first connection.
    m_onRequest = std::move(onRequest);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { OnConnection(); });
    if (!m_server.listen(m_name)) {
        // Only a name in use is worth a probe; any other error ends here. When the probe connects,
        // another copy holds the name and its socket must not be removed.
        if (m_server.serverError() != QAbstractSocket::AddressInUseError || SomeoneListens(m_name)) {
            return false;
        }
        // Left behind by a copy that ended without cleaning up.
        QLocalServer::removeServer(m_name);
        if (!m_server.listen(m_name)) {
            return false;
        }
    }
    Trace(QStringLiteral("listening"));
    return true;
}

void SingleInstance::OnConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
        // Bounds what a client can make this process hold. The same limit is tested below: a full
        // buffer without a newline can never become a line.
        client->setReadBufferSize(MAX_LINE_BYTES);
        QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
            // readyRead may come with part of a line; the data stays in the buffer and the next
            // signal looks again.
            if (!client->canReadLine()) {
                if (client->bytesAvailable() >= MAX_LINE_BYTES) {
                    client->abort();
                }
                return;
            }
            Request request;
            if (Request::FromLine(client->readLine(MAX_LINE_BYTES), request)) {
                // An empty refusal means done, also when no callback is set.
                const QString refusal = m_onRequest ? m_onRequest(request) : QString();
                Trace(QStringLiteral("activated") +
                      (request.servicePanels ? QStringLiteral(", service panels") : QString()) +
                      (refusal.isEmpty() ? QString() : QStringLiteral(", refused: ") + refusal));
                client->write(refusal.isEmpty()
                                  ? JsonLine({{QLatin1String(KEY_DONE), true}})
                                  : JsonLine({{QLatin1String(KEY_DONE), false}, {QLatin1String(KEY_REASON), refusal}}));
                client->flush();
            }
            // One request per connection. A line that is no request gets no answer, just the
            // close. Bytes still unwritten go out before the socket closes.
            client->disconnectFromServer();
        });
    }
}

void SingleInstance::Trace(const QString& what) const {
    if (m_trace) {
        std::fprintf(stderr, "brevantolemory: %s\n", what.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}
