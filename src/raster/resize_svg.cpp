/*
 * Renders one SVG job into one output file. ResizeSVGFile sends HTML and ICO jobs to their own
 * paths first. For the other jobs it picks the encoder from the output format or, for the plain
 * formats, from the target's extension. It checks size, DPI, the WEBP limit and the background
 * before the drawing is loaded, so these refusals cost no parsing. The vector PDF draws the loaded
 * document directly; every other format renders into a RasterPicture through RenderPicture, is
 * encoded in memory and is written by WriteTarget. Failures come back as RasterResult values built
 * from ResultCode helpers, and allocation failures are caught and reported with the size that did
 * not fit.
 */
#include "raster/resize_svg.h"

#include "batch/output_naming.h"
#include "batch/result_words.h"
#include "raster/colour.h"
#include "raster/encode_avif.h"
#include "raster/encode_png_palette.h"
#include "raster/encode_tiff.h"
#include "raster/encoders.h"
#include "raster/fit_size.h"
#include "raster/html_page.h"
#include "raster/output_formats.h"
#include "raster/overlay.h"
#include "raster/pdf_writer.h"
#include "raster/picture_decoder.h"
#include "raster/pixel_density.h"
#include "raster/svg_render.h"
#include "raster/vector_pdf.h"

#include <QDir>
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <new>
#include <optional>

namespace {

// A library's own words.
RasterResult Fail(const QString& text) { return {false, text, {}, MessageCode(text)}; }

// The English text is ResultText of the same code, so the two fields of a failure describe one
// thing.
RasterResult Fail(const ResultCode& code) { return {false, ResultText(code), {}, code}; }

// Parameters left at their defaults stay empty, so each caller fills only the fields its failure
// kind uses.
ResultCode CodeOf(FailureKind kind, const QString& path = {}, const QString& systemError = {},
                  const QString& detail = {}) {
  ResultCode code;
  code.kind = kind;
  code.path = path;
  code.systemError = systemError;
  code.detail = detail;
  return code;
}

ResultCode SizeCode(FailureKind kind, int width, int height) {
  ResultCode code = CodeOf(kind);
  code.width = width;
  code.height = height;
  return code;
}

// A file that could not be created is OutputCannotCreate. Write, and any stage the switch does not
// list, falls out to OutputCannotWrite.
RasterResult WriteTarget(const QString& target, const QByteArray& bytes) {
  const platform::WriteOutcome w = platform::WriteWholeFileOutcome(target, bytes);
  switch (w.stage) {
    case platform::WriteOutcome::Stage::Done:
      return {true, {}};
    case platform::WriteOutcome::Stage::Create:
      return Fail(CodeOf(FailureKind::OutputCannotCreate, target, w.systemError));
    case platform::WriteOutcome::Stage::Write:
      break;
  }
  return Fail(CodeOf(FailureKind::OutputCannotWrite, target, w.systemError));
}

// The drawing that cannot be read or parsed, or nothing when it loaded.
std::optional<ResultCode> LoadFailure(const SvgDocument& doc, const QString& path) {
  // The read failure is tested first: a document that was never read also has no handle, and would
  // otherwise be reported as not a drawing.
  if (!doc.readOk) return CodeOf(FailureKind::DrawingUnreadable, path, doc.readError);
  if (!doc.handle) return CodeOf(FailureKind::NotADrawing, path, {}, doc.parseError);
  return std::nullopt;
}

QString SizeText(int w, int h) { return QStringLiteral("%1x%2").arg(w).arg(h); }

// The background colour of Settings, or the format's own default (white for
// the formats without transparency). False with an error for a bad colour.
bool BackgroundOf(const EncodeSettings& settings, bool opaqueFormat, std::optional<Rgb>* out, ResultCode* error) {
  if (settings.background.isEmpty()) {
    if (opaqueFormat) *out = Rgb{255, 255, 255};
    return true;
  }
  const std::optional<Rgb> c = ParseColour(settings.background);
  if (!c) {
    *error = CodeOf(FailureKind::NotAColour, {}, {}, settings.background);
    return false;
  }
  *out = *c;
  return true;
}

RasterResult CheckSize(int Width, int Height) {
  if (Width <= 0 || Height <= 0) return Fail(SizeCode(FailureKind::SizeNotPositive, Width, Height));
  // 20000 x 20000 passes the side limit but is 400,000,000 pixels, above 2^28 = 268,435,456, so it
  // is refused as too large.
  if (Width > kMaxPictureSide || Height > kMaxPictureSide ||
      static_cast<long long>(Width) * Height > kMaxPicturePixels) {
    ResultCode code = SizeCode(FailureKind::PictureTooLarge, Width, Height);
    code.number = kMaxPictureSide;
    code.limit = kMaxPicturePixels;
    return Fail(code);
  }
  return {true, {}};
}

// The drawing rendered at Width x Height with grayscale and overlay, its
// transparent margins cropped when Trim, laid on Background when there is one.
RasterResult RenderPicture(const SvgDocument& doc, const QString& LogoFile, int Width, int Height, bool grayscale,
                           const std::optional<Rgb>& background, qint64 overlayBudgetBytes, RasterPicture& pic,
                           bool trim = false) {
  // Allocating first means a picture too large for memory is reported with its width and height
  // instead of escaping as an exception.
  try {
    pic.allocate(Width, Height);
  } catch (const std::bad_alloc&) {
    return Fail(SizeCode(FailureKind::PictureNoMemory, Width, Height));
  }
  if (QString error; !RenderSvgFitted(doc, pic, &error)) return Fail(error);
  if (grayscale) ApplyGrayscale(pic);
  // An overlay that is missing, not a regular file, or fails to decode is left out silently. Only
  // a decode over the memory budget stops the job. Grayscale runs before this step, so the overlay
  // keeps its colours.
  if (!LogoFile.isEmpty() && platform::IsRegularFile(LogoFile)) {
    RasterPicture overlay;
    const OverlayResult o = DecodeOverlayFile(LogoFile, overlay, overlayBudgetBytes);
    if (o.overBudget) return Fail(QStringLiteral("%1: %2").arg(LogoFile, o.error));
    if (o.ok) DrawOverlayCentered(pic, overlay);
  }
  // Trimming comes before the background is laid, so margins are judged on the transparent render.
  if (trim) TrimTransparentMargins(pic);
  if (background) LayOnBackground(pic, *background);
  return {true, {}};
}

}  // namespace

namespace {
// "ICO": one icon file holding the drawing at every one of Sizes, through
// ResizeSVGFile's rules for the target, errors and the background.
RasterResult WriteIcoFile(const QString& SourceFile, const QString& LogoFile, const QString& TargetFile,
                          const QList<QSize>& sizes, bool grayscale, const EncodeSettings& settings);
}  // namespace

RasterResult ResizeSVGFile(const OutputJob& job, const QString& TargetFile) {
  const QString& SourceFile = job.sourcePath;
  const QString& LogoFile = job.overlayPath;
  const int Width = job.size.width(), Height = job.size.height();
  const bool grayscale = job.grayscale;
  const EncodeSettings& settings = job.encode;

  // HTML needs no rendering: the SVG bytes are read raw, within the SVG size limit, and embedded.
  // None of the size, DPI or background checks below apply to it.
  if (job.outputFormat == OutputFormat::Html) {
    const platform::FileBytes svg = platform::ReadRegularFile(SourceFile, kMaxSvgFileBytes);
    if (!svg.ok) return Fail(CodeOf(FailureKind::DrawingUnreadable, SourceFile, svg.error));
    return WriteTarget(TargetFile, MakeHtmlPage(svg.bytes, Width, Height, grayscale, job.pageTitle));
  }
  // An empty icoSizes list means an icon holding the job's own size alone. WriteIcoFile applies
  // its own side limits instead of CheckSize.
  if (job.outputFormat == OutputFormat::Ico)
    return WriteIcoFile(SourceFile, LogoFile, TargetFile,
                        job.icoSizes.isEmpty() ? QList<QSize>{job.size} : job.icoSizes, grayscale, settings);

  // Which encoder, before any work.
  enum class Enc { Png, Jpeg, Webp, Bmp, Pdf, PdfVector, Avif, Tiff, PngPalette } enc = Enc::Png;
  if (job.outputFormat == OutputFormat::Bmp) {
    enc = Enc::Bmp;
  } else if (job.outputFormat == OutputFormat::Avif) {
    enc = Enc::Avif;
  } else if (job.outputFormat == OutputFormat::Tiff) {
    enc = Enc::Tiff;
  } else if (job.outputFormat == OutputFormat::PngPalette) {
    enc = Enc::PngPalette;
  } else if (job.outputFormat == OutputFormat::Pdf) {
    enc = Enc::Pdf;
  } else if (job.outputFormat == OutputFormat::PdfVector) {
    enc = Enc::PdfVector;
  } else {
    // Only formats without their own OutputFormat value reach this point. The suffix is
    // lowercased, so "A.JPEG" picks JPEG; any other suffix, including none, is an error.
    const QString ext = QFileInfo(TargetFile).suffix().toLower();
    if (ext == QLatin1String("png"))
      enc = Enc::Png;
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
      enc = Enc::Jpeg;
    else if (ext == QLatin1String("webp"))
      enc = Enc::Webp;
    else
      return Fail(CodeOf(FailureKind::UnknownExtension, {}, {}, ext));
  }

  if (const RasterResult sized = CheckSize(Width, Height); !sized.ok) return sized;
  // 0 means no chosen resolution and records kDefaultDpi, while the raster PDF receives the 0
  // itself.
  if (settings.dpi < 0 || settings.dpi > kMaxDpi)
    return Fail(QStringLiteral("resolution %1 DPI is out of range: 1 to %2").arg(settings.dpi).arg(kMaxDpi));
  const int recordedDpi = settings.dpi > 0 ? settings.dpi : kDefaultDpi;
  // 16383 pixels a side is the WEBP format's own limit, which is below kMaxPictureSide.
  if (enc == Enc::Webp && (Width > 16383 || Height > 16383))
    return Fail(
        QStringLiteral("size %1 is too large for WEBP: at most 16383 pixels a side").arg(SizeText(Width, Height)));
  if (enc == Enc::PdfVector && grayscale) return Fail(CodeOf(FailureKind::GrayscaleVectorPdf));
  std::optional<Rgb> background;
  // JPEG and raster PDF have no transparency, so an empty background becomes white for them. A
  // colour text that does not parse fails the job here, before loading.
  if (ResultCode bad; !BackgroundOf(settings, enc == Enc::Jpeg || enc == Enc::Pdf, &background, &bad)) return Fail(bad);
  QString error;

  const SvgDocument doc = LoadSvgDocument(SourceFile);
  if (const std::optional<ResultCode> failed = LoadFailure(doc, SourceFile)) return Fail(*failed);

  // The vector PDF is never rasterized. Its overlay follows the same budget rule as RenderPicture
  // and is handed over as a picture, or as null when there is none.
  if (enc == Enc::PdfVector) {
    std::optional<RasterPicture> overlay;
    if (!LogoFile.isEmpty() && platform::IsRegularFile(LogoFile)) {
      RasterPicture ov;
      const OverlayResult o = DecodeOverlayFile(LogoFile, ov, settings.overlayBudgetBytes);
      if (o.overBudget) return Fail(QStringLiteral("%1: %2").arg(LogoFile, o.error));
      if (o.ok) overlay = std::move(ov);
    }
    QByteArray pdf;
    if (!MakeVectorPdf(doc, Width, Height, background, overlay ? &*overlay : nullptr, pdf, &error)) return Fail(error);
    return WriteTarget(TargetFile, pdf);
  }

  RasterPicture pic;
  // settings.trim is applied only on this path; ICO pictures are rendered untrimmed.
  if (const RasterResult r = RenderPicture(doc, LogoFile, Width, Height, grayscale, background,
                                           settings.overlayBudgetBytes, pic, settings.trim);
      !r.ok)
    return r;

  QByteArray bytes;
  QString notice;
  bool ok = true;
  // A std::bad_alloc from any encoder is caught around the whole switch and reported as
  // EncodeNoMemory with the size.
  try {
    switch (enc) {
      case Enc::Png:
        // The density is set on the finished PNG bytes at recordedDpi, so a DPI of 0 records
        // kDefaultDpi.
        ok = EncodePng(pic, bytes, &error) && SetPngDensity(bytes, recordedDpi);
        break;
      case Enc::PngPalette: {
        PalettePngOutcome outcome;
        ok = EncodePngPalette(pic, settings.quality, bytes, &error, &outcome) && SetPngDensity(bytes, recordedDpi);
        // A palette PNG that falls back to full colour still succeeds. The notice is attached to
        // the result only if the write below also succeeds.
        if (ok && !outcome.palette)
          notice = QStringLiteral("no palette reaches quality %1: written in full colour").arg(settings.quality);
        break;
      }
      case Enc::Jpeg:
        ok = EncodeJpeg(pic, settings.quality, bytes, &error) && SetJpegDensity(bytes, recordedDpi);
        break;
      case Enc::Avif:
        ok = EncodeAvif(pic, settings.quality, settings.lossless, bytes, &error);
        break;
      case Enc::Tiff:
        ok = EncodeTiff(pic, recordedDpi, bytes, &error);
        break;
      case Enc::Webp:
        ok = settings.lossless ? EncodeWebpLossless(pic, bytes, &error)
                               : EncodeWebp(pic, settings.quality, bytes, &error);
        break;
      case Enc::Bmp:
        ok = EncodeBmp(pic, bytes, &error);
        break;
      // The vector PDF has already returned; this case only keeps the switch complete.
      case Enc::PdfVector:  // written above
        break;
      case Enc::Pdf: {
        ok = EncodePng(pic, bytes, &error);
        if (!ok) break;
        // The rendered pixels are released once encoded, so only the PNG bytes are held while the
        // PDF is made.
        pic = {};
        QString folder = !job.tempFolder.isEmpty() ? job.tempFolder : QDir::tempPath();
        // Ensures the file name joins the folder, e.g. "/tmp" becomes "/tmp/temp.png".
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        // An empty name counts as failure, and Error is returned.
        const QString png = CreateExclusiveFile(folder + QStringLiteral("temp.png"), &error);
        if (png.isEmpty()) return Fail(error);
        RasterResult wr = WriteTarget(png, bytes);
        if (wr.ok) {
          // The converter writes TargetFile itself, not through WriteTarget. settings.dpi is
          // passed unchanged, so 0 keeps one point a pixel.
          const PdfResult pr = ConvertPngToPdf(png, TargetFile, settings.page, settings.dpi);
          wr = pr.ok ? RasterResult{true, {}} : Fail(pr.error);
        }
        // The temporary PNG is removed whether the write or the conversion failed. The job returns
        // here and skips the common write below.
        QFile::remove(png);
        return wr;
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(SizeCode(FailureKind::EncodeNoMemory, Width, Height));
  }
  if (!ok) return Fail(error);
  // The notice is set only on a successful write, so a failed result never carries it.
  RasterResult written = WriteTarget(TargetFile, bytes);
  if (written.ok) written.notice = notice;
  return written;
}

namespace {

// Sizes are checked and deduplicated in the given order: 16x16, 32x32, 16x16 gives two entries.
// Any size out of range fails the whole file before the drawing is loaded.
RasterResult WriteIcoFile(const QString& SourceFile, const QString& LogoFile, const QString& TargetFile,
                          const QList<QSize>& sizes, bool grayscale, const EncodeSettings& settings) {
  QList<QSize> entries;
  for (const QSize& s : sizes) {
    if (s.width() < 1 || s.height() < 1 || s.width() > kMaxIcoSide || s.height() > kMaxIcoSide)
      return Fail(QStringLiteral("size %1 cannot go into an ICO file: each side must be 1 to %2 pixels")
                      .arg(SizeText(s.width(), s.height()))
                      .arg(kMaxIcoSide));
    if (!entries.contains(s)) entries.append(s);  // one entry a size
  }
  if (entries.isEmpty()) return Fail(QStringLiteral("no size for the ICO file"));
  // An ICO directory counts its entries in 16 bits, so at most 65535 distinct sizes fit in one
  // file.
  if (entries.size() > 0xFFFF) return Fail(QStringLiteral("too many sizes for one ICO file"));
  std::optional<Rgb> background;
  // false for the opaque flag: an ICO keeps transparency, so with no colour given the icons stay
  // transparent.
  if (ResultCode bad; !BackgroundOf(settings, false, &background, &bad)) return Fail(bad);
  QString error;
  const SvgDocument doc = LoadSvgDocument(SourceFile);
  if (const std::optional<ResultCode> failed = LoadFailure(doc, SourceFile)) return Fail(*failed);
  // There is one picture per entry. The first render that fails ends the job, and nothing is
  // written.
  std::vector<RasterPicture> pictures(static_cast<size_t>(entries.size()));
  for (qsizetype i = 0; i < entries.size(); ++i)
    if (const RasterResult r = RenderPicture(doc, LogoFile, entries[i].width(), entries[i].height(), grayscale,
                                             background, settings.overlayBudgetBytes, pictures[static_cast<size_t>(i)]);
        !r.ok)
      return r;
  QByteArray bytes;
  if (!EncodeIco(pictures, bytes, &error)) return Fail(error);
  return WriteTarget(TargetFile, bytes);
}

}  // namespace
