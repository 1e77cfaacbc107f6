// glyphora-cli rasterize: SVG files and folders into pictures, HTML or PDF.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/cli_inputs.h"

#include "core/appinfo.h"
#include "lists/folder_scan.h"
#include "platform/platform.h"
#include "raster/encoders.h"
#include "raster/output_formats.h"
#include "raster/overlay.h"
#include "raster/raster_job.h"

#include <QFileInfo>
#include <algorithm>

namespace {

bool IsInteger(const QString& s) {
  bool ok = false;
  s.toInt(&ok);
  return ok;
}

QString FormatChoices() {
  QStringList names;
  for (const OutputFormatInfo& f : OutputFormats()) names << f.cliName;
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
      {QStringLiteral("name"),
       QStringLiteral("Output name pattern with {name}, {width}, {height}, {format} and {index}; default: {name}."),
       QStringLiteral("PATTERN")},
      {QStringLiteral("existing"),
       QStringLiteral("When an output's file exists: number (add \" (2)\"; default), skip or replace."),
       QStringLiteral("WHAT")},
      {QStringLiteral("quality"), QStringLiteral("JPG and WEBP quality, 1 to 100; default: 80."), QStringLiteral("N")},
      {QStringLiteral("lossless"), QStringLiteral("Lossless WEBP.")},
      {QStringLiteral("background"),
       QStringLiteral(
           "Colour under the drawing (#rrggbb or a name); default: white for jpg and pdf, none for the others."),
       QStringLiteral("COLOR")},
      {QStringLiteral("page"), QStringLiteral("PDF page: a4 (default), letter or picture (the picture's own size)."),
       QStringLiteral("PAGE")},
      {QStringLiteral("time-limit"), QStringLiteral("Seconds one output may take (default 300)."),
       QStringLiteral("SECONDS")},
  });
  cli.AddBatchOptions();
  TCliScaleOptions::Add(cli);
  if (!cli.Parse(args)) return kExitUsage;
  TCliScaleOptions scale;
  if (!scale.Read(cli)) return kExitUsage;

  RasterOptions o;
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
    o.sizes.widthPercent = o.sizes.heightPercent = unit == QLatin1String("percent");
  }
  // A fresh start in percent shows 50 and 50.
  if (o.sizes.widthPercent && !p.isSet(QStringLiteral("width"))) o.sizes.widthText = QStringLiteral("50");
  if (o.sizes.heightPercent && !p.isSet(QStringLiteral("height"))) o.sizes.heightText = QStringLiteral("50");
  QList<QPair<QString, QString>> rows;
  for (const QString& size : p.values(QStringLiteral("size"))) {
    const QStringList wh = size.split(QLatin1Char('x'));
    if (wh.size() != 2 || !IsInteger(wh[0]) || !IsInteger(wh[1]))
      return cli.UsageError(QStringLiteral("--size is WIDTHxHEIGHT, for example 64x64"));
    rows.append({wh[0].trimmed(), wh[1].trimmed()});
  }
  if (!rows.isEmpty()) o.sizes.listRows = rows;
  if (p.isSet(QStringLiteral("format"))) {
    const OutputFormatInfo* format = FindOutputFormatByCliName(p.value(QStringLiteral("format")));
    if (!format) return cli.UsageError(QStringLiteral("--format is %1").arg(FormatChoices()));
    o.outputFormat = format->name;
  }
  o.grayscale = p.isSet(QStringLiteral("grayscale"));
  if (o.grayscale && o.outputFormat == QLatin1String("PDF (vector)"))
    return cli.UsageError(QStringLiteral("--grayscale does not go with --format pdf-vector; use --format pdf"));
  if (p.isSet(QStringLiteral("name"))) o.namePattern = p.value(QStringLiteral("name"));
  if (p.isSet(QStringLiteral("existing"))) {
    const std::optional<ExistingFiles> existing = ExistingFilesFromWord(p.value(QStringLiteral("existing")));
    if (!existing) return cli.UsageError(QStringLiteral("--existing is number, skip or replace"));
    o.existing = *existing;
  }
  if (p.isSet(QStringLiteral("quality"))) {
    bool ok = false;
    o.encode.quality = p.value(QStringLiteral("quality")).toInt(&ok);
    if (!ok || o.encode.quality < 1 || o.encode.quality > 100)
      return cli.UsageError(QStringLiteral("--quality is a whole number from 1 to 100"));
  }
  o.encode.lossless = p.isSet(QStringLiteral("lossless"));
  if (p.isSet(QStringLiteral("background"))) {
    o.encode.background = p.value(QStringLiteral("background"));
    if (!ParseColour(o.encode.background))
      return cli.UsageError(QStringLiteral("--background: \"%1\" is not a colour (#rrggbb or a name such as white)")
                                .arg(o.encode.background));
  }
  if (p.isSet(QStringLiteral("page"))) {
    const std::optional<PdfPage> page = PdfPageFromWord(p.value(QStringLiteral("page")));
    if (!page) return cli.UsageError(QStringLiteral("--page is a4, letter or picture"));
    o.encode.page = *page;
  }
  if (p.isSet(QStringLiteral("overlay"))) {
    // Only its header is read here: the workers decode it, under their limits.
    const QString overlay = p.value(QStringLiteral("overlay"));
    const OverlayResult probe = ProbeOverlayFile(overlay, static_cast<qint64>(cli.memoryBudgetMb()) << 20);
    if (!probe.ok) return cli.UsageError(QStringLiteral("overlay %1: %2").arg(overlay, probe.error));
    o.overlayPath = platform::AbsolutePath(overlay);
  }
  int timeLimitSeconds = kDefaultRenderTimeLimitSeconds;
  if (p.isSet(QStringLiteral("time-limit")) && !cli.PositiveValue(QStringLiteral("time-limit"), &timeLimitSeconds))
    return kExitUsage;
  const QStringList paths = p.positionalArguments();
  if (paths.isEmpty() && !scale.hasList()) return cli.UsageError(QStringLiteral("no PATH given"));
  if (!cli.PrepareDestination()) return kExitFailed;
  o.destination = cli.destination();
  // Only an HTML page shows the title, and reading it from the program's
  // version block costs more than a small drawing's whole rendering.
  if (o.outputFormat == QLatin1String("HTML")) {
    InitAppIdentity(platform::ExecutablePath());
    o.pageTitle = AppTitle;
  }

  BatchPlan plan = MakeRasterizePlan({}, o);
  if (!scale.Gather(paths, cli.recurse(), IsSvgFileName, false, cli, &plan)) return kExitFailed;
  if (plan.files.isEmpty() && !scale.leftOutAny()) {
    cli.PrintError(QStringLiteral("no SVG files found"));
    return kExitFailed;
  }
  if (const QString problem = PlanNameProblem(plan); !problem.isEmpty()) return cli.UsageError(problem);
  // A drawing that crashes or hangs the renderer costs only its outputs;
  // outputs arrive in input and size order. This process knows the render
  // job: the workers are copies of this process, as starting the program
  // again would cost more than rendering an icon. A single drawing goes to
  // such a copy too, where a signal or the time limit can stop it at once
  // and the sizes after one that failed are still reported.
  RegisterRasterJobKinds();
  BatchLimits limits = cli.WithBudget(MakeRasterizeLimits(cli.jobs(), std::min(timeLimitSeconds, 2000000) * 1000));
  limits.inThisProgram = true;
  limits.oneInputHere = false;
  return scale.Run(plan, limits, cli);
}
