// Small SVG and picture fixtures made in the tests.
#pragma once

#include "raster/output_formats.h"
#include "raster/resize_svg.h"
#include "raster/svg_render.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

namespace rasterfix {

// One output of Source at Size in Format; the rest as a fresh job has it.
inline OutputJob OneOutput(const QString& source, QSize size, OutputFormat format = OutputFormat::Png,
                           const QString& tempFolder = {}) {
  OutputJob job;
  job.sourcePath = source;
  job.size = size;
  job.outputFormat = format;
  job.tempFolder = tempFolder;
  return job;
}

// The format of the "Output Format:" list named Name ("PDF (vector)").
inline OutputFormat FormatNamed(const QString& name) {
  const OutputFormatInfo* f = FindOutputFormat(name);
  EXPECT_NE(f, nullptr) << name.toStdString();
  return f ? f->id : OutputFormat::Png;
}

// A drawing of natural size W x H filled with one colour.
inline QByteArray FilledSvg(const QByteArray& w, const QByteArray& h, const QByteArray& fill = "#0000ff",
                            const QByteArray& extra = {}) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" " + extra +
         "><rect x=\"-1000\" y=\"-1000\" width=\"5000\" height=\"5000\" fill=\"" + fill + "\"/></svg>";
}

// Drawings that take the renderer down: librsvg 2.54 aborts the whole
// process (a Rust panic) on an empty filter region, and takes practically
// forever on a turbulence with a huge octave count.
inline QByteArray FilterSvg(const QByteArray& filter) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + filter +
         "<rect width=\"10\" height=\"10\" filter=\"url(#f)\"/></svg>";
}
inline QByteArray AbortingSvg() {
  return FilterSvg("<filter id=\"f\" x=\"0.5\" y=\"0.5\" width=\"0\" height=\"1\"><feFlood/><feTile/></filter>");
}
inline QByteArray HangingSvg() {
  return FilterSvg("<filter id=\"f\"><feTurbulence baseFrequency=\"0.05\" numOctaves=\"1000000000\"/></filter>");
}

inline QByteArray Utf16LeWithBom(const QByteArray& ascii) {
  QByteArray out("\xFF\xFE", 2);
  for (char c : ascii) out.append(c).append('\0');
  return out;
}

// Every file below Dir, hidden ones too: relative path -> bytes.
inline QMap<QString, QByteArray> Tree(const QString& dir) {
  QMap<QString, QByteArray> files;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(dir).relativeFilePath(path)] = testutil::ReadFile(path);
  }
  return files;
}

inline QString Write(const QString& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir + QLatin1Char('/') + name;
  testutil::WriteFile(path, bytes);
  return path;
}

// glyphora-cli run as a real process, its temporary folder under Tmp.
inline testutil::ProcessResult Cli(const QStringList& args, const QString& tmp) {
  return testutil::Run(testutil::BinDir() + QStringLiteral("/glyphora-cli"), args, 120000,
                       {QStringLiteral("TMPDIR=") + tmp});
}

inline QStringList Lines(const QByteArray& out) {
  return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline RasterPicture Blank(int w, int h) {
  RasterPicture p;
  p.width = w;
  p.height = h;
  p.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  return p;
}

// B, G, R, A of a pixel.
struct Px {
  int b, g, r, a;
  bool operator==(const Px&) const = default;
};
inline Px At(const RasterPicture& p, int x, int y) {
  const std::uint8_t* q = p.row(y) + x * 4;
  return {q[0], q[1], q[2], q[3]};
}
inline void PrintTo(const Px& p, std::ostream* os) {
  *os << "BGRA(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

}  // namespace rasterfix
