/*
 * Runs one update check on a worker thread and hands its outcome to the window through
 * process-wide results. CheckNow reads the daily counter, the user's choice and the last address
 * from a TUpdateStore, posts a form to the vendor's check service over HTTPS and then HTTP, and
 * reads the reply's numbered lines with SplitReplyLines and ReadReplyField. An entry left in the
 * TCheckErrorLog keeps the reply from being used. The results are written before CheckFinished is
 * set with release order, so a reader that sees the flag with acquire order also sees them.
 */
#include "online/update_check.h"

#include "core/appinfo.h"
#include "online/machine_id.h"
#include "online/post_form.h"
#include "online/scramble.h"
#include "online/update_store.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

// Cleared by Execute at the start of a check and set last by CheckNow; the window polls it to
// learn that CheckResults is complete.
std::atomic<bool> CheckFinished{false};

UpdateCheckResults& CheckResults() {
  // Allocated once and never deleted, so a checker thread still writing at program exit never
  // touches a destroyed object.
  static auto* results = new UpdateCheckResults;
  return *results;
}

void TCheckErrorLog::Record(const QString& entry) {
  if (entry.trimmed().isEmpty()) return;
  failed_ = true;
  if (text_.isEmpty()) {
    text_ = entry;
  } else {
    text_ += QStringLiteral("\r\r") + entry;
  }
}

void TCheckErrorLog::Clear() {
  text_.clear();
  failed_ = false;
}

// For example a, CR LF, b, LF, LF, c gives the lines a, b, an empty line and c; an empty reply
// gives no lines at all.
QStringList SplitReplyLines(const QString& reply) {
  QStringList lines;
  QString current;
  bool open = false;  // a line has started and not been ended by a break
  for (qsizetype i = 0; i < reply.size(); ++i) {
    const QChar c = reply[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines.append(current);
      current.clear();
      open = false;
      if (c == QLatin1Char('\r') && i + 1 < reply.size() && reply[i + 1] == QLatin1Char('\n')) ++i;
    } else {
      current.append(c);
      open = true;
    }
  }
  if (open) lines.append(current);
  return lines;
}

std::optional<QString> ReadReplyField(const QStringList& lines, int LineNumber, const QString& name) {
  // Line numbers are 1-based; a missing line gives nullopt, which callers tell apart from the
  // empty value of a line that exists but has another form.
  if (LineNumber < 1 || LineNumber > lines.size()) return std::nullopt;
  const QString& line = lines[LineNumber - 1];
  if (name.isEmpty() || line.isEmpty()) return QString();
  const QString open = QLatin1Char('<') + name + QLatin1Char('>');
  const QString close = QStringLiteral("</") + name + QLatin1Char('>');
  if (line.size() < open.size() + close.size() || !line.startsWith(open) || !line.endsWith(close)) return QString();
  return line.mid(open.size(), line.size() - open.size() - close.size());
}

bool VersionReadsAsNumber(const QString& version) {
  QString digits = version;
  digits.remove(QLatin1Char('.'));
  static const QRegularExpression number(QStringLiteral("^[ \\t]*[+-]?[0-9]+$"));
  if (!number.match(digits).hasMatch()) return false;
  bool ok = false;
  digits.trimmed().toInt(&ok);  // and it fits a 32-bit integer
  return ok;
}

QString TodayShortDateText() { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); }

QString OperatingSystemText() {
  const QString arch = QSysInfo::currentCpuArchitecture();
  const bool is64 = arch.contains(QLatin1String("64")) || QSysInfo::WordSize == 64;
  return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QLatin1Char(' ') +
         QSysInfo::kernelVersion() + QStringLiteral(") ") +
         (is64 ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition"));
}

QString LocaleNameText() {
  const QLocale locale = QLocale::system();
  // The C and any-language locales carry no real language, so they are sent as xx like an empty
  // name.
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return QStringLiteral("xx");
  QString name = locale.name();  // "en_US"
  name.replace(QLatin1Char('_'), QLatin1Char('-'));
  return name.isEmpty() ? QStringLiteral("xx") : name;
}

UpdateCheckSetup DefaultUpdateCheckSetup() {
  UpdateCheckSetup s;
  s.storePath = DefaultUpdateStorePath();
  s.appTitle = AppTitle;
  s.appShortVersion = AppShortVersion;
  return s;
}

TUpdateChecker::TUpdateChecker(UpdateCheckSetup setup, QObject* parent) : QThread(parent), setup_(std::move(setup)) {}

void TUpdateChecker::Execute() {
  // Reset first so a window polling during a repeated check does not see the previous check's
  // finished flag.
  CheckFinished.store(false, std::memory_order_release);
  CheckNow();
}

namespace {

QString ClassNameOf(const std::exception& e) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; when demangling
  // fails the mangled name from typeid is used as it is.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                              std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

}  // namespace

void TUpdateChecker::CheckNow() {
  UpdateCheckResults& res = CheckResults();
  TCheckErrorLog& log = res.ErrorLog;
  // A fresh log for this check.
  log.Clear();
  // The machine's identifier, sent with the request.
  const MachineIdResult guid = MachineIdentifier(setup_.machineIdFile);
  if (guid.failed) log.Record(QStringLiteral("Error: GUID generate problem!"));
  // What earlier checks stored.
  TUpdateStore store(setup_.storePath);
  // When the store cannot be opened, the reads below give their defaults and the writes are
  // dropped, so no count carries over to the next start.
  if (!store.Open()) log.Record(QStringLiteral("Error: Registry open problem!"));
  // The day counter, the user's choice and the last download address.
  const QString lastDate = store.ReadString(QStringLiteral("LastUpdateCheck"), QString());
  const int lastCount = store.ReadInteger(QStringLiteral("LastUpdateCheckCount"), 0);
  const QString storedUrl = store.ReadString(QStringLiteral("CurrentURL"), QString());
  const int showUpdate = store.ReadInteger(QStringLiteral("ShowUpdate"), 1);
  res.ShowUpdate = showUpdate;
  if (!storedUrl.isEmpty()) res.DownloadURL = UnscrambleText(storedUrl);

  // At most five requests a day, none when the user turned notices off.
  const QString today = setup_.today.isEmpty() ? TodayShortDateText() : setup_.today;
  const bool sameDay = lastDate == today;
  // With the same short date text and a stored count of 5 or more, no request is made: a count of
  // 4 still allows the fifth request of the day. Any change in the date text, including a changed
  // locale format, starts the count again at 1.
  if (showUpdate != 0 && !(sameDay && lastCount >= 5)) {
    // Counted before the request, so a failed request counts too.
    const int count = sameDay ? lastCount + 1 : 1;
    store.WriteString(QStringLiteral("LastUpdateCheck"), today);
    store.WriteInteger(QStringLiteral("LastUpdateCheckCount"), count);
    try {
      // The form fields of the request.
      QStringList fields;
      fields << QStringLiteral("cmd=check") << QStringLiteral("appname=") + setup_.appTitle
             << QStringLiteral("version=") + setup_.appShortVersion << QStringLiteral("os=") + OperatingSystemText()
             << QStringLiteral("local=") + LocaleNameText() << QStringLiteral("guid=") + guid.id;
      // HTTPS first; plain HTTP only when HTTPS fails.
      PostFormOptions options;
      options.caFile = setup_.endpoint.caFile;
      options.cancel = &cancel_;
      QString reply;
      PostFormReply first =
          PostForm(setup_.endpoint.HttpsAddress(QLatin1String(kCheckServicePath)), fields, setup_.timeoutMs, options);
      if (first.ok) {
        reply = first.body;
      } else {
        log.Record(QStringLiteral("HTTPS Response:\r") + first.error);
        PostFormReply second =
            PostForm(setup_.endpoint.HttpAddress(QLatin1String(kCheckServicePath)), fields, setup_.timeoutMs, options);
        if (second.ok) {
          // The whole log is cleared, so the HTTPS failure recorded above does not mark the HTTP
          // reply as unusable.
          log.Clear();
          reply = second.body;
        } else {
          log.Record(QStringLiteral("HTTP Response:\r") + second.error);
        }
      }
      // An error reply from the service.
      if (reply.startsWith(QLatin1String("ERROR"))) log.Record(QStringLiteral("INVALIDSERVERRESPONSE"));
      const QStringList lines = SplitReplyLines(reply);
      // A reply whose result is not 0 or 1 is not a reply.
      if (!log.failed()) {
        const std::optional<QString> result = ReadReplyField(lines, 4, QStringLiteral("result"));
        if (!result || (*result != QLatin1String("0") && *result != QLatin1String("1"))) {
          log.Record(QStringLiteral("INVALIDSERVERRESPONSE"));
        }
      }
      // The newest version, its address and an important notice.
      if (!log.failed()) {
        if (const auto version = ReadReplyField(lines, 1, QStringLiteral("version"))) {
          res.LatestVersion = *version;
          store.WriteString(QStringLiteral("CurrentVersion"), *version);
        }
        if (const auto url = ReadReplyField(lines, 2, QStringLiteral("url"))) {
          res.DownloadURL = *url;
          store.WriteString(QStringLiteral("CurrentURL"), ScrambleText(*url));
        }
        if (const auto notice = ReadReplyField(lines, 6, QStringLiteral("important"))) {
          // showNotice runs on this worker thread and returns only once the notice is dismissed or
          // cancel is set, so CheckFinished waits for it.
          if (!notice->trimmed().isEmpty() && setup_.showNotice) setup_.showNotice(*notice, cancel_);
        }
        // Flagged only when the version differs as text from the running one, reads as a number,
        // ShowUpdate is exactly 1 and this is at most the third request today; the fourth and
        // fifth requests of a day refresh the version and address but flag nothing.
        if (res.LatestVersion != setup_.appShortVersion && VersionReadsAsNumber(res.LatestVersion) && showUpdate == 1 &&
            count <= 3) {
          res.UpdateAvailable = true;
        }
      }
    } catch (const std::exception& e) {
      log.Record(ClassNameOf(e) + QStringLiteral(" Error:\r") + QString::fromLocal8Bit(e.what()));
    }
  }
  // The window polls this flag.
  CheckFinished.store(true, std::memory_order_release);
}

// The checker has no parent and deletes itself through deleteLater once the thread finishes, so
// the returned pointer is usable only until the event loop has handled that finished signal.
TUpdateChecker* StartUpdateCheck(UpdateCheckSetup setup) {
  auto* checker = new TUpdateChecker(std::move(setup));
  QObject::connect(checker, &QThread::finished, checker, &QObject::deleteLater);
  checker->start();
  return checker;
}
