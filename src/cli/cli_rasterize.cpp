// glyphora-cli rasterize: SVG files and folders into pictures, HTML or PDF.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/cli_inputs.h"
#include "cli/cli_profiles.h"

#include "core/appinfo.h"
#include "core/settings_store.h"
#include "platform/platform.h"
#include "raster/asset_sets.h"
#include "raster/colour.h"
#include "raster/encoders.h"
#include "raster/fit_size.h"
#include "raster/output_formats.h"
#include "raster/overlay.h"
#include "raster/picture_decoder.h"
#include "raster/pixel_density.h"
#include "raster/raster_job.h"
#include "raster/raster_option_table.h"
#include "raster/svg_path.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Accepts whatever QString::toInt parses, so a sign is allowed: "-5" passes here.
bool IsInteger(const QString& s) {
  bool ok = false;
  s.toInt(&ok);
  return ok;
}

QString FormatChoices() {
  QStringList names;
  for (const OutputFormatInfo& f : OutputFormats()) names << f.cliName;
  // With the names a, b and c this gives "a, b or c".
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + names.last();
}

}  // namespace

int RunRasterizeCommand(const QStringList& args) {
  TCliCommandLine cli(QStringLiteral("rasterize"));
  QCommandLineParser& p = cli.parser();
  p.addOptions({
      {QStringLiteral("width"), QStringLiteral("Output width."), QStringLiteral("N")},
      {QStringLiteral("height"), QStringLiteral("Output height."), QStringLiteral("N")},
      {QStringLiteral("unit"), QStringLiteral("pixels or percent (of the drawing's own size)."),
       QStringLiteral("UNIT")},
      {QStringLiteral("size"), QStringLiteral("An output size; repeat for several."), QStringLiteral("WxH")},
      {QStringLiteral("format"), QStringLiteral("Output format."), QStringLiteral("FORMAT")},
      {QStringLiteral("grayscale"), QStringLiteral("Render the drawing in shades of gray.")},
      {QStringLiteral("overlay"), QStringLiteral("A picture drawn centred on top."), QStringLiteral("FILE")},
  });
  // The options of the table, after the overlay as they always were.
  for (const RasterOptionRow& row : RasterOptionTable())
    if (!row.cliByHand)
      p.addOption(row.valueName ? QCommandLineOption(QLatin1String(row.cliWord), RasterOptionHelp(row),
                                                   QLatin1String(row.valueName))
                              : QCommandLineOption(QLatin1String(row.cliWord), RasterOptionHelp(row)));
  p.addOptions({
      {QStringLiteral("fit"),
       QStringLiteral("box (default: the drawing fitted into width x height), width (the height follows the drawing) "
                      "or height (the width follows)."),
       QStringLiteral("MODE")},
      {QStringLiteral("scale"), QStringLiteral("The drawing's own size times X, for example 2 or 0.5."),
       QStringLiteral("X")},
      {QStringLiteral("dpi"),
       QStringLiteral("Resolution recorded in PNG, JPG, TIFF and PDF (default: 96). Without another size option the "
                      "output is the drawing's physical size at N dots per inch."),
       QStringLiteral("N")},
      {QStringLiteral("trim"), QStringLiteral("Crop the transparent margins of the rendered picture.")},
      {QStringLiteral("time-limit"), QStringLiteral("Seconds one output may take (default 300)."),
       QStringLiteral("SECONDS")},
  });
  AddProfileOptions(cli);
  cli.AddBatchOptions();
  TCliScaleOptions::Add(cli);
  // Parse and scale.Read report their own errors, so only the exit code is returned.
  if (!cli.Parse(args)) return kExitUsage;
  TCliScaleOptions scale;
  if (!scale.Read(cli)) return kExitUsage;

  RasterOptions o;
  // A profile gives the starting values; the options given change them.
  bool profileFailed = false;
  const std::optional<Profile> profile =
      CliChosenProfile(cli, QString::fromLatin1(kProfilePageRasterize), &profileFailed);
  if (profileFailed) return kExitUsage;
  if (profile) {
    // An asset-set profile is refused here, because the assets command writes it rather than
    // rasterize.
    if (!profile->Value(QLatin1String(kAssetSetKey)).isEmpty())
      return cli.UsageError(QStringLiteral("\"%1\" is an asset set: glyphora-cli assets %2 writes it")
                                .arg(profile->name, profile->Value(QLatin1String(kAssetSetKey))));
    // The profile's pairs are written under "Settings", so the same ReadRasterPageSettings that
    // reads a saved page fills o. The options given below then override those values.
    TSettingsStore values;
    const QString section = QStringLiteral("Settings");
    for (const auto& [key, value] : profile->values) values.WriteString(section, key, value);
    ReadRasterPageSettings(values, o, section);
  }
  // Stored as trimmed text, not as a number, so a profile's text stays until a side is given here.
  for (const char* side : {"width", "height"}) {
    const QString name = QString::fromLatin1(side);
    if (!p.isSet(name)) continue;
    if (!IsInteger(p.value(name))) return cli.UsageError(QStringLiteral("--%1 needs a whole number").arg(name));
    (name == QLatin1String("width") ? o.sizes.widthText : o.sizes.heightText) = p.value(name).trimmed();
  }
  if (p.isSet(QStringLiteral("unit"))) {
    const QString unit = p.value(QStringLiteral("unit"));
    if (unit != QLatin1String("pixels") && unit != QLatin1String("percent"))
      return cli.UsageError(QStringLiteral("--unit is pixels or percent"));
    // One --unit sets both sides, so the two sides cannot differ in unit from the command line.
    o.sizes.widthPercent = o.sizes.heightPercent = unit == QLatin1String("percent");
  }
  // A fresh start in percent shows 50 and 50.
  if (o.sizes.widthPercent && !p.isSet(QStringLiteral("width"))) o.sizes.widthText = QStringLiteral("50");
  if (o.sizes.heightPercent && !p.isSet(QStringLiteral("height"))) o.sizes.heightText = QStringLiteral("50");
  QList<QPair<QString, QString>> rows;
  for (const QString& size : p.values(QStringLiteral("size"))) {
    // "64x64" splits into two parts. "64X64" gives one part and "1x2x3" gives three, so both are
    // refused.
    const QStringList wh = size.split(QLatin1Char('x'));
    if (wh.size() != 2 || !IsInteger(wh[0]) || !IsInteger(wh[1]))
      return cli.UsageError(QStringLiteral("--size is WIDTHxHEIGHT, for example 64x64"));
    rows.append({wh[0].trimmed(), wh[1].trimmed()});
  }
  // Any --size replaces the profile's whole list of sizes; it does not add to it.
  if (!rows.isEmpty()) o.sizes.listRows = rows;
  if (p.isSet(QStringLiteral("format"))) {
    const OutputFormatInfo* format = FindOutputFormatByCliName(p.value(QStringLiteral("format")));
    if (!format) return cli.UsageError(QStringLiteral("--format is %1").arg(FormatChoices()));
    o.outputFormat = format->id;
  }
  if (p.isSet(QStringLiteral("grayscale"))) o.grayscale = true;
  // Checked after both the profile and --format have applied, so a grayscale profile used with
  // --format pdf-vector is refused too.
  if (o.grayscale && o.outputFormat == OutputFormat::PdfVector)
    return cli.UsageError(QStringLiteral("--grayscale does not go with --format pdf-vector; use --format pdf"));
  for (const RasterOptionRow& row : RasterOptionTable()) {
    const QString word = QLatin1String(row.cliWord);
    if (row.cliByHand || !p.isSet(word)) continue;
    // A flag takes no value and is passed as "ON". Any other option passes its text, and
    // SetRasterOption judges that text; a false result becomes the row's usage message.
    const QString value = row.kind == RasterOptionKind::Flag ? QStringLiteral("ON") : p.value(word);
    if (!SetRasterOption(row, o, value, RasterOptionSource::CommandLine))
      return cli.UsageError(RasterOptionUsage(row, value));
  }
  if (p.isSet(QStringLiteral("fit"))) {
    const std::optional<FitMode> fit = FitModeFromWord(p.value(QStringLiteral("fit")));
    // FitModeFromWord may yield modes that --scale and --dpi choose themselves, so only box, width
    // and height are accepted here.
    if (!fit || (*fit != FitMode::Box && *fit != FitMode::Width && *fit != FitMode::Height))
      return cli.UsageError(QStringLiteral("--fit is box, width or height"));
    o.fit = *fit;
  }
  if (p.isSet(QStringLiteral("scale"))) {
    if (p.isSet(QStringLiteral("fit")))
      return cli.UsageError(QStringLiteral("--scale and --fit each choose the size; give one of them"));
    bool ok = false;
    o.scale = p.value(QStringLiteral("scale")).toDouble(&ok);
    // !(o.scale > 0) also refuses NaN. The upper bound is kMaxPictureSide.
    if (!ok || !(o.scale > 0) || o.scale > kMaxPictureSide)
      return cli.UsageError(QStringLiteral("--scale is a number above 0, for example 2 or 0.5"));
    // Scale is a fit mode of its own, which is why --fit and --scale cannot be combined.
    o.fit = FitMode::Scale;
  }
  if (p.isSet(QStringLiteral("dpi"))) {
    bool ok = false;
    o.encode.dpi = p.value(QStringLiteral("dpi")).toInt(&ok);
    if (!ok || o.encode.dpi < 1 || o.encode.dpi > kMaxDpi)
      return cli.UsageError(QStringLiteral("--dpi is a whole number from 1 to %1").arg(kMaxDpi));
    // --dpi alone switches the fit to Dpi. For example, --dpi 300 renders the physical size at 300
    // dots per inch, while --dpi 300 --width 64 keeps the width's fit and only records 300.
    bool sizeGiven = false;
    for (const char* option : {"fit", "scale", "width", "height", "size", "unit"})
      sizeGiven = sizeGiven || p.isSet(QString::fromLatin1(option));
    if (!sizeGiven) o.fit = FitMode::Dpi;
  }
  if (p.isSet(QStringLiteral("trim"))) o.encode.trim = true;
  if (p.isSet(QStringLiteral("overlay"))) {
    // Only its header is read here: the workers decode it, under their limits.
    const QString overlay = p.value(QStringLiteral("overlay"));
    // The budget is given in MB and turned into bytes by a shift of 20: 512 becomes 536870912.
    const OverlayResult probe = ProbeOverlayFile(overlay, static_cast<qint64>(cli.memoryBudgetMb()) << 20);
    if (!probe.ok) return cli.UsageError(QStringLiteral("overlay %1: %2").arg(overlay, probe.error));
    // Kept as an absolute path once the header has been read.
    o.overlayPath = platform::AbsolutePath(overlay);
  }
  int timeLimitSeconds = kDefaultRenderTimeLimitSeconds;
  // PositiveValue prints its own error.
  if (p.isSet(QStringLiteral("time-limit")) && !cli.PositiveValue(QStringLiteral("time-limit"), &timeLimitSeconds))
    return kExitUsage;
  const QStringList paths = p.positionalArguments();
  // A missing PATH is allowed only when the scale options supply a list.
  if (paths.isEmpty() && !scale.hasList()) return cli.UsageError(QStringLiteral("no PATH given"));
  // The destination is prepared before planning, and its value is copied into o.
  if (!cli.PrepareDestination()) return kExitFailed;
  o.destination = cli.destination();
  // Only an HTML page shows the title, and reading it from the program's
  // version block costs more than a small drawing's whole rendering.
  if (o.outputFormat == OutputFormat::Html) {
    InitAppIdentity(platform::ExecutablePath());
    o.pageTitle = AppTitle;
  }

  BatchPlan plan = MakeRasterizePlan({}, o);
  if (!scale.Gather(paths, cli.recurse(), IsSvgPath, false, cli, &plan)) return kExitFailed;
  // An empty plan is an error only when scale left nothing out. Inputs it skipped are reported by
  // it instead.
  if (plan.files.isEmpty() && !scale.leftOutAny()) {
    cli.PrintError(QStringLiteral("no SVG files found"));
    return kExitFailed;
  }
  // A problem with the planned names is treated as a usage error before any rendering starts.
  if (const QString problem = PlanNameProblem(plan); !problem.isEmpty()) return cli.UsageError(problem);
  // A drawing that crashes or hangs the renderer costs only its outputs;
  // outputs arrive in input and size order. This process knows the render
  // job: the workers are copies of this process, as starting the program
  // again would cost more than rendering an icon. A single drawing goes to
  // such a copy too, where a signal or the time limit can stop it at once
  // and the sizes after one that failed are still reported.
  RegisterRasterJobKinds();
  // Seconds are capped at 2000000 before the multiplication by 1000, so the result, at most
  // 2000000000 ms, stays below the int limit of 2147483647.
  BatchLimits limits = cli.WithBudget(MakeRasterizeLimits(cli.jobs(), std::min(timeLimitSeconds, 2000000) * 1000));
  limits.inThisProgram = true;
  limits.oneInputHere = false;
  return scale.Run(plan, limits, cli);
}
