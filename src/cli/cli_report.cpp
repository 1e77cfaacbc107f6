// glyphora-cli report JOURNAL...: the journals of a batch (one per shard)
// added up: totals, then each failure with its reason.
#include "cli/cli_commands.h"

#include "batch/journal.h"
#include "cli/cli_common.h"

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
    std::fprintf(stderr, "glyphora-cli report: %s\n", OutputLineText(error).constData());
    return 1;
  }
  std::printf("%d input(s) done, %d output(s) written, %d failed, %d unfinished\n", s.inputsDone, s.written, s.failed,
              s.unfinished);
  // Escaped as the batch prints names: one line each, no control characters.
  for (const TJournalFailure& f : s.failures)
    std::printf("failed: %s: %s\n", OutputLineText(f.input).constData(), OutputLineText(f.reason).constData());
  return (s.failed == 0 && s.unfinished == 0) ? 0 : 1;
}
