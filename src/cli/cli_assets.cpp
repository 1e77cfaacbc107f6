// glyphora-cli assets: the files of a built-in asset set (Android, iOS,
// freedesktop icon theme, favicons) from each drawing.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/cli_inputs.h"

#include "lists/folder_scan.h"
#include "raster/asset_job.h"
#include "raster/asset_sets.h"
#include "raster/raster_job.h"
#include "raster/svg_path.h"

#include <algorithm>

namespace {

// The ids of all built-in sets, comma-separated, for the usage errors below.
QString SetChoices() {
  QStringList ids;
  for (const AssetSet& s : AssetSets()) ids << QLatin1String(s.id);
  return ids.join(QStringLiteral(", "));
}

}  // namespace

int RunAssetsCommand(const QStringList& args) {
  TCliCommandLine cli(QStringLiteral("assets"));
  QCommandLineParser& p = cli.parser();
  // The set comes first; --help says which there are and what each writes.
  QString sets = QStringLiteral("Sets:\n");
  // One line per set, the id padded to 17 characters so the descriptions line up in a column.
  for (const AssetSet& s : AssetSets())
    sets += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(s.id).leftJustified(17), QLatin1String(s.description));
  cli.SetHelpArguments(QStringLiteral("[--] SET PATH..."), sets);
  p.addOption({QStringLiteral("time-limit"), QStringLiteral("Seconds one drawing's set may take (default 300)."),
               QStringLiteral("SECONDS")});
  cli.AddBatchOptions();
  TCliScaleOptions::Add(cli);
  if (!cli.Parse(args)) return kExitUsage;
  TCliScaleOptions scale;
  if (!scale.Read(cli)) return kExitUsage;
  QStringList paths = p.positionalArguments();
  // The first positional argument is the set; the rest are drawings or folders.
  if (paths.isEmpty()) return cli.UsageError(QStringLiteral("no SET given; the sets are %1").arg(SetChoices()));
  const QString id = paths.takeFirst();
  if (!FindAssetSet(id)) return cli.UsageError(QStringLiteral("\"%1\" is no asset set; the sets are %2").arg(id, SetChoices()));
  int timeLimitSeconds = kDefaultRenderTimeLimitSeconds;
  // Defaults to kDefaultRenderTimeLimitSeconds; a given value must be a positive whole number.
  if (p.isSet(QStringLiteral("time-limit")) && !cli.PositiveValue(QStringLiteral("time-limit"), &timeLimitSeconds))
    return kExitUsage;
  // With a list given through the scale options, no PATH is needed.
  if (paths.isEmpty() && !scale.hasList()) return cli.UsageError(QStringLiteral("no PATH given"));
  if (!cli.PrepareDestination()) return kExitFailed;

  BatchPlan plan = MakeAssetPlan({}, id, cli.destination());
  if (!scale.Gather(paths, cli.recurse(), IsSvgPath, false, cli, &plan)) return kExitFailed;
  CountAssetPlanDrawings(plan);
  // Only when nothing was gathered and the scale options left nothing out is there no work at all.
  if (plan.files.isEmpty() && !scale.leftOutAny()) {
    cli.PrintError(QStringLiteral("no SVG files found"));
    return kExitFailed;
  }
  // As rasterize: the workers are copies of this process, which knows the job.
  RegisterAssetJobKind();
  // The limit is capped at 2,000,000 seconds so its milliseconds, 2,000,000,000, still fit in an
  // int (at most 2,147,483,647).
  BatchLimits limits = cli.WithBudget(MakeRasterizeLimits(cli.jobs(), std::min(timeLimitSeconds, 2000000) * 1000));
  limits.inThisProgram = true;
  limits.oneInputHere = false;
  return scale.Run(plan, limits, cli);
}
