// PostForm against real loopback servers: HTTPS with a test certificate
// authority, plain HTTP, time-outs and refused connections.
#include "online/post_form.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

using namespace testonline;

namespace {

// Options that trust the test certificate authority; without them the loopback certificate is
// checked against the default trust and refused.
PostFormOptions WithTestCa() {
  PostFormOptions o;
  o.caFile = Certificates().caFile;
  return o;
}

// Each entry is "name=value" split at the first "=", so "last=a=b" arrives as last with value a=b;
// non-ASCII, &, =, + and % must be encoded to arrive intact.
const QStringList kFields = {QStringLiteral("cmd=check"), QStringLiteral("note=Grüße & = + 100%"),
                             QStringLiteral("empty="), QStringLiteral("last=a=b")};

void ExpectFieldsArrived(const RecordedRequest& r) {
  ASSERT_EQ(r.fields.size(), 4u);
  EXPECT_EQ(r.fields[0], std::make_pair(std::string("cmd"), std::string("check")));
  EXPECT_EQ(r.fields[1], std::make_pair(std::string("note"), std::string("Grüße & = + 100%")));
  EXPECT_EQ(r.fields[2], std::make_pair(std::string("empty"), std::string()));
  EXPECT_EQ(r.fields[3], std::make_pair(std::string("last"), std::string("a=b")));
}

}  // namespace

TEST(PostForm, HttpsSendsTheFormAndReturnsTheBodyWhateverTheStatus) {
  LoopbackServer server(LoopbackServer::Kind::Https);
  // Over HTTPS the body comes back with ok set even for status 500; the upper-case scheme is
  // accepted.
  for (const int status : {200, 500}) {
    server.Reply(CannedReply{status, "<version>1.2</version>\nÜ"});
    const PostFormReply r = PostForm(QStringLiteral("HTTPS://") + server.host() + QStringLiteral("/php/check2.php"),
                                     kFields, 5000, WithTestCa());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, QStringLiteral("<version>1.2</version>\nÜ"));
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const RecordedRequest& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/php/check2.php");
  ExpectFieldsArrived(r);
  // The request closes the connection and names its content type and charset.
  EXPECT_EQ(r.Header("Connection"), "close");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
  // No User-Agent, Accept or Expect header is sent.
  EXPECT_FALSE(r.HasHeader("User-Agent"));
  EXPECT_FALSE(r.HasHeader("Accept"));
  EXPECT_FALSE(r.HasHeader("Expect"));
}

TEST(PostForm, HttpTreatsAStatusOutsideSuccessAsAnError) {
  LoopbackServer server(LoopbackServer::Kind::Http);
  const QString address = QStringLiteral("http://") + server.host() + QStringLiteral("/php/feedback.php");
  server.Reply(CannedReply{200, "OK\r\n"});
  PostFormReply r = PostForm(address, kFields, 5000);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.body, QStringLiteral("OK\r\n"));
  ExpectFieldsArrived(server.requests().at(0));
  EXPECT_FALSE(server.requests().at(0).HasHeader("User-Agent"));

  // Over plain HTTP a status outside success is an error whose message carries the code.
  server.Reply(CannedReply{404, "not here"});
  r = PostForm(address, kFields, 5000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains(QLatin1String("404"))) << r.error.toStdString();
}

TEST(PostForm, CertificatesAreAlwaysVerified) {
  LoopbackServer server(LoopbackServer::Kind::Https);
  server.Reply(CannedReply{200, "OK"});
  // Without our test authority the server's certificate is not trusted.
  const PostFormReply r = PostForm(QStringLiteral("https://") + server.host() + QStringLiteral("/"), kFields, 5000);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  // Verification fails in the handshake, so no request ever reaches the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(PostForm, FailuresCarryAMessage) {
  // TLS spoken to a plain HTTP server, a refused connection, a silent server.
  LoopbackServer plain(LoopbackServer::Kind::Http);
  PostFormReply r =
      PostForm(QStringLiteral("https://") + plain.host() + QStringLiteral("/"), kFields, 5000, WithTestCa());
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());

  // Refused connection: nothing listens on ClosedPort.
  r = PostForm(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), kFields, 5000);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());

  // The server waits 1500 ms but the client gives up after 300 ms, so the post fails with a
  // time-out message.
  plain.Reply(CannedReply{200, "late", 1500});
  r = PostForm(QStringLiteral("http://") + plain.host() + QStringLiteral("/"), kFields, 300);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
}
