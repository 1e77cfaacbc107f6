// One SVG file into one output file: ResizeSVGFile.
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

// Largest picture the renderer makes: cairo's limit per side, and a total
// that keeps one picture (4 bytes a pixel) at 1 GiB at most.
inline constexpr int kMaxPictureSide = 32767;
inline constexpr long long kMaxPicturePixels = 1LL << 28;

// Memory an overlay may take to decode, unless the batch says otherwise.
inline constexpr qint64 kDefaultDecodeBudgetBytes = 1LL << 30;

// Which page a raster PDF gets.
enum class PdfPage {
  A4,       // 595 x 842 points, as always
  Letter,   // 612 x 792 points
  Picture,  // the picture's own size, one point a pixel
};

// How outputs are encoded. A default value writes what the formats always did.
struct EncodeSettings {
  int quality = 80;       // JPG and WEBP, 1..100
  bool lossless = false;  // WEBP
  // A colour the picture is laid on ("#rrggbb", "white", ...). Empty: white
  // for JPG and PDF, none (transparent) for PNG, WEBP, BMP, ICO and PDF (vector).
  QString background;
  PdfPage page = PdfPage::A4;
  // Memory the overlay may take to decode.
  qint64 overlayBudgetBytes = kDefaultDecodeBudgetBytes;
  // Resolution recorded in PNG, PNG (palette), JPG and TIFF files (0: none
  // chosen, 96 is recorded) and the PDF picture's size on its page (0: one
  // point a pixel, as always; else pixels x 72 / Dpi points).
  int dpi = 0;
  // Crop the transparent margins of the rendered picture before encoding.
  bool trim = false;
};

struct RasterResult {
  bool ok = false;
  QString error;   // set when !ok: what went wrong, in English
  QString notice = {};  // set when ok but not as asked (a palette PNG written in full colour), in English
};

// Renders SourceFile at Width x Height (fitted, centred, transparent
// elsewhere), optionally grey, with the overlay LogoFile drawn on top at its
// own size, and writes TargetFile in OutputFormat ("PNG", "WEBP", "JPG",
// "BMP", "HTML", "PDF", "PDF (vector)", "AVIF", "TIFF", "PNG (palette)";
// exact case). For PNG, JPG and WEBP the encoder is
// picked by TargetFile's extension (.png, .jpg/.jpeg, .webp; any case),
// another extension is an error. HTML embeds the SVG text and uses Title as
// the page title (the program's title). PDF goes through a temporary PNG made
// exclusively in TempFolder (empty: the system's temporary folder) and ConvertPngToPdf.
//
// TargetFile is created or replaced: pass a temporary path you own (see
// CreateExclusiveFile). Errors come back in the result, never as
// exceptions: an unreadable SVG, a text that does not parse (with the
// parser's reason: a picture of nothing is not a rendering), a size of 0 or
// less or above the limits, an unknown format, a failed write (no partial file
// is left), an overlay too large for DecodeBudgetBytes. An overlay that cannot
// be read or decoded is left out without a message.
RasterResult ResizeSVGFile(const QString& SourceFile, const QString& LogoFile, const QString& TargetFile, int Width,
                           int Height, const QString& OutputFormat, bool grayscale, const QString& title,
                           const QString& tempFolder = {}, const EncodeSettings& settings = {});

// "PDF (vector)": the drawing itself drawn by the renderer on a page of
// Width x Height points (text stays text where the renderer keeps it), the
// overlay on top as a picture. Grayscale is refused with a message.
// "ICO": one icon file holding the drawing at every one of Sizes (each side
// 1..256; 256 as PNG, smaller as 32-bit bitmaps). Both go through
// ResizeSVGFile's rules for the target, errors and the background; ICO takes
// its sizes from Sizes and ignores Width and Height.
RasterResult WriteIcoFile(const QString& SourceFile, const QString& LogoFile, const QString& TargetFile,
                          const QList<QSize>& sizes, bool grayscale, const EncodeSettings& settings = {});
