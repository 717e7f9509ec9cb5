#include "ui/instance_channel.h"

#include <sys/un.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include "util/digest.h"

namespace {

constexpr const char* SOCKET_FILE = "baobei-copy.socket";
// What the second program says: come forward.
constexpr char CALL[] = "raise\n";

}  // namespace

std::string instance_socket_name(const std::string& data_dir) {
    const std::string in_folder = data_dir + "/" + SOCKET_FILE;
    if (in_folder.size() < sizeof(sockaddr_un::sun_path)) return in_folder;
    char digest[MD5_HEX_SIZE];
    (void)md5_hex(data_dir.data(), data_dir.size(), digest);
    return QDir::tempPath().toStdString() + "/baobei-copy-" + digest + ".socket";
}

instance_channel::~instance_channel() {
    if (server_) server_->close();
}

bool instance_channel::listen(const std::string& data_dir, std::function<void()> on_call) {
    on_call_ = std::move(on_call);
    const QString name = QString::fromStdString(instance_socket_name(data_dir));
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = server_->nextPendingConnection()) {
            const auto take = [this, caller] {
                if (caller->bytesAvailable() < static_cast<qint64>(sizeof CALL - 1)) return;
                const bool called = caller->readAll().startsWith(CALL);
                caller->disconnectFromServer();
                if (called && on_call_) on_call_();
            };
            connect(caller, &QLocalSocket::readyRead, this, take);
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            take();  // what came before the connection was made
        }
    });
    return true;
}

bool call_first_program(const std::string& data_dir, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(instance_socket_name(data_dir)));
    if (!socket.waitForConnected(timeout_ms)) return false;
    socket.write(CALL, sizeof CALL - 1);
    if (!socket.waitForBytesWritten(timeout_ms)) return false;
    // The first program hangs up once it has taken the call.
    return socket.state() == QLocalSocket::UnconnectedState ||
           socket.waitForDisconnected(timeout_ms);
}
