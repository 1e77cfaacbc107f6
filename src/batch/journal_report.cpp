#include "batch/journal_report.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// An input between its first record of an attempt and its "done".
struct Attempt {
  bool open = false;  // its names were announced: a commit was under way
  int ok = 0;
  QStringList failures;
};

// An input with failures: kept ones (beside committed outputs) and those of
// its last attempt when that committed nothing.
struct Failed {
  QString input;
  QStringList kept;
  QStringList last;
  int finished = 0;  // attempts that committed outputs, counted in the totals
  int written = 0;
};

}  // namespace

struct TJournalStream::State {
  std::unordered_map<JournalPathKey, Attempt, JournalPathKeyHash> attempts;
  std::unordered_map<JournalPathKey, Failed, JournalPathKeyHash> failed;
};

TJournalStream::TJournalStream() : state_(std::make_unique<State>()) {}
TJournalStream::~TJournalStream() = default;

bool TJournalStream::Read(const QStringList& paths, QString* error) {
  JournalTotals* totals = &totals_;
  auto& attempts = state_->attempts;
  auto& failed = state_->failed;
  const QString eventKey = QStringLiteral("e");
  const QString inputKey = QStringLiteral("in");
  for (const QString& path : paths) {
    // Checked as a run checks its journal (a regular file, records, lines of
    // bounded length); a line torn by a kill is left out.
    const bool read = ReadJournalRecords(path, [&](const QByteArray& line) {
      const QJsonObject r = QJsonDocument::fromJson(line).object();
      const QString event = r.value(eventKey).toString();
      const QString input = r.value(inputKey).toString();
      if (event.isEmpty() || input.isEmpty()) return;
      const JournalPathKey key = JournalKey(input);
      if (event == QLatin1String("names")) {
        Attempt& a = attempts[key];
        a = Attempt{};
        a.open = true;
      } else if (event == QLatin1String("ok")) {
        ++attempts[key].ok;
      } else if (event == QLatin1String("fail")) {
        attempts[key].failures << r.value(QStringLiteral("reason")).toString();
      } else if (event == QLatin1String("done")) {
        const auto it = attempts.find(key);
        const Attempt a = it == attempts.end() ? Attempt{} : std::move(it->second);
        if (it != attempts.end()) attempts.erase(it);
        const auto known = failed.find(key);
        if (a.ok > 0) {
          ++totals->inputsDone;
          totals->written += a.ok;
          if (known != failed.end()) {
            known->second.last.clear();
            known->second.kept += a.failures;
            ++known->second.finished;
            known->second.written += a.ok;
          } else if (!a.failures.isEmpty()) {
            failed[key] = Failed{input, a.failures, {}, 1, a.ok};
          }
        } else if (!a.failures.isEmpty()) {
          Failed& s = known != failed.end() ? known->second : failed[key];
          s.input = input;
          s.last = a.failures;
        }
        if (const auto again = failed.find(key);
            again != failed.end() && again->second.kept.isEmpty() && again->second.last.isEmpty())
          failed.erase(again);
      } else if (event == QLatin1String("reset")) {
        attempts.erase(key);
      } else if (event == QLatin1String("retry")) {
        // Its outputs were removed to run it again whole.
        const auto it = failed.find(key);
        if (it == failed.end()) return;
        Failed& s = it->second;
        totals->inputsDone -= s.finished;
        totals->written -= s.written;
        s.finished = s.written = 0;
        s.last = s.kept + s.last;
        s.kept.clear();
      }
    }, error);
    if (!read) return false;
  }
  totals->unfinished = 0;
  for (const auto& [key, a] : attempts)
    if (a.open) ++totals->unfinished;
  totals->failed = 0;
  for (const auto& [key, s] : failed) totals->failed += s.kept.size() + s.last.size();
  return true;
}

void TJournalStream::ForEachFailure(const std::function<void(const JournalFailure&)>& failure) const {
  std::vector<const Failed*> order;
  order.reserve(state_->failed.size());
  for (const auto& [key, s] : state_->failed) order.push_back(&s);
  std::sort(order.begin(), order.end(), [](const Failed* x, const Failed* y) { return x->input < y->input; });
  for (const Failed* s : order)
    for (const QStringList* reasons : {&s->kept, &s->last})
      for (const QString& reason : *reasons) failure({s->input, reason});
}
