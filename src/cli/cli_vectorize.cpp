// glyphora-cli vectorize: pictures and folders traced into SVG files.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/cli_inputs.h"
#include "cli/cli_profiles.h"

#include "lists/input_lists.h"
#include "batch/output_naming.h"
#include "vector/vectorize_batch.h"
#include "vector/vectorize_profile.h"

// Returns kExitUsage for bad options or values, kExitFailed when the destination cannot be
// prepared or nothing can be traced, and otherwise what scale.Run returns. Values are layered:
// defaults, then a chosen profile, then each switch given on the command line.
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
  // The loop below applies these in list order, so --preset is parsed before clustering,
  // hierarchical, mode and the fine settings that follow it.
  QStringList tracerSwitches = {QStringLiteral("preset"), QStringLiteral("clustering"), QStringLiteral("hierarchical"),
                                QStringLiteral("mode")};
  // The fine settings: each refines the preset's value.
  for (const TracerSetting& s : TracerSettings()) {
    const QString name = QLatin1String(s.name);
    // Settings with no decimals show the value name N, the others X.
    p.addOption({name, TracerSettingTooltip(s), s.decimals == 0 ? QStringLiteral("N") : QStringLiteral("X")});
    tracerSwitches << name;
  }
  p.addOptions({
      {QStringLiteral("time-limit"), QStringLiteral("Seconds one picture may take (default 600)."),
       QStringLiteral("SECONDS")},
      {QStringLiteral("tracer-folder"), QStringLiteral("Folder of another build of the tracer."),
       QStringLiteral("DIR")},
      {QStringLiteral("name"),
       QStringLiteral("Output name pattern with {name}, {ext}, {index} and {format}; a \"/\" makes subfolders; "
                      "default: {name}."),
       QStringLiteral("PATTERN")},
      {QStringLiteral("existing"),
       QStringLiteral("When an output's file exists: number (add \" (2)\"; default), skip or replace."),
       QStringLiteral("WHAT")},
      {QStringLiteral("downscale-to-budget"),
       QStringLiteral("A picture too large for the memory budget (--max-memory) is traced scaled down to fit, "
                      "instead of refused; the drawing keeps the picture's size.")},
  });
  cli.AddBatchOptions();
  TCliScaleOptions::Add(cli);
  AddProfileOptions(cli);
  if (!cli.Parse(args)) return kExitUsage;
  TCliScaleOptions scale;
  if (!scale.Read(cli)) return kExitUsage;

  // A profile gives the starting values; the options given change them.
  bool profileFailed = false;
  // A named profile that cannot be loaded sets profileFailed and ends as a usage error; no profile
  // chosen gives nullopt with profileFailed false.
  const std::optional<Profile> profile =
      CliChosenProfile(cli, QString::fromLatin1(kProfilePageVectorize), &profileFailed);
  if (profileFailed) return kExitUsage;
  VectorizeSettings settings;
  // Settings are built by key lookup; Profile::Value returns an empty string for a key the profile
  // lacks.
  if (profile) settings = VectorizeSettingsFrom([&](const QString& key) { return profile->Value(key); });
  TraceOptions options;
  // Without a profile the tracer starts from a default-constructed TraceOptions.
  if (profile) options = settings.tracer;
  // Naming comes from settings either way; with no profile that is a default-constructed
  // VectorizeSettings.
  VectorizeNaming naming = settings.naming;
  if (p.isSet(QStringLiteral("name"))) naming.namePattern = p.value(QStringLiteral("name"));
  if (p.isSet(QStringLiteral("existing"))) {
    const std::optional<ExistingFiles> existing = ExistingFilesFromName(p.value(QStringLiteral("existing")));
    if (!existing) return cli.UsageError(QStringLiteral("--existing is number, skip or replace"));
    naming.existing = *existing;
  }
  for (const QString& name : tracerSwitches) {
    QString error;
    if (p.isSet(name) && !ParseTracerSwitch(QStringLiteral("--") + name, p.value(name), &options, &error))
      return cli.UsageError(error);
  }
  // Assigned after the switch loop: the profile's value or the flag turns downscaling on, and no
  // switch can turn a profile's choice off.
  options.DownscaleToBudget = (profile && settings.tracer.DownscaleToBudget) || p.isSet(QStringLiteral("downscale-to-budget"));
  int timeLimitSeconds = kDefaultTracerTimeLimitSeconds;
  if (p.isSet(QStringLiteral("time-limit")) && !cli.PositiveValue(QStringLiteral("time-limit"), &timeLimitSeconds))
    return kExitUsage;
  const QString tracerFolder =
      p.isSet(QStringLiteral("tracer-folder")) ? p.value(QStringLiteral("tracer-folder")) : TracerFolder();
  const QStringList paths = p.positionalArguments();
  // An input list read by the scale options can stand in for positional paths.
  if (paths.isEmpty() && !scale.hasList()) return cli.UsageError(QStringLiteral("no input PATH given"));
  // The destination is prepared before any input is gathered; a failure here counts as a run
  // failure, not a usage error.
  if (!cli.PrepareDestination()) return kExitFailed;

  // The same millisecond limit goes into the plan and into the job limits below.
  const int limitMs = TracerTimeLimitMs(timeLimitSeconds);
  // The plan starts with no files ({}); Gather adds the pictures it finds.
  BatchPlan plan = MakeVectorizePlan({}, options, cli.destination(), tracerFolder, limitMs, naming);
  // Folders are walked like "Add Folder"; other paths need the Vectorize list's types.
  if (!scale.Gather(paths, cli.recurse(), IsSupportedVectorizeInput, true, cli, &plan)) return kExitFailed;
  // An empty plan is an error only when no input was left out; if some were, it still goes on to
  // Run.
  if (plan.files.isEmpty() && !scale.leftOutAny()) {
    cli.PrintError(QStringLiteral("no pictures to trace"));
    return kExitFailed;
  }
  // Name pattern problems are checked against the gathered plan and reported as usage errors.
  if (const QString problem = PlanNameProblem(plan); !problem.isEmpty()) return cli.UsageError(problem);
  // The job count and time limit form the limits, which WithBudget combines with the memory budget
  // before the run.
  return scale.Run(plan, cli.WithBudget(MakeVectorizeLimits(cli.jobs(), limitMs)), cli);
}
