// A loopback HTTP or HTTPS server for the online tests (cpp-httplib). It
// listens on 127.0.0.1 only, records every request and answers through a
// handler the test sets. HTTPS uses a certificate authority made at test
// time with openssl, so the client's verification is the real one.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace testonline {

// A throw-away CA and a server certificate for IP 127.0.0.1 (made once per run).
struct TestCertificates {
  QString caFile;
  QString certFile;
  QString keyFile;
};
const TestCertificates& Certificates();

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;  // the form, decoded, in order
  std::string Header(const std::string& name) const;        // "" when absent
  bool HasHeader(const std::string& name) const;
};

struct CannedReply {
  int status = 200;
  std::string body;
  int delayMs = 0;
};

class LoopbackServer {
 public:
  enum class Kind { Http, Https };
  explicit LoopbackServer(Kind kind);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:port", the host part of a service address.
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

  void Reply(CannedReply reply);
  void Reply(std::function<CannedReply(const RecordedRequest&)> handler);
  std::vector<RecordedRequest> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::function<CannedReply(const RecordedRequest&)> handler_;
};

// A loopback port with nothing listening (connection refused).
int ClosedPort();

}  // namespace testonline
