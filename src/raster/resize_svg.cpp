#include "raster/resize_svg.h"

#include "batch/output_naming.h"
#include "platform/platform.h"
#include "raster/encoders.h"
#include "raster/output_formats.h"
#include "raster/overlay.h"
#include "raster/pdf_writer.h"
#include "raster/svg_render.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <new>

namespace {

constexpr int kQuality = 80;

RasterResult Fail(const QString& text) { return {false, text}; }

RasterResult WriteTarget(const QString& target, const QByteArray& bytes) {
  const QString error = platform::WriteWholeFile(target, bytes);
  return {error.isEmpty(), error};
}

QString SizeText(int w, int h) { return QStringLiteral("%1x%2").arg(w).arg(h); }

}  // namespace

RasterResult ResizeSVGFile(const QString& SourceFile, const QString& LogoFile, const QString& TargetFile, int Width,
                           int Height, const QString& OutputFormat, bool grayscale, const QString& title,
                           const QString& tempFolder, qint64 decodeBudgetBytes) {
  if (!IsRasterFormatName(OutputFormat)) return Fail(QStringLiteral("unknown output format \"%1\"").arg(OutputFormat));

  if (OutputFormat == QLatin1String("HTML")) {
    const platform::FileBytes svg = platform::ReadRegularFile(SourceFile, kMaxSvgFileBytes);
    if (!svg.ok) return Fail(QStringLiteral("cannot read %1: %2").arg(SourceFile, svg.error));
    return WriteTarget(TargetFile, MakeHtmlPage(svg.bytes, Width, Height, grayscale, title));
  }

  // Which encoder, before any work.
  enum class Enc { Png, Jpeg, Webp, Bmp, Pdf } enc = Enc::Png;
  if (OutputFormat == QLatin1String("BMP")) {
    enc = Enc::Bmp;
  } else if (OutputFormat == QLatin1String("PDF")) {
    enc = Enc::Pdf;
  } else {
    const QString ext = QFileInfo(TargetFile).suffix().toLower();
    if (ext == QLatin1String("png"))
      enc = Enc::Png;
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
      enc = Enc::Jpeg;
    else if (ext == QLatin1String("webp"))
      enc = Enc::Webp;
    else
      return Fail(QStringLiteral("Invalid extension"));
  }

  if (Width <= 0 || Height <= 0)
    return Fail(
        QStringLiteral("size %1 cannot be made: width and height must be at least 1").arg(SizeText(Width, Height)));
  if (Width > kMaxPictureSide || Height > kMaxPictureSide || static_cast<long long>(Width) * Height > kMaxPicturePixels)
    return Fail(QStringLiteral("size %1 is too large: at most %2 pixels a side and %3 pixels in all")
                    .arg(SizeText(Width, Height))
                    .arg(kMaxPictureSide)
                    .arg(kMaxPicturePixels));
  if (enc == Enc::Webp && (Width > 16383 || Height > 16383))
    return Fail(
        QStringLiteral("size %1 is too large for WEBP: at most 16383 pixels a side").arg(SizeText(Width, Height)));

  const SvgDocument doc = LoadSvgDocument(SourceFile);
  if (!doc.readOk) return Fail(QStringLiteral("cannot read %1: %2").arg(SourceFile, doc.readError));
  if (!doc.handle) return Fail(QStringLiteral("cannot parse %1: %2").arg(SourceFile, doc.parseError));

  RasterPicture pic;
  try {
    pic.width = Width;
    pic.height = Height;
    pic.pixels.assign(static_cast<size_t>(Width) * Height * 4, 0);
  } catch (const std::bad_alloc&) {
    return Fail(QStringLiteral("not enough memory for a picture of %1").arg(SizeText(Width, Height)));
  }
  RenderSvgFitted(doc, pic);
  if (grayscale) ApplyGrayscale(pic);
  if (!LogoFile.isEmpty() && QFileInfo(LogoFile).isFile()) {
    RasterPicture overlay;
    const OverlayResult o = DecodeOverlayFile(LogoFile, overlay, decodeBudgetBytes);
    if (o.overBudget) return Fail(QStringLiteral("%1: %2").arg(LogoFile, o.error));
    if (o.ok) DrawOverlayCentered(pic, overlay);
  }

  QByteArray bytes;
  QString error;
  bool ok = true;
  try {
    switch (enc) {
      case Enc::Png:
        ok = EncodePng(pic, bytes, &error);
        break;
      case Enc::Jpeg:
        ok = EncodeJpeg(pic, kQuality, bytes, &error);
        break;
      case Enc::Webp:
        ok = EncodeWebp(pic, kQuality, bytes, &error);
        break;
      case Enc::Bmp:
        ok = EncodeBmp(pic, bytes, &error);
        break;
      case Enc::Pdf: {
        ok = EncodePng(pic, bytes, &error);
        if (!ok) break;
        pic = {};
        QString folder = !tempFolder.isEmpty() ? tempFolder : QDir::tempPath();
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        const QString png = CreateExclusiveFile(folder + QStringLiteral("temp.png"), &error);
        if (png.isEmpty()) return Fail(error);
        RasterResult wr = WriteTarget(png, bytes);
        if (wr.ok) {
          const PdfResult pr = ConvertPngToPdf(png, TargetFile);
          wr = {pr.ok, pr.error};
        }
        QFile::remove(png);
        return wr;
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(QStringLiteral("not enough memory to encode a picture of %1").arg(SizeText(Width, Height)));
  }
  if (!ok) return Fail(error);
  return WriteTarget(TargetFile, bytes);
}
