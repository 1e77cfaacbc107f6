/*
 * Sends one form POST through libcurl's easy interface and reports the body or a reason. PostForm
 * encodes the lines with EncodeFormBody, then shares one Transfer with three callbacks: WriteBody
 * collects the reply up to a cap, Prereq marks the connection as made, and Progress enforces the
 * cancel flag and the idle time-out. After the transfer PostForm reads the Transfer's flags to
 * choose the error text.
 */
#include "online/post_form.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace {

// Replies larger than this are not a service reply; stop reading.
constexpr std::size_t kMaxReplyBytes = 4u << 20;

void InitCurlOnce() {
  // Never cleaned up: a check may still run on its thread while the process ends.
  static std::once_flag once;
  // call_once keeps first calls of PostForm on several threads from running the global init more
  // than once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared by PostForm and the callbacks through their user pointers; it lives on PostForm's
// stack, so it outlasts curl_easy_perform.
struct Transfer {
  QByteArray body;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
  // Response time-out: no byte in either direction for this long.
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  curl_off_t lastUp = 0, lastDown = 0;
  long idleLimitMs = 0;
  bool idleExpired = false;
  bool connected = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // A chunk that would pass the 4 MiB cap is refused whole, so the body never exceeds it and
  // tooLarge tells PostForm why curl failed.
  if (static_cast<std::size_t>(t->body.size()) + n > kMaxReplyBytes) {
    t->tooLarge = true;
    return 0;  // makes curl fail with a write error
  }
  t->body.append(data, static_cast<qsizetype>(n));
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  // Any nonzero return aborts the transfer; the cancel flag is checked first, on every progress
  // call.
  if (t->cancel && t->cancel->load(std::memory_order_relaxed)) return 1;
  const auto now = std::chrono::steady_clock::now();
  // Activity is any change in either byte count, so a slow but moving transfer never idles out.
  if (dlnow != t->lastDown || ulnow != t->lastUp) {
    t->lastDown = dlnow;
    t->lastUp = ulnow;
    t->lastActivity = now;
  }
  // Before Prereq sets connected the idle clock does not run, leaving the connect phase to the
  // connect time-out. With 3000 ms, connected at t=1000 and a last byte at t=1500, the first call
  // after t=4500 expires.
  if (t->idleLimitMs > 0 && t->connected &&
      std::chrono::duration_cast<std::chrono::milliseconds>(now - t->lastActivity).count() > t->idleLimitMs) {
    t->idleExpired = true;
    return 1;
  }
  return 0;
}

// Called once the connection stands (and before the request goes out): from
// here on the response time-out counts.
int Prereq(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->lastActivity = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

void AppendEncoded(QByteArray& out, const QByteArray& utf8) {
  static const char hex[] = "0123456789ABCDEF";
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    // Letters, digits and - . _ * pass as they are, a space becomes '+', and every other byte,
    // UTF-8 bytes included, becomes %XX in upper-case hex: "é" gives %C3%A9.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '*') {
      out.append(static_cast<char>(c));
    } else if (c == ' ') {
      out.append('+');
    } else {
      out.append('%');
      out.append(hex[c >> 4]);
      out.append(hex[c & 15]);
    }
  }
}

}  // namespace

QByteArray EncodeFormBody(const QStringList& Lines) {
  QByteArray out;
  for (const QString& line : Lines) {
    if (!out.isEmpty()) out.append('&');
    // Only the first '=' splits, so "msg=a b=c" encodes as msg=a+b%3Dc; a line with no '=' becomes
    // "name=" with an empty value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? line : line.left(eq);
    const QString value = eq < 0 ? QString() : line.mid(eq + 1);
    AppendEncoded(out, name.toUtf8());
    out.append('=');
    AppendEncoded(out, value.toUtf8());
  }
  return out;
}

PostFormReply PostForm(const QString& Address, const QStringList& Lines, int TimeoutMs,
                       const PostFormOptions& options) {
  InitCurlOnce();
  PostFormReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.error = QStringLiteral("Could not create an HTTP client");
    return reply;
  }
  // The scheme test ignores case and decides both the headers below and whether the status is
  // checked at the end.
  const bool https = Address.toLower().startsWith(QLatin1String("https://"));
  const QByteArray url = Address.toUtf8();
  // curl does not copy a CURLOPT_POSTFIELDS buffer, so body must stay alive until
  // curl_easy_perform returns.
  const QByteArray body = EncodeFormBody(Lines);
  const QByteArray caFile = options.caFile.toLocal8Bit();
  Transfer t;
  t.cancel = options.cancel;
  t.idleLimitMs = TimeoutMs;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  curl_slist* headers = nullptr;
  // curl adds "Accept: */*" and, for larger bodies, "Expect:" on its own; we send neither.
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  if (https) {
    headers = curl_slist_append(headers, "Connection: close");
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
  } else {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  }

  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed: a 3xx reply is an error on plain HTTP and its body is returned on
  // HTTPS.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // No signals are used for time-outs, which matters when PostForm runs off the main thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, Prereq);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeoutMs));
  // Hard bound on the whole attempt: the connection time plus the response time.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 2L * TimeoutMs);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty caFile leaves curl's default CA store in use.
  if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());

  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // The flags are read in this order because an idle time-out, an oversized reply and a cancel all
  // end as a callback abort or write error whose curl code alone cannot tell them apart.
  if (rc != CURLE_OK) {
    if (t.idleExpired) {
      reply.error = QStringLiteral("No response within %1 ms").arg(TimeoutMs);
    } else if (t.tooLarge) {
      reply.error = QStringLiteral("The reply is larger than %1 bytes").arg(kMaxReplyBytes);
    } else if (options.cancel && options.cancel->load()) {
      reply.error = QStringLiteral("Cancelled");
    } else {
      reply.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    }
    return reply;
  }
  // Only plain HTTP turns a status outside 200 to 299 into an error.
  if (!https && (status < 200 || status > 299)) {
    reply.error = QStringLiteral("HTTP/1.1 %1").arg(status);
    return reply;
  }
  reply.ok = true;
  reply.body = QString::fromUtf8(t.body);
  return reply;
}
