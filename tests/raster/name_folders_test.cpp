// Name patterns with "/": subfolders inside the destination, checked before
// the batch starts; through the engine and through glyphora-cli.
#include "batch/output_naming.h"
#include "platform/platform.h"
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace rasterfix;

namespace {

TEST(NamePatternFolders, AcceptedAndRefusedPatterns) {
  NameFields f;
  f.name = QStringLiteral("logo");
  f.ext = QStringLiteral("svg");
  f.width = QStringLiteral("64");
  f.height = QStringLiteral("32");
  f.format = QStringLiteral("png");
  f.index = 7;
  struct Row {
    const char* pattern;
    const char* file;     // the output's path below the destination, when accepted
    const char* problem;  // a word of the refusal, when refused
  };
  const Row rows[] = {
      {"{format}/{name}", "png/logo.png", nullptr},
      {"{width}x{height}/{name}", "64x32/logo.png", nullptr},
      {"a/b/c/{index}-{name}", "a/b/c/7-logo.png", nullptr},
      {"{name}.{ext}", "logo.svg.png", nullptr},
      {"{name}.{format}", "logo.png", nullptr},  // the extension is not added twice
      {"{name}.PNG", "logo.PNG", nullptr},
      {".hidden/{name}", ".hidden/logo.png", nullptr},
      {"..{name}/x", "..logo/x.png", nullptr},  // ".." only as a whole folder name
      {"/{name}", nullptr, "begins with \"/\""},
      {"/tmp/{name}", nullptr, "begins with \"/\""},
      {"../{name}", nullptr, "\"..\" as a folder"},
      {"a/../../{name}", nullptr, "\"..\" as a folder"},
      {"{name}/..", nullptr, "\"..\" as a folder"},
      {"./{name}", nullptr, "\".\" as a folder"},
      {"a//{name}", nullptr, "empty folder name"},
      {"{name}/", nullptr, "ends in a folder"},
      {"{name}/{nope}", nullptr, "unknown field {nope}"},
  };
  for (const Row& r : rows) {
    const QString pattern = QString::fromUtf8(r.pattern);
    const QString problem = NamePatternProblem(pattern, f);
    if (r.file) {
      EXPECT_TRUE(problem.isEmpty()) << r.pattern << ": " << problem.toStdString();
      EXPECT_EQ(PatternFileName(ExpandNamePattern(pattern, f), f.format), QString::fromUtf8(r.file)) << r.pattern;
    } else {
      EXPECT_TRUE(problem.contains(QString::fromUtf8(r.problem))) << r.pattern << ": " << problem.toStdString();
      EXPECT_TRUE(problem.startsWith(QStringLiteral("the name pattern"))) << problem.toStdString();
    }
  }
  // Each folder name has the file system's limit, not the whole path.
  const QString long250(250, QLatin1Char('a'));
  EXPECT_TRUE(NamePatternProblem(long250 + QLatin1Char('/') + long250, f).isEmpty());
  EXPECT_TRUE(NamePatternProblem(QString(256, QLatin1Char('a')) + QStringLiteral("/{name}"), f).contains("longer"));
}

// Two sizes of three drawings, one of them named in bytes that are not
// UTF-8, into folders made by the pattern; several workers.
TEST(NamePatternFolders, BatchWritesIntoSubfolders) {
  QTemporaryDir dir, tmp;
  const QString in = dir.filePath(QStringLiteral("in"));
  QDir().mkpath(in);
  const QString latin1 = platform::DecodeFileName(QByteArray("caf\xe9"));
  Write(in, QStringLiteral("a.svg"), FilledSvg("10", "10"));
  Write(in, QStringLiteral("b.svg"), FilledSvg("10", "10"));
  ASSERT_TRUE(platform::WriteWholeFile(in + QLatin1Char('/') + latin1 + QStringLiteral(".svg"), FilledSvg("10", "10"))
                  .isEmpty());
  const QString out = dir.filePath(QStringLiteral("out"));
  const auto r = Cli({QStringLiteral("rasterize"), QStringLiteral("--name"), QStringLiteral("{width}/{name}/icon"),
                      QStringLiteral("--size"), QStringLiteral("16x16"), QStringLiteral("--size"),
                      QStringLiteral("32x32"), QStringLiteral("--jobs"), QStringLiteral("3"), QStringLiteral("--dest"),
                      out, in},
                     tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  QStringList lines = Lines(r.out);
  lines.sort();
  QStringList want;
  for (const char* size : {"16", "32"})
    for (const char* name : {"a", "b", "caf\\xe9"})
      want << out + QLatin1Char('/') + QLatin1String(size) + QLatin1Char('/') + QLatin1String(name) +
                  QStringLiteral("/icon.png");
  want.sort();
  EXPECT_EQ(lines, want);
  // The folder keeps the name's own bytes (Qt's own listing cannot show it).
  for (const char* size : {"/16/", "/32/"})
    EXPECT_TRUE(platform::IsRegularFile(out + QLatin1String(size) + latin1 + QStringLiteral("/icon.png")));
  EXPECT_EQ(QImage(out + QStringLiteral("/32/a/icon.png")).size(), QSize(32, 32));

  // Run again: nothing is overwritten, the new files are numbered in the same folders.
  const auto again = Cli({QStringLiteral("rasterize"), QStringLiteral("--name"), QStringLiteral("{width}/{name}/icon"),
                          QStringLiteral("--size"), QStringLiteral("16x16"), QStringLiteral("--dest"), out,
                          in + QStringLiteral("/a.svg")},
                         tmp.path());
  ASSERT_EQ(again.exitCode, 0) << again.err.constData();
  EXPECT_EQ(Lines(again.out), QStringList{out + QStringLiteral("/16/a/icon (2).png")});
}

TEST(NamePatternFolders, RefusedBeforeAnythingIsWritten) {
  QTemporaryDir dir, tmp;
  const QString svg = Write(dir.path(), QStringLiteral("logo.svg"), FilledSvg("10", "10"));
  const QString out = dir.filePath(QStringLiteral("out"));
  for (const char* bad : {"../{name}", "/etc/{name}", "{name}//x", "sub/./{name}"}) {
    const auto r = Cli({QStringLiteral("rasterize"), QStringLiteral("--name"), QString::fromUtf8(bad),
                        QStringLiteral("--dest"), out, svg},
                       tmp.path());
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_TRUE(r.err.contains("name pattern")) << r.err.constData();
    EXPECT_TRUE(Tree(out).isEmpty()) << bad;
    EXPECT_TRUE(Tree(dir.path()).keys() == QStringList{QStringLiteral("logo.svg")}) << bad;
  }
}

// A run cut off after it announced an output in a subfolder, started again
// with its journal: the cut-off file goes and is written once more, so the
// tree is that of one run (no " (2)" copy beside it).
TEST(NamePatternFolders, JournalMendsCutOffOutputsInSubfolders) {
  QTemporaryDir dir, tmp;
  const QString in = dir.filePath(QStringLiteral("in"));
  QDir().mkpath(in);
  QStringList files;
  for (int i = 0; i < 3; ++i)
    files << Write(in, QStringLiteral("d%1.svg").arg(i), FilledSvg(QByteArray::number(10 + i), "10"));
  const QString out = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("run.journal"));
  const QStringList args = QStringList{QStringLiteral("rasterize"), QStringLiteral("--name"),
                                       QStringLiteral("{width}/{name}"), QStringLiteral("--size"),
                                       QStringLiteral("8x8"), QStringLiteral("--dest"), out, QStringLiteral("--journal"),
                                       journal} +
                           files;
  ASSERT_EQ(Cli(args, tmp.path()).exitCode, 0);
  const QMap<QString, QByteArray> oneRun = Tree(out);
  ASSERT_EQ(oneRun.keys(), (QStringList{QStringLiteral("8/d0.png"), QStringLiteral("8/d1.png"), QStringLiteral("8/d2.png")}));
  // Cut off as a kill leaves it: d1's names recorded and its file made, its end not.
  QByteArray cut;
  for (const QByteArray& line : testutil::ReadFile(journal).split('\n')) {
    cut += line + '\n';
    if (line.contains("\"names\"") && line.contains("d1.svg")) break;
  }
  testutil::WriteFile(journal, cut);
  QFile::remove(out + QStringLiteral("/8/d2.png"));  // never made before the kill
  const auto r = Cli(args, tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Tree(out), oneRun) << r.err.constData();
}

}  // namespace
