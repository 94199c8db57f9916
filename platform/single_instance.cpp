/*
 * Decides at start-up whether this process is the first for its program folder. acquire() first
 * tries to connect to a local socket named after the user and the folder; an answer means another
 * copy runs, so it sends that copy a request and returns false. Otherwise it listens on the name
 * itself, and onNewConnection() turns later requests into calls of the activate handler.
 */
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace platform {

namespace {
constexpr char kActivateRequest[] = "activate\n";
constexpr int kConnectTimeoutMs = 1000;
} // namespace

// Hashing gives a name of bounded length without path separators: user 1000 gets zelk-1000- and 16
// hex digits. The path is hashed as given, so two spellings of one folder differ.
QString SingleInstanceGuard::ServerNameFor(const std::string& programFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(programFolder), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStringLiteral("zelk-%1-%2").arg(static_cast<qulonglong>(::getuid())).arg(
        QString::fromLatin1(hash));
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& programFolder, QObject* parent)
    : QObject(parent), name_(ServerNameFor(programFolder)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (server_) server_->close();
}

bool SingleInstanceGuard::acquire() {
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.write(kActivateRequest);
            probe.waitForBytesWritten(kConnectTimeoutMs);
            probe.disconnectFromServer();
            return false;
        }
    }
    // Listening comes only after the failed probe, because removeServer() below would otherwise
    // take the name from a live instance.
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket file left behind by a crashed instance: nobody answered above.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            // Without the lock we still run; a second start then simply starts too.
            return true;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    return true;
}

void SingleInstanceGuard::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* sock = server_->nextPendingConnection()) {
        connect(sock, &QLocalSocket::readyRead, this, [this, sock] {
            const QByteArray data = sock->readAll();
            if (data.contains("activate") && activate_) activate_();
            sock->disconnectFromServer();
        });
        connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
    }
}

} // namespace platform
