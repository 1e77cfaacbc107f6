// The output formats of a rasterize batch, in the order of the "Output
// Format:" list. Stored settings keep a format by its name, so new formats
// only ever join at the end.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Every format, in the order of OutputFormats().
enum class OutputFormat { Png, Webp, Jpg, Bmp, Html, Pdf, PdfVector, Ico, Avif, Tiff, PngPalette };

struct OutputFormatInfo {
  OutputFormat id;
  QString name;       // as the list shows it and settings store it: "PNG"
  QString extension;  // of its files, lower case, no dot: "png"
  QString cliName;    // the word glyphora-cli's --format takes: "png", "pdf-vector"
};

const std::vector<OutputFormatInfo>& OutputFormats();

// The names, in list order.
QStringList OutputFormatNames();

// The row of Format.
const OutputFormatInfo& FormatInfo(OutputFormat format);
// The format named exactly Name (letter case counts); null when none is.
const OutputFormatInfo* FindOutputFormat(const QString& name);
// The format whose command-line word is Word (any letter case); null when none is.
const OutputFormatInfo* FindOutputFormatByCliName(const QString& word);
