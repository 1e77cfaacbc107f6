// glyphora-cli report JOURNAL...: the journals of a batch (one per shard)
// added up: totals, then each failure with its reason.
#include "cli/cli_commands.h"

#include "batch/journal.h"

#include <QFile>
#include <cstdio>

int RunReportCommand(const QStringList& words) {
  // "--" ends the options: the names after it may begin with "-".
  const bool optionsEnded = !words.isEmpty() && words.first() == QLatin1String("--");
  const QStringList args = optionsEnded ? words.mid(1) : words;
  if (args.isEmpty() || (!optionsEnded && args.first().startsWith(QLatin1String("-")))) {
    std::fputs("glyphora-cli report: give one or more journal FILEs\n", stderr);
    return 2;
  }
  TJournalSummary s;
  QString error;
  if (!TBatchJournal::Summarize(args, &s, &error)) {
    std::fprintf(stderr, "glyphora-cli report: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%d input(s) done, %d output(s) written, %d failed, %d unfinished\n", s.inputsDone, s.written, s.failed,
              s.unfinished);
  for (const TJournalFailure& f : s.failures)
    std::printf("failed: %s: %s\n", QFile::encodeName(f.input).constData(), f.reason.toLocal8Bit().constData());
  return (s.failed == 0 && s.unfinished == 0) ? 0 : 1;
}
