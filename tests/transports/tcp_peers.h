#pragma once
// The independent peers the network tests run against, started as child
// processes: socat as a serial device server in front of sensor-sim's line,
// and libmodbus's and pymodbus's MODBUS TCP servers as gateways. Their paths
// come from the build (empty when the peer is not installed).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "network_peers.h"
#include "sim_process.h"

// Generous deadlines on conditions, so a loaded machine with sanitizers only
// makes the tests slower.
constexpr int kWaitMs = 20000;

inline bool Installed(const char* path) { return *path && QFileInfo(QString::fromUtf8(path)).isExecutable(); }

// A port nobody listens on now (the kernel's choice, then released).
inline quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// A peer that never answers a connect, on this machine alone: a socket that
// listens with a backlog of 0, filled by one connection nobody accepts. The
// kernel drops every later SYN, so a connect waits as for an unreachable host.
class UnansweredListener {
 public:
  UnansweredListener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_fd, 0) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_filler.connectToHost(QHostAddress::LocalHost, m_port);
    if (!m_filler.waitForConnected(kWaitMs)) m_port = 0;
  }
  ~UnansweredListener() {
    m_filler.abort();
    if (m_fd >= 0) ::close(m_fd);
  }
  // 0 when the listener could not be set up.
  quint16 Port() const { return m_port; }

 private:
  int m_fd = -1;
  quint16 m_port = 0;
  QTcpSocket m_filler;
};

// socat listening on `port` that bridges its one connection to `line`.
inline std::unique_ptr<SimProcess> StartSocat(quint16 port, const QString& line) {
  auto socat = StartSocat(SOCAT_PATH, port, line, kWaitMs);
  EXPECT_TRUE(socat) << "socat did not come to listen on " << port;
  return socat;
}

// Until something accepts connections on `port`.
inline bool AwaitListener(quint16 port, SimProcess& server) {
  return QTest::qWaitFor(
             [&] {
               if (server.Process().state() == QProcess::NotRunning) return true;
               QTcpSocket probe;
               probe.connectToHost(QHostAddress::LocalHost, port);
               return probe.waitForConnected(500);
             },
             kWaitMs) &&
         server.Process().state() != QProcess::NotRunning;
}

// The libmodbus gateway on a port of the kernel's choice; 0 when it did not start.
inline quint16 StartLibmodbusGateway(std::unique_ptr<SimProcess>& gateway) {
  gateway = std::make_unique<SimProcess>(LIBMODBUS_GATEWAY_PATH, GatewayRegisters());
  const std::string port = gateway->WaitReady(kWaitMs);
  EXPECT_FALSE(port.empty()) << gateway->Stderr();
  return port.empty() ? 0 : static_cast<quint16>(std::stoi(port));
}

inline bool PymodbusInstalled() {
  return Installed(PYTHON3_PATH) && RunToEnd(PYTHON3_PATH, {"-c", "import pymodbus.server"}).exitCode == 0;
}

// The pymodbus gateway; 0 when it did not start.
inline quint16 StartPymodbusGateway(std::unique_ptr<SimProcess>& gateway) {
  const quint16 port = FreePort();
  std::vector<std::string> args = {PYMODBUS_GATEWAY_SCRIPT, std::to_string(port)};
  for (const std::string& reg : GatewayRegisters()) args.push_back(reg);
  gateway = std::make_unique<SimProcess>(PYTHON3_PATH, args);
  const bool listening = AwaitListener(port, *gateway);
  EXPECT_TRUE(listening) << gateway->Stderr();
  return listening ? port : 0;
}
