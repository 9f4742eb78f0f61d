#pragma once
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "link/transport.h"

namespace transports {

// What both TCP transports share: the connection, its errors in the
// operator's words, and Lost when the peer goes away. Open only begins the
// connection: it is made, refused or given up after kConnectWaitMs while the
// event loop goes on, and ConnectFinished tells the outcome.
//
// A peer may send faster than the link reads. The socket keeps at most
// kReadBufferBytes unread (TCP then holds the peer back), and one pass of the
// event loop hands on at most kReadChunkBytes; the rest follows in a later
// pass, so timers and input are served between chunks.
class TcpTransport : public sensorlink::Transport {
  Q_OBJECT

 public:
  static constexpr int kConnectWaitMs = 3000;
  static constexpr qint64 kReadChunkBytes = 4096;
  static constexpr qint64 kReadBufferBytes = 64 * 1024;

  TcpTransport(const QString& host, quint16 port, QObject* parent = nullptr);
  ~TcpTransport() override;

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return m_open; }
  bool Connecting() const override { return m_connecting; }
  QString LastError() const override { return m_error; }

  // "HOST:PORT", an IPv6 host in brackets.
  QString Endpoint() const;

 protected:
  void Write(const QByteArray& bytes);
  // A new connection begins: whatever framing state the last one left goes.
  virtual void OnConnected() {}
  virtual void OnData(const QByteArray& bytes) = 0;

 private:
  void OnSocketConnected();
  void FailConnect(const QString& why);
  void ReadChunk();
  void OnDisconnected();
  QString ConnectFailure() const;

  QTcpSocket m_socket;
  QTimer m_connectWait;
  QString m_host;
  quint16 m_port;
  QString m_error;
  bool m_open = false;
  bool m_connecting = false;
  bool m_readQueued = false;
};

}  // namespace transports
