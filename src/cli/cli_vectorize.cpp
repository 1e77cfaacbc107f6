// "glyphora-cli vectorize": the vectorize batch without a window.
#include "cli_batch_common.h"
#include "cli_commands.h"

#include "../app/appinfo.h"
#include "../lists/folder_scan.h"
#include "../lists/input_lists.h"
#include "../vector/vectorize_batch.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

int RunVectorizeCommand(const QStringList& args) {
  TTracerOptions options;
  QString destination = SameFolderText;
  QString tracerFolder = TracerFolder();
  bool recursive = true;
  int jobs = 0;
  int timeLimitSeconds = kDefaultTracerTimeLimitSeconds;
  QStringList paths;
  QString error;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const auto value = [&](QString* out) {
      if (i + 1 >= args.size()) {
        error = QStringLiteral("%1 needs a value").arg(a);
        return false;
      }
      *out = args[++i];
      return true;
    };
    QString v;
    bool ok = true;
    if (a == QLatin1String("--preset") || a == QLatin1String("--clustering") || a == QLatin1String("--hierarchical") ||
        a == QLatin1String("--mode")) {
      ok = value(&v) && ParseTracerSwitch(a, v, &options, &error);
    } else if (a == QLatin1String("--dest")) {
      ok = value(&destination);
    } else if (a == QLatin1String("--no-subfolders")) {
      recursive = false;
    } else if (a == QLatin1String("--jobs")) {
      ok = value(&v) && ParsePositive(a, v, &jobs, &error);
    } else if (a == QLatin1String("--time-limit")) {
      ok = value(&v) && ParsePositive(a, v, &timeLimitSeconds, &error);
      timeLimitSeconds = std::min(timeLimitSeconds, 2000000);
    } else if (a == QLatin1String("--tracer-folder")) {
      ok = value(&tracerFolder);
    } else if (a == QLatin1String("--")) {
      paths += args.mid(i + 1);
      break;
    } else if (a.startsWith(QLatin1String("--"))) {
      error = QStringLiteral("unknown option %1").arg(a);
      ok = false;
    } else {
      paths << a;
    }
    if (!ok) {
      std::fprintf(stderr, "glyphora-cli vectorize: %s\n", error.toLocal8Bit().constData());
      return 2;
    }
  }
  if (paths.isEmpty()) {
    std::fprintf(stderr, "glyphora-cli vectorize: no input PATH given\n");
    return 2;
  }
  if (!PrepareDestination(destination, &error)) {
    std::fprintf(stderr, "glyphora-cli vectorize: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  // Folders are walked like "Add Folder"; other paths need the Vectorize list's types.
  QStringList inputs;
  for (const QString& p : paths) {
    if (QFileInfo(p).isDir()) {
      inputs += ScanFolder(p, Destekleniyormu2, [recursive] { return recursive; });
    } else if (Destekleniyormu2(p)) {
      inputs << p;
    } else {
      std::fprintf(stderr, "glyphora-cli vectorize: %s: skipped, not a supported picture type\n",
                   QFile::encodeName(p).constData());
    }
  }
  if (inputs.isEmpty()) {
    std::fprintf(stderr, "glyphora-cli vectorize: no pictures to trace\n");
    return 1;
  }
  const int limitMs = timeLimitSeconds * 1000;
  return RunCliBatch(MakeVectorizePlan(inputs, options, destination, tracerFolder, limitMs),
                     MakeVectorizeLimits(jobs, limitMs));
}
