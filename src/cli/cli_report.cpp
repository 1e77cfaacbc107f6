// glyphora-cli report JOURNAL...: the journals of a batch (one per shard)
// added up: totals, then each failure with its reason. A folder given stands
// for the *.journal files in it.
#include "cli/cli_commands.h"

#include "batch/journal_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int RunReportCommand(const QStringList& args) {
  if (args.isEmpty() || args.first().startsWith(QLatin1String("-"))) {
    std::fputs("glyphora-cli report: give one or more journal FILEs\n", stderr);
    return 2;
  }
  // A folder stands for the journals in it (the shards of a cluster batch:
  // more of them than a command line takes).
  QStringList journals;
  for (const QString& arg : args) {
    if (!QFileInfo(arg).isDir()) {
      journals << arg;
      continue;
    }
    const QDir dir(arg);
    for (const QString& name : dir.entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name))
      journals << dir.filePath(name);
  }
  // Read as a stream: only the failed inputs are held until the end.
  TJournalStream stream;
  QString error;
  if (!stream.Read(journals, &error)) {
    std::fprintf(stderr, "glyphora-cli report: %s\n", qPrintable(error));
    return 1;
  }
  const TJournalTotals& s = stream.totals();
  std::printf("%lld input(s) done, %lld output(s) written, %lld failed, %lld unfinished\n",
              static_cast<long long>(s.inputsDone), static_cast<long long>(s.written),
              static_cast<long long>(s.failed), static_cast<long long>(s.unfinished));
  stream.ForEachFailure([](const TJournalFailure& f) {
    std::printf("failed: %s: %s\n", QFile::encodeName(f.input).constData(), f.reason.toLocal8Bit().constData());
  });
  return (s.failed == 0 && s.unfinished == 0) ? 0 : 1;
}
