// glyphora-cli size FILE.svg: the drawing's intrinsic size as "WIDTH HEIGHT".
// The SVG parser runs in a child process under a worker's limits, so a drawing
// that crashes it, hangs it or eats memory costs only that child.
#include "cli/cli_commands.h"

#include "batch/batch_runner.h"
#include "cli/cli_common.h"
#include "platform/platform.h"
#include "raster/raster_job.h"
#include "raster/raster_sizes.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <cstring>

int RunSizeCommand(const QStringList& words) {
  // "--" ends the options: the name after it may begin with "-".
  const bool optionsEnded = !words.isEmpty() && words.first() == QLatin1String("--");
  const QStringList args = optionsEnded ? words.mid(1) : words;
  if (args.size() != 1 || (!optionsEnded && args[0].startsWith(QLatin1String("--")))) {
    std::fprintf(stderr, "glyphora-cli size: give exactly one FILE.svg\n");
    return 2;
  }
  const QByteArray name = OutputLineText(args[0]);
  if (const QString problem = platform::RegularFileProblem(args[0]); !problem.isEmpty()) {
    std::fprintf(stderr, "glyphora-cli: %s: %s\n", name.constData(), problem.toLocal8Bit().constData());
    return 1;
  }
  QProcess child;
  child.setProgram(platform::ExecutablePath());
  // The name goes as the hex of its bytes: an argument list of QStrings
  // would replace the bytes of a name that is not UTF-8.
  child.setArguments({QStringLiteral("size-probe"), QString::fromLatin1(platform::EncodeFileName(args[0]).toHex())});
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  child.start(QIODevice::ReadOnly);
  const bool ended = child.waitForFinished(kDefaultRenderTimeLimitSeconds * 1000);
  if (!ended) child.kill(), child.waitForFinished(-1);
  const QByteArray out = child.readAllStandardOutput();
  QString why;
  if (!ended)
    why = QStringLiteral("the SVG parser was stopped after %1 seconds").arg(kDefaultRenderTimeLimitSeconds);
  else if (child.exitStatus() == QProcess::CrashExit)
    why = QStringLiteral("the SVG parser crashed (%1)").arg(QString::fromLocal8Bit(::strsignal(child.exitCode())));
  else if (child.exitCode() != 0 || out.isEmpty())
    why = QStringLiteral("the SVG parser failed (exit code %1)").arg(child.exitCode());
  if (!why.isEmpty()) {
    std::fprintf(stderr, "glyphora-cli: %s: %s\n", name.constData(), why.toLocal8Bit().constData());
    return 1;
  }
  std::fputs(out.constData(), stdout);
  return 0;
}

int RunSizeProbeCommand(const QStringList& args) {
  if (args.size() != 1) return 2;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#if !defined(__SANITIZE_ADDRESS__) && !defined(GLYPHORA_SANITIZED)
  rlimit lim{};
  lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(kDefaultWorkerMemoryLimitMb) << 20;
  ::setrlimit(RLIMIT_AS, &lim);
#endif
  const QSize d =  // 0 0 when it does not parse
      DrawingSize(platform::DecodeFileName(QByteArray::fromHex(args[0].toLatin1())));
  std::printf("%d %d\n", d.width(), d.height());
  return 0;
}
