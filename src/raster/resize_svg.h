// One SVG file into one output file: ResizeSVGFile.
#pragma once

#include "batch/result_codes.h"
#include "raster/output_formats.h"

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
  QString error;        // set when !ok: what went wrong, in English (ResultText of Failure)
  QString notice = {};  // set when ok but not as asked (a palette PNG written in full colour), in English
  ResultCode failure = {};  // set when !ok: the same as a code with its fields, for the window's words
};

// One output to render: self-contained plain values.
struct OutputJob {
  int inputIndex = 0;
  int sizeIndex = 0;
  QString sourcePath;
  QSize size;
  OutputFormat outputFormat = OutputFormat::Png;
  bool grayscale = false;
  QString overlayPath;  // empty: none
  QString pageTitle;    // the HTML page's title
  QString tempFolder;   // temporary files; empty: the system's
  EncodeSettings encode;
  QList<QSize> icoSizes;  // ICO: every size of the list in one file (Size is the largest)
  // The temporary file's name before ".<format>": a batch gives each output
  // its own, so no name is used again while a commit of it may be pending.
  QString tempStem = QStringLiteral("temp");
};

// Renders Job's source at its size (fitted, centred, transparent elsewhere),
// optionally grey, with the overlay drawn on top at its own size, and writes
// TargetFile in its format. For PNG, JPG and WEBP the encoder is picked by
// TargetFile's extension (.png, .jpg/.jpeg, .webp; any case), another
// extension is an error. HTML embeds the SVG text and uses the page title
// (the program's title). PDF goes through a temporary PNG made exclusively in
// the temp folder and ConvertPngToPdf. "PDF (vector)": the drawing itself
// drawn by the renderer on a page of Width x Height points (text stays text
// where the renderer keeps it), the overlay on top as a picture; grayscale is
// refused with a message. ICO: one icon file holding the drawing at every one
// of icoSizes (each side 1..256; 256 as PNG, smaller as 32-bit bitmaps; no
// sizes: Size alone).
//
// TargetFile is created or replaced: pass a temporary path you own (see
// CreateExclusiveFile). Errors come back in the result, never as
// exceptions: an unreadable SVG, a text that does not parse (with the
// parser's reason: a picture of nothing is not a rendering), a size of 0 or
// less or above the limits, a failed write (no partial file is left), an
// overlay too large for the decode budget. An overlay that cannot be read or
// decoded is left out without a message.
RasterResult ResizeSVGFile(const OutputJob& job, const QString& targetFile);
