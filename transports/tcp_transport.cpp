#include "transports/tcp_transport.h"

namespace transports {

TcpTransport::TcpTransport(const QString& host, quint16 port, QObject* parent)
    : sensorlink::Transport(parent), m_host(host), m_port(port) {
  m_socket.setReadBufferSize(kReadBufferBytes);
  m_connectWait.setSingleShot(true);
  // A coarse timer may fire up to 5 % early; the operator is told "3 秒内未连通",
  // so the wait is never shorter than that.
  m_connectWait.setTimerType(Qt::PreciseTimer);
  connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
    if (!m_readQueued) ReadChunk();
  });
  connect(&m_socket, &QTcpSocket::connected, this, &TcpTransport::OnSocketConnected);
  connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
    if (m_connecting) FailConnect(ConnectFailure());
  });
  connect(&m_connectWait, &QTimer::timeout, this,
          [this] { FailConnect(tr("%1 秒内未连通").arg(kConnectWaitMs / 1000)); });
  connect(&m_socket, &QTcpSocket::disconnected, this, &TcpTransport::OnDisconnected);
}

TcpTransport::~TcpTransport() {
  // The socket outlives this part of the object: its last signals must not
  // reach a transport half taken down (OnData is the subclass's).
  QObject::disconnect(&m_socket, nullptr, this, nullptr);
  m_socket.abort();
}

QString TcpTransport::Endpoint() const {
  const QString host = m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
  return host + QLatin1Char(':') + QString::number(m_port);
}

bool TcpTransport::Open() {
  if (m_open) return true;
  if (m_connecting) return false;
  m_socket.abort();
  m_connecting = true;
  m_connectWait.start(kConnectWaitMs);
  // A host name is looked up off the event loop; an error may come at once.
  m_socket.connectToHost(m_host, m_port);
  return m_open;
}

void TcpTransport::OnSocketConnected() {
  if (!m_connecting) return;
  m_connecting = false;
  m_connectWait.stop();
  // Frames are a few bytes each and wait for their answer: send them at once.
  m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  m_error.clear();
  m_open = true;
  OnConnected();
  emit ConnectFinished(true);
}

void TcpTransport::FailConnect(const QString& why) {
  if (!m_connecting) return;
  m_connecting = false;
  m_connectWait.stop();
  m_error = tr("无法连接 %1：%2").arg(Endpoint(), why);
  m_socket.abort();
  emit ConnectFinished(false);
}

QString TcpTransport::ConnectFailure() const {
  switch (m_socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
      return tr("连接被拒绝");
    case QAbstractSocket::HostNotFoundError:
      return tr("找不到该主机");
    case QAbstractSocket::SocketTimeoutError:
      return tr("%1 秒内未连通").arg(kConnectWaitMs / 1000);
    default:
      return m_socket.errorString();
  }
}

void TcpTransport::Close() {
  m_open = false;
  m_connecting = false;
  m_connectWait.stop();
  m_socket.abort();
}

void TcpTransport::Write(const QByteArray& bytes) {
  if (m_open) m_socket.write(bytes);
}

void TcpTransport::ReadChunk() {
  m_readQueued = false;
  if (!m_open) return;
  const QByteArray bytes = m_socket.read(kReadChunkBytes);
  if (!bytes.isEmpty()) OnData(bytes);
  // The socket tells readyRead only for bytes it newly took in: what is left
  // of a burst is read in a later pass of the loop, after its timers and input.
  if (m_open && m_socket.bytesAvailable() > 0 && !m_readQueued) {
    m_readQueued = true;
    QMetaObject::invokeMethod(this, &TcpTransport::ReadChunk, Qt::QueuedConnection);
  }
}

void TcpTransport::OnDisconnected() {
  // Only a connection we did not end ourselves is lost.
  if (!m_open) return;
  m_open = false;
  emit Lost(tr("与 %1 的连接已断开").arg(Endpoint()));
}

}  // namespace transports
