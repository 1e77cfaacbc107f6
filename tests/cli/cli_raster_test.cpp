// glyphora-cli rasterize and size, run as real processes.
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace rasterfix;

// A drawing 2in wide and 1in high prints "180 90", so inches are counted at 90 units each (2 × 90
// = 180, 1 × 90 = 90). Content that is not a drawing still prints "0 0". A missing file exits 1
// and names the file. A missing input is a usage error, which exits 2.
TEST(CliSize, PrintsIntrinsicSize) {
  QTemporaryDir dir;
  auto r =
      Cli({QStringLiteral("size"), Write(dir.path(), QStringLiteral("a.svg"), FilledSvg("2in", "1in"))}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, QByteArray("180 90\n"));
  // Only the output is checked for the junk file, not its exit code, so a zero size is all this
  // case requires.
  r = Cli({QStringLiteral("size"), Write(dir.path(), QStringLiteral("b.svg"), "junk")}, dir.path());
  EXPECT_EQ(r.out, QByteArray("0 0\n"));
  r = Cli({QStringLiteral("size"), dir.filePath(QStringLiteral("missing.svg"))}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("missing.svg"));
  // With no path after the command the exit code is 2, the usage code, kept apart from the 1 of a
  // file that cannot be read.
  EXPECT_EQ(Cli({QStringLiteral("size")}, dir.path()).exitCode, 2);
}

// Two drawings share the base name "one" (one.svg and sub/one.SVG), and two sizes are asked for.
// That gives four outputs that must be numbered into one destination. The same scan runs with one
// job and with two, and the files are compared byte for byte.
TEST(CliRasterize, FolderScanSizesAndJobsGiveIdenticalFiles) {
  QTemporaryDir src, tmp;
  QDir().mkpath(src.filePath(QStringLiteral("sub")));
  Write(src.path(), QStringLiteral("one.svg"), FilledSvg("200", "100"));
  // An upper-case extension in a subfolder is still found by the scan, and its base name collides
  // with the drawing at the top of the folder.
  Write(src.filePath(QStringLiteral("sub")), QStringLiteral("one.SVG"), FilledSvg("10", "10", "#00ff00"));
  // A file that is not SVG must be ignored by the scan; if it were taken the listing would hold
  // more than four lines.
  Write(src.path(), QStringLiteral("skip.png"), "x");
  // Index j - 1 holds the listed outputs of the run with j jobs, so the two runs can be compared
  // output by output below.
  QStringList outputs[2];
  for (int j : {1, 2}) {
    const QString dest = src.filePath(QStringLiteral("out%1").arg(j));
    // Both the separate-value form and the "=" form of --size are used. tmp is passed as Cli's
    // second argument and is checked for leftover files after the loop.
    const auto r = Cli(
        {QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("64x32"), QStringLiteral("--size=16x16"),
         QStringLiteral("--dest"), dest, QStringLiteral("--jobs"), QString::number(j), src.path()},
        tmp.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    outputs[j - 1] = Lines(r.out);
    // 2 drawings × 2 sizes = 4 listed outputs, one per line.
    ASSERT_EQ(outputs[j - 1].size(), 4);
    EXPECT_EQ(outputs[j - 1][0], dest + QStringLiteral("/one.png"));
    // Four outputs with the base name "one" in one folder take one.png, then " (2)", " (3)" and "
    // (4)". The fourth line must carry the last number.
    EXPECT_EQ(outputs[j - 1][3], dest + QStringLiteral("/one (4).png"));
    // The second listed output has the second requested size, 16x16.
    EXPECT_EQ(QImage(outputs[j - 1][1]).size(), QSize(16, 16));
  }
  // The byte comparison makes sure that running in parallel changes neither which output gets
  // which number nor any pixel.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(testutil::ReadFile(outputs[0][k]), testutil::ReadFile(outputs[1][k])) << k;
  // No plain file may be left in tmp after either run.
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());

  // --no-subfolders drops sub/one.SVG, so only one drawing is left. Its PDF takes the plain name
  // because nothing collides with it.
  const auto flat =
      Cli({QStringLiteral("rasterize"), QStringLiteral("--no-subfolders"), QStringLiteral("--format"),
           QStringLiteral("pdf"), QStringLiteral("--dest"), src.filePath(QStringLiteral("flat")), src.path()},
          tmp.path());
  EXPECT_EQ(flat.exitCode, 0) << flat.err.constData();
  EXPECT_EQ(Lines(flat.out), QStringList{src.filePath(QStringLiteral("flat/one.pdf"))});

  // The HTML page is titled with the program's title.
  const auto html =
      Cli({QStringLiteral("rasterize"), QStringLiteral("--no-subfolders"), QStringLiteral("--format"),
           QStringLiteral("html"), QStringLiteral("--dest"), src.filePath(QStringLiteral("html")), src.path()},
          tmp.path());
  EXPECT_EQ(html.exitCode, 0) << html.err.constData();
  // The page is read back from the destination, not from standard output.
  EXPECT_TRUE(
      testutil::ReadFile(src.filePath(QStringLiteral("html/one.html"))).contains("<title>KESTRIX - Glyphora</title>"));
}

// A drawing named on the command line is taken by the same rule as one a
// folder scan finds: "a.ſvg" (a long s) is in neither.
TEST(CliRasterize, NamedFilesAndFolderScansTakeTheSameDrawings) {
  QTemporaryDir dir, tmp;
  // Of these four names only B.SVG ends in ".svg", with the case ignored. A long s is not an "s",
  // and ".svgz" and ".svg.png" end in something else.
  const QString names[] = {QStringLiteral("a.\u017Fvg"), QStringLiteral("B.SVG"), QStringLiteral("c.svgz"),
                           QStringLiteral("d.svg.png")};
  for (const QString& name : names) Write(dir.path(), name, FilledSvg("10", "10"));
  const QString dest = dir.filePath(QStringLiteral("out"));
  // The scan of the whole folder, set against the named runs below.
  const auto scan = Cli({QStringLiteral("rasterize"), QStringLiteral("--dest"), dest, dir.path()}, tmp.path());
  EXPECT_EQ(scan.exitCode, 0) << scan.err.constData();
  // The scan writes exactly one file, and the upper-case drawing gets its output name with the
  // same case, B.png.
  EXPECT_EQ(Lines(scan.out), QStringList{dest + QStringLiteral("/B.png")});
  for (const QString& name : names) {
    const QString named = dir.filePath(QStringLiteral("named-") + name);
    // Each named run writes to its own destination folder, so the listing after it sees only that
    // run's files.
    const auto r = Cli({QStringLiteral("rasterize"), QStringLiteral("--dest"), named, dir.filePath(name)}, tmp.path());
    const bool svg = name == QLatin1String("B.SVG");
    // A named file that is rejected fails the run with exit 1, not the usage code 2, and makes no
    // output.
    EXPECT_EQ(r.exitCode, svg ? 0 : 1) << name.toStdString() << ": " << r.err.constData();
    EXPECT_EQ(QDir(named).entryList(QDir::Files), svg ? QStringList{QStringLiteral("B.png")} : QStringList{})
        << name.toStdString();
    if (!svg) {
      EXPECT_TRUE(r.err.contains("not an SVG file, skipped")) << name.toStdString() << ": " << r.err.constData();
    }
  }
}

// Three sizes in one run: 20000x20 and 0x5 fail, and 8x8 is still written. The whole run exits 1
// without crashing.
TEST(CliRasterize, ImpossibleSizeFailsThatOutputOnly) {
  QTemporaryDir dir, tmp;
  const QString svg = Write(dir.path(), QStringLiteral("pic.svg"), FilledSvg("10", "10"));
  const auto r = Cli({QStringLiteral("rasterize"), QStringLiteral("--format"), QStringLiteral("webp"),
                      QStringLiteral("--size"), QStringLiteral("20000x20"), QStringLiteral("--size"),
                      QStringLiteral("0x5"), QStringLiteral("--size"), QStringLiteral("8x8"), svg},
                     tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  // Without --dest the output is written beside the drawing. The one output that succeeds still
  // takes the plain name pic.webp, so the failed sizes used up no number.
  EXPECT_EQ(Lines(r.out), QStringList{dir.filePath(QStringLiteral("pic.webp"))});
  // Each failure is reported as the input path followed by the size in parentheses.
  EXPECT_TRUE(r.err.contains("pic.svg (20000x20)")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("pic.svg (0x5)")) << r.err.constData();
  EXPECT_FALSE(r.crashed);
}

// A drawing that takes the renderer down costs only its outputs, with a
// message, and leaves nothing behind: alone on the command line and beside
// another drawing (each in a worker process copied from the command's).
// The size after the one that failed is reported too, not left out.
TEST(CliRasterize, DrawingsThatAbortOrHangTheRendererFailWithAMessage) {
  // Each row gives a file name, its content, whether a healthy drawing is added to the run, a
  // message template with %1 standing for the drawing's path, and the --time-limit value as text.
  const struct {
    const char* name;
    QByteArray svg;
    bool withAnother;
    const char* reason;
    const char* timeLimit;  // generous where the drawing ends by itself: a busy machine starts workers slowly
  } rows[] = {
      {"aborts.svg", AbortingSvg(), false, "glyphora-cli: %1 (32x32): The worker crashed (Aborted)", "120"},
      {"hangs.svg", HangingSvg(), false, "glyphora-cli: %1 (32x32): Stopped after the time limit of 2 seconds\n", "2"},
      {"aborts.svg", AbortingSvg(), true, "glyphora-cli: %1 (32x32): The worker crashed (Aborted)", "120"},
      {"hangs.svg", HangingSvg(), true, "glyphora-cli: %1 (32x32): Stopped after the time limit of 2 seconds\n", "2"},
  };
  // Fresh folders for each row, so the empty checks at the end see only this row's leftovers.
  for (const auto& row : rows) {
    QTemporaryDir dir, tmp;
    const QString svg = Write(dir.path(), QLatin1String(row.name), row.svg);
    QStringList args{QStringLiteral("rasterize"),
                     QStringLiteral("--time-limit"),
                     QLatin1String(row.timeLimit),
                     QStringLiteral("--size"),
                     QStringLiteral("32x32"),
                     QStringLiteral("--size"),
                     QStringLiteral("16x16"),
                     QStringLiteral("--dest"),
                     dir.filePath(QStringLiteral("out")),
                     svg};
    // At two sizes the healthy drawing gives fine.png and fine (2).png. These are the only outputs
    // expected when a second drawing is added.
    if (row.withAnother) args << Write(dir.path(), QStringLiteral("fine.svg"), FilledSvg("10", "10"));
    const auto r = Cli(args, tmp.path());
    const QString what = QString::fromLatin1(row.name) + (row.withAnother ? " with another" : " alone");
    EXPECT_EQ(r.exitCode, 1) << what.toStdString() << r.err.constData();
    EXPECT_FALSE(r.crashed) << what.toStdString();
    // The message for the first size (32x32) is matched with the drawing's full path put in place
    // of %1.
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(row.reason).arg(svg).toUtf8())) << r.err.constData();
    // The second size (16x16) is not tried after the first one fails, but it is still reported as
    // not made.
    EXPECT_TRUE(r.err.contains((QStringLiteral("glyphora-cli: %1 (16x16): Not made: an earlier output of this file "
                                               "failed (")
                                    .arg(svg))
                                   .toUtf8()))
        << r.err.constData();
    const QStringList written = Lines(r.out);
    const QStringList wanted = row.withAnother ? QStringList{dir.filePath(QStringLiteral("out/fine.png")),
                                                             dir.filePath(QStringLiteral("out/fine (2).png"))}
                                               : QStringList{};
    EXPECT_EQ(written, wanted);
    // The destination holds exactly the listed files, so the failing drawing left no partial
    // output.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), written.size());
    // The totals count outputs, not files. The failing drawing's two sizes make "2 failed" both
    // alone and beside another drawing.
    EXPECT_TRUE(r.err.contains(row.withAnother ? "2 file(s), 2 output(s) written, 2 failed, "
                                               : "1 file(s), 0 output(s) written, 2 failed, "))
        << r.err.constData();
    // tmp must be wholly empty, folders included. Its listing is printed when it is not.
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << QDir(tmp.path()).entryList().join(' ').toStdString();
  }
}

// "--" ends the options of every command: names that begin with "-" are
// inputs after it (and unknown options without it).
TEST(CliRasterize, DoubleDashEndsTheOptions) {
  QTemporaryDir dir;
  // A name that begins with "-", which the parser would otherwise read as an option.
  const QString drawing = Write(dir.path(), QStringLiteral("-dash.svg"), FilledSvg("40", "20"));
  ASSERT_FALSE(drawing.isEmpty());
  // The names as a shell in that folder passes them.
  const QString before = QDir::currentPath();
  // The working directory is changed so the relative names below resolve as a shell in that folder
  // would resolve them. It is set back at the end.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // After "--" the name is an input. The output goes beside it at the --width and --height given,
  // 8x4.
  auto r = Cli({"rasterize", "--width", "8", "--height", "4", "--", "-dash.svg"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(QImage(dir.filePath(QStringLiteral("-dash.png"))).size(), QSize(8, 4));
  // Without "--" the same name is read as an unknown option, which is a usage error.
  EXPECT_EQ(Cli({"rasterize", "-dash.svg"}, dir.path()).exitCode, 2);
  r = Cli({"size", "--", "-dash.svg"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, QByteArray("40 20\n"));
  // size takes exactly one input. A second input is a usage error even after "--".
  EXPECT_EQ(Cli({"size", "--", "-dash.svg", "x.svg"}, dir.path()).exitCode, 2);
  // Sets back the working directory for the other tests that run in this process.
  QDir::setCurrent(before);
}

// A folder the outputs cannot go into is named, with the system's reason,
// before anything is rendered.
TEST(CliRasterize, AnUnwritableOutputFolderFailsBeforeAnyWork) {
  QTemporaryDir dir;
  const QString drawing = Write(dir.path(), QStringLiteral("a.svg"), FilledSvg("40", "20"));
  // A plain file sits where the destination path needs a folder.
  Write(dir.path(), QStringLiteral("file"), "not a folder");
  // The destination lies under that plain file, so it can never be created.
  const auto r = Cli({"rasterize", "--dest", dir.filePath(QStringLiteral("file/out")), drawing}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("cannot write to " + dir.filePath(QStringLiteral("file/out")).toUtf8() +
                             ": Not a directory"))
      << r.err.constData();
  // Nothing is listed on standard output, because the check fails before any drawing is rendered.
  EXPECT_TRUE(r.out.isEmpty());
}

// Every list holds one bad or incomplete option (a missing input, an unknown format or option, a
// size without WxH, zero jobs or time limit, a quality of 0, 101 or a word, and so on). Each one
// must give the usage code 2, never 1.
TEST(CliRasterize, UsageErrors) {
  QTemporaryDir dir;
  for (const QStringList& args :
       {QStringList{QStringLiteral("rasterize")}, QStringList{"rasterize", "--format", "gif", "x.svg"},
        QStringList{"rasterize", "--size", "12", "x.svg"}, QStringList{"rasterize", "--jobs", "0", "x.svg"},
        QStringList{"rasterize", "--overlay", "/nonexistent.png", "x.svg"},
        QStringList{"rasterize", "--bogus", "x.svg"}, QStringList{"rasterize", "--time-limit", "0", "x.svg"},
        QStringList{"rasterize", "--quality", "0", "x.svg"}, QStringList{"rasterize", "--quality", "101", "x.svg"},
        QStringList{"rasterize", "--quality", "high", "x.svg"},
        QStringList{"rasterize", "--background", "bluish", "x.svg"}, QStringList{"rasterize", "--page", "a3", "x.svg"},
        QStringList{"rasterize", "--existing", "overwrite", "x.svg"},
        QStringList{"rasterize", "--format", "pdf-vector", "--grayscale", "x.svg"}})
    EXPECT_EQ(Cli(args, dir.path()).exitCode, 2) << args.join(' ').toStdString();
}
