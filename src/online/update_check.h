// The once-per-start update check: CheckNow on the TUpdateChecker thread, its
// error log, the reply reader and the results handed to the window.
#pragma once

#include "online/service_endpoint.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

// Errors of one check. Never shown; a set flag means the reply is not used.
class TCheckErrorLog {
 public:
  void Record(const QString& entry);  // entries joined by CR CR; blank entries ignored
  void Clear();
  bool failed() const { return failed_; }
  const QString& text() const { return text_; }

 private:
  QString text_;
  bool failed_ = false;
};

// Results of the check, written by the checking thread before it sets
// CheckFinished (release) and read by the window after seeing it (acquire).
struct UpdateCheckResults {
  QString LatestVersion;
  QString DownloadURL;
  bool UpdateAvailable = false;
  int ShowUpdate = 1;  // the value the check read
  TCheckErrorLog ErrorLog;
};
// Process-wide; never destroyed, so a check still running at exit touches live memory.
UpdateCheckResults& CheckResults();
extern std::atomic<bool> CheckFinished;

// The service reply's lines (CR, LF or CR LF; a final line break adds no line).
QStringList SplitReplyLines(const QString& reply);
// Value of "<name>value</name>" on line LineNumber (1-based), tags exact; an
// empty value for a line of another form; nullopt when the line does not exist.
std::optional<QString> ReadReplyField(const QStringList& lines, int LineNumber, const QString& name);
// "1.10" -> true: with every "." removed, a whole number (leading blanks and a sign allowed).
bool VersionReadsAsNumber(const QString& version);
// The user's short date text for today: the key of the daily counter.
QString TodayShortDateText();
// The "os=" value: the system's one-line description with its edition text.
QString OperatingSystemText();
// The "local=" value: the default locale as "en-US", "xx" when unknown.
QString LocaleNameText();

// Everything one check needs, taken when the checker is created (on the
// window's thread), so the worker reads no shared state but its own copy.
struct UpdateCheckSetup {
  ServiceEndpoint endpoint = VendorServiceEndpoint();
  QString storePath;  // TUpdateStore file
  QString appTitle;
  QString appShortVersion;
  QString machineIdFile = QStringLiteral("/etc/machine-id");
  QString today;  // empty: TodayShortDateText() at check time
  int timeoutMs = 10000;
  // Shows the service's notice and returns when it has been dismissed (or
  // when cancel is set).
  std::function<void(const QString& notice, const std::atomic<bool>& cancel)> showNotice;
};

// The setup the program uses: the vendor's service, this user's store, the
// running program's names.
UpdateCheckSetup DefaultUpdateCheckSetup();

class TUpdateChecker : public QThread {
  Q_OBJECT
 public:
  explicit TUpdateChecker(UpdateCheckSetup setup, QObject* parent = nullptr);

  // Resets CheckFinished and runs CheckNow.
  void Execute();
  // One complete check; sets CheckFinished last.
  void CheckNow();
  // Ends a running request quickly (program exit).
  void Cancel() { cancel_.store(true); }
  const std::atomic<bool>& cancelFlag() const { return cancel_; }

 protected:
  void run() override { Execute(); }

 private:
  UpdateCheckSetup setup_;
  std::atomic<bool> cancel_{false};
};

// Starts a self-freeing checker thread; returns it (for Cancel at exit).
TUpdateChecker* StartUpdateCheck(UpdateCheckSetup setup);
