// PostForm: the HTML form POST behind every request to the vendor's service.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

struct PostFormReply {
  bool ok = false;
  QString body;   // the reply body as UTF-8 text
  QString error;  // when !ok: what went wrong, for the caller's log (never shown)
};

struct PostFormOptions {
  QString caFile;                             // extra CA bundle for HTTPS (tests); empty = system store
  const std::atomic<bool>* cancel = nullptr;  // set to abort the transfer (program exit)
};

// Sends Lines ("name=value", in order) as application/x-www-form-urlencoded
// UTF-8 to Address.
// - "https://..." (any letter case): header "Connection: close", connection
//   and response time-outs of TimeoutMs each, the body returned whatever the
//   HTTP status. Certificates and host names are always verified.
// - anything else: connect and read time-outs of TimeoutMs each; an HTTP
//   status outside 2xx is an error.
// No user agent or other header is sent.
PostFormReply PostForm(const QString& Address, const QStringList& Lines, int TimeoutMs,
                       const PostFormOptions& options = {});

// The form body PostForm sends for Lines (each line split at its first "=").
QByteArray EncodeFormBody(const QStringList& Lines);
