#include "loopback_server.h"

#include "test_util.h"

#include <httplib.h>
#include <QDir>
#include <QTemporaryDir>

#include <cctype>
#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testonline {

namespace {

// Decodes form encoding: '+' becomes a space and "%XX" becomes the byte with that hex value, so
// "a%20b+c" gives "a b c". A '%' with fewer than two characters after it is copied as is.
std::string UrlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits on '&' and divides each part at its first '='. A part without '=' gets an empty value,
// and an empty body gives no fields. For example, "a=1&b" gives {a,1} and {b,""}, while a trailing
// '&' adds one field with an empty name and an empty value.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start <= body.size() && !body.empty()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string part = body.substr(start, end - start);
    const size_t eq = part.find('=');
    fields.emplace_back(UrlDecode(part.substr(0, eq)), eq == std::string::npos ? "" : UrlDecode(part.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

// Compares ASCII letters without regard to case, since HTTP header names ignore case; Header and
// HasHeader use it.
bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Throws on a nonzero exit, carrying openssl's error output, so a failed step stops certificate
// creation.
void RunOpenssl(const QStringList& args) {
  const auto r = testutil::Run(QStringLiteral("openssl"), args, 60000);
  if (r.exitCode != 0) throw std::runtime_error("openssl failed: " + r.err.toStdString());
}

}  // namespace

const TestCertificates& Certificates() {
  static QTemporaryDir* dir = new QTemporaryDir;
  static TestCertificates certs = [] {
    TestCertificates c;
    const QString d = dir->path();
    c.caFile = d + QStringLiteral("/ca.pem");
    c.certFile = d + QStringLiteral("/server.pem");
    c.keyFile = d + QStringLiteral("/server.key");
    const QString caKey = d + QStringLiteral("/ca.key");
    const QString csr = d + QStringLiteral("/server.csr");
    const QString ext = d + QStringLiteral("/server.ext");
    testutil::WriteFile(ext,
                        "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                        "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey,
                "-out", c.caFile, "-days", "2", "-subj", "/CN=Glyphora Test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", c.keyFile,
                "-out", csr, "-subj", "/CN=127.0.0.1"});
    RunOpenssl({"x509", "-req", "-in", csr, "-CA", c.caFile, "-CAkey", caKey, "-CAcreateserial", "-out", c.certFile,
                "-days", "2", "-extfile", ext});
    return c;
  }();
  return certs;
}

// Returns the value of the first matching header, or an empty string when there is none; use
// HasHeader to tell a missing header from an empty one.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (SameNoCase(k, name)) return v;
  }
  return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (SameNoCase(k, name)) return true;
  }
  return false;
}

LoopbackServer::LoopbackServer(Kind kind) {
  if (kind == Kind::Https) {
    const TestCertificates& c = Certificates();
    server_ =
        std::make_unique<httplib::SSLServer>(c.certFile.toLocal8Bit().constData(), c.keyFile.toLocal8Bit().constData());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Runs on the server's thread. The record is built outside the lock, and the handler is copied
  // under the lock but called outside it. A delayed reply therefore never blocks Reply or requests
  // on the test thread. Each request is recorded before it is answered, and with no handler set
  // the default CannedReply is sent.
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.headers) {
      // cpp-httplib adds these connection-address entries to the headers; dropping them keeps only
      // what the client sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      r.headers.emplace_back(k, v);
    }
    r.body = req.body;
    r.fields = ParseForm(req.body);
    std::function<CannedReply(const RecordedRequest&)> handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(r);
      handler = handler_;
    }
    const CannedReply reply = handler ? handler(r) : CannedReply{};
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    res.status = reply.status;
    res.set_content(reply.body, "text/html; charset=UTF-8");
  };
  // The ".*" pattern routes every path to the same handler.
  server_->Post(".*", handle);
  server_->Get(".*", handle);
  // Lets the system choose a free loopback port; a result of zero or below means binding failed.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  // The wait loop that follows polls every 5 ms so that requests sent right after construction
  // find the server listening; if 60 seconds pass, the constructor returns anyway.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Listening within a generous limit, however loaded the machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// stop makes listen_after_bind return, so the join cannot wait forever, and server_ is still alive
// while the thread finishes.
LoopbackServer::~LoopbackServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

// Wraps a fixed reply in a handler that returns a copy of it for every request.
void LoopbackServer::Reply(CannedReply reply) {
  Reply([reply](const RecordedRequest&) { return reply; });
}

void LoopbackServer::Reply(std::function<CannedReply(const RecordedRequest&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

// Returns a copy taken under the lock, so the caller can go through it while more requests arrive.
std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Port 0 lets the system pick a port and getsockname reads it back; listen is never called, and
// the socket is closed before returning.
int ClosedPort() {
  // Bind an ephemeral port and close it again: nothing listens there afterwards.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace testonline
