// The single-instance check over a local socket keyed by user and program folder.
#include "singleinstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "forms.h"

namespace app {

namespace {
// Lets one start per user and program folder run. Claim probes the local socket named by KeyFor
// and, if nothing answers, listens on it. A later start that finds the listener sends ACTIVATE and
// waits for ACTIVATED. The listening side emits activateRequested for an ACTIVATE line and then
// drops the connection. Messages are newline-ended lines, so both sides read them with readLine.
constexpr char kActivate[] = "ACTIVATE\n";
constexpr char kActivated[] = "ACTIVATED\n";
}  // namespace

QString SingleInstance::KeyFor(const std::filesystem::path& programFolder) {
  std::error_code ec;
  // A canonical folder lets two spellings of one folder share a key; if that fails, the path is
  // used as given.
  std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, ec);
  if (ec) folder = programFolder;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(folder.string()), QCryptographicHash::Sha256).toHex().left(16);
  // The user id and the first 16 hex digits of the folder's SHA-256 keep keys apart per user and
  // per folder.
  return QStringLiteral("xendora-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), key_(key) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

// Returns false only when another start answered the probe; true means this process runs, with or
// without a listener.
bool SingleInstance::Claim() {
  {
    QLocalSocket probe;
    probe.connectToServer(key_);
    if (probe.waitForConnected(500)) return false;  // a running start answers
  }
  server_ = new QLocalServer(this);
  // UserAccessOption limits the socket to the same user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(key_)) {
    // A socket file left by a start that ended without closing it.
    QLocalServer::removeServer(key_);
    if (!server_->listen(key_)) return true;  // no way to listen: run alone all the same
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        // A partial line waits for a later readyRead. A whole line that is not ACTIVATE just ends
        // the connection.
        if (!client->canReadLine()) return;
        const QByteArray line = client->readLine();
        if (line == kActivate) {
          emit activateRequested();
          client->write(kActivated);
          client->flush();
        }
        client->disconnectFromServer();
      });
    }
  });
  return true;
}

bool SingleInstance::AskFirstToActivate(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(key_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kActivate);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // Each wait may take up to timeoutMs, so the whole exchange can take several times that.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine() == kActivated;
}

bool SingleInstance::ActivateFirstOrSaySo(const std::filesystem::path& programFolder, int timeoutMs) {
  // The message box is shown only when the running start did not confirm.
  if (AskFirstToActivate(timeoutMs)) return true;
  forms::MsgBox(NoAnswerText(programFolder), forms::vbExclamation, QStringLiteral("Xendora"));
  return false;
}

QString SingleInstance::NoAnswerText(const std::filesystem::path& programFolder) {
  return QStringLiteral("Xendora is already running with the program folder\r") +
         QString::fromStdString(programFolder.string()) +
         QStringLiteral(
             "\rbut it does not answer. It may be waiting for a drive or a network share that does not "
             "answer. Wait until it answers, or end it, and start Xendora again.");
}

}  // namespace app
