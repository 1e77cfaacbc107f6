// glyphora-cli vectorize: pictures and folders traced into SVG files.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/cli_inputs.h"

#include "lists/input_lists.h"
#include "vector/vectorize_batch.h"

int RunVectorizeCommand(const QStringList& args) {
  TCliCommandLine cli(QStringLiteral("vectorize"));
  QCommandLineParser& p = cli.parser();
  p.addOptions({
      {QStringLiteral("preset"),
       QStringLiteral("bw, photo, poster, or auto (the tracer looks at each picture and chooses: pixel art "
                      "pixel-exact, black-and-white pictures and scans in black and white, photos as photo, logos "
                      "in few colours)."),
       QStringLiteral("NAME")},
      {QStringLiteral("clustering"), QStringLiteral("bw, color-cluster or watershed."), QStringLiteral("NAME")},
      {QStringLiteral("hierarchical"), QStringLiteral("cutout or stacked."), QStringLiteral("NAME")},
      {QStringLiteral("mode"), QStringLiteral("pixel, polygon or spline."), QStringLiteral("NAME")},
  });
  QStringList tracerSwitches = {QStringLiteral("preset"), QStringLiteral("clustering"), QStringLiteral("hierarchical"),
                                QStringLiteral("mode")};
  // The fine settings: each refines the preset's value.
  for (const TracerSetting& s : TracerSettings()) {
    const QString name = QLatin1String(s.name);
    p.addOption({name, TracerSettingTooltip(s), s.decimals == 0 ? QStringLiteral("N") : QStringLiteral("X")});
    tracerSwitches << name;
  }
  p.addOptions({
      {QStringLiteral("time-limit"), QStringLiteral("Seconds one picture may take (default 600)."),
       QStringLiteral("SECONDS")},
      {QStringLiteral("tracer-folder"), QStringLiteral("Folder of another build of the tracer."),
       QStringLiteral("DIR")},
      {QStringLiteral("downscale-to-budget"),
       QStringLiteral("A picture too large for the memory budget (--max-memory) is traced scaled down to fit, "
                      "instead of refused; the drawing keeps the picture's size.")},
  });
  cli.AddBatchOptions();
  TCliScaleOptions::Add(cli);
  if (!cli.Parse(args)) return kExitUsage;
  TCliScaleOptions scale;
  if (!scale.Read(cli)) return kExitUsage;

  TraceOptions options;
  for (const QString& name : tracerSwitches) {
    QString error;
    if (p.isSet(name) && !ParseTracerSwitch(QStringLiteral("--") + name, p.value(name), &options, &error))
      return cli.UsageError(error);
  }
  options.DownscaleToBudget = p.isSet(QStringLiteral("downscale-to-budget"));
  int timeLimitSeconds = kDefaultTracerTimeLimitSeconds;
  if (p.isSet(QStringLiteral("time-limit")) && !cli.PositiveValue(QStringLiteral("time-limit"), &timeLimitSeconds))
    return kExitUsage;
  const QString tracerFolder =
      p.isSet(QStringLiteral("tracer-folder")) ? p.value(QStringLiteral("tracer-folder")) : TracerFolder();
  const QStringList paths = p.positionalArguments();
  if (paths.isEmpty() && !scale.hasList()) return cli.UsageError(QStringLiteral("no input PATH given"));
  if (!cli.PrepareDestination()) return kExitFailed;

  const int limitMs = TracerTimeLimitMs(timeLimitSeconds);
  BatchPlan plan = MakeVectorizePlan({}, options, cli.destination(), tracerFolder, limitMs);
  // Folders are walked like "Add Folder"; other paths need the Vectorize list's types.
  if (!scale.Gather(paths, cli.recurse(), IsSupportedVectorizeInput, true, cli, &plan)) return kExitFailed;
  if (plan.files.isEmpty() && !scale.leftOutAny()) {
    cli.PrintError(QStringLiteral("no pictures to trace"));
    return kExitFailed;
  }
  return scale.Run(plan, cli.WithBudget(MakeVectorizeLimits(cli.jobs(), limitMs)), cli);
}
