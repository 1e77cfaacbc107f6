// One SVG file into one output file: ResizeSVGFile.
#pragma once

#include <QString>
#include <QtGlobal>

// Largest picture the renderer makes: cairo's limit per side, and a total
// that keeps one picture (4 bytes a pixel) at 1 GiB at most.
inline constexpr int kMaxPictureSide = 32767;
inline constexpr long long kMaxPicturePixels = 1LL << 28;

// Memory an overlay may take to decode, unless the batch says otherwise.
inline constexpr qint64 kDefaultDecodeBudgetBytes = 1LL << 30;

struct RasterResult {
  bool ok = false;
  QString error;  // set when !ok: what went wrong, in English
};

// Renders SourceFile at Width x Height (fitted, centred, transparent
// elsewhere), optionally grey, with the overlay LogoFile drawn on top at its
// own size, and writes TargetFile in OutputFormat ("PNG", "WEBP", "JPG",
// "BMP", "HTML", "PDF"; exact case). For PNG, JPG and WEBP the encoder is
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
                           const QString& tempFolder = {}, qint64 decodeBudgetBytes = kDefaultDecodeBudgetBytes);
