// Small helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

// Folder of the built executables (glyphora, glyphora-cli, vtracer/, Languages/).
QString BinDir();
QString SourceDir();

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

struct ProcessResult {
  int exitCode = -1;
  bool crashed = false;
  QByteArray out;
  QByteArray err;
};
// Runs a program with an argument list (no shell) and waits for it.
ProcessResult Run(const QString& program, const QStringList& args, int timeoutMs = 120000,
                  const QStringList& extraEnv = {});

// Processes this one started that have not been waited for yet (their ids).
QStringList ChildProcesses();

}  // namespace testutil
