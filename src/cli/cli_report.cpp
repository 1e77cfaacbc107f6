// glyphora-cli report JOURNAL...: the journals of a batch (one per shard)
// added up: totals, then each failure with its reason. A folder given stands
// for the *.journal files in it.
#include "cli/cli_commands.h"

#include "batch/journal_report.h"
#include "cli/cli_common.h"
#include "platform/platform.h"

#include <dirent.h>
#include <algorithm>
#include <cstdio>

namespace {

// The *.journal files in Folder, by name; names keep their bytes.
QStringList JournalsIn(const QString& folder) {
  QStringList found;
  DIR* dir = ::opendir(platform::EncodeFileName(folder).constData());
  if (!dir) return found;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (!name.endsWith(".journal") || name.startsWith('.')) continue;
    const QString path = folder + QLatin1Char('/') + platform::DecodeFileName(name);
    if (platform::IsRegularFile(path)) found << path;
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

int RunReportCommand(const QStringList& words) {
  // "--" ends the options: the names after it may begin with "-".
  const bool optionsEnded = !words.isEmpty() && words.first() == QLatin1String("--");
  const QStringList args = optionsEnded ? words.mid(1) : words;
  if (args.isEmpty() || (!optionsEnded && args.first().startsWith(QLatin1String("-")))) {
    std::fputs("glyphora-cli report: give one or more journal FILEs\n", stderr);
    return 2;
  }
  // A folder stands for the journals in it (the shards of a cluster batch:
  // more of them than a command line takes).
  QStringList journals;
  for (const QString& arg : args) {
    if (platform::IsFolder(arg)) {
      journals << JournalsIn(arg);
    } else {
      journals << arg;
    }
  }
  // Read as a stream: only the failed inputs are held until the end.
  TJournalStream stream;
  QString error;
  if (!stream.Read(journals, &error)) {
    std::fprintf(stderr, "glyphora-cli report: %s\n", OutputLineText(error).constData());
    return 1;
  }
  const JournalTotals& s = stream.totals();
  std::printf("%lld input(s) done, %lld output(s) written, %lld failed, %lld unfinished\n",
              static_cast<long long>(s.inputsDone), static_cast<long long>(s.written),
              static_cast<long long>(s.failed), static_cast<long long>(s.unfinished));
  // Escaped as the batch prints names: one line each, no control characters.
  stream.ForEachFailure([](const JournalFailure& f) {
    std::printf("failed: %s: %s\n", OutputLineText(f.input).constData(), OutputLineText(f.reason).constData());
  });
  return (s.failed == 0 && s.unfinished == 0) ? 0 : 1;
}
