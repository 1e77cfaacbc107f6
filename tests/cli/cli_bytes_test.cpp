// File names are bytes: glyphora-cli rasterize, run as a real process, with
// names that are not UTF-8 given every way a batch takes them. Two names that
// differ only in such bytes must give two outputs, each of its own drawing,
// printed as they are on disk.
#include "byte_process.h"
#include "raster_fixtures.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/platform.h"

using namespace rasterfix;

namespace {

// Both decode to "caf\uFFFD" where bytes are replaced; the decoy is that name.
const QByteArray kRedName = "caf\xe9";
const QByteArray kBlueName = "caf\xe8";
const QByteArray kDecoyName = "caf\xef\xbf\xbd";

void WriteBytes(const QByteArray& path, const QByteArray& bytes) {
  ASSERT_TRUE(platform::WriteWholeFile(platform::DecodeFileName(path), bytes).isEmpty()) << path.constData();
}

void MakeFolder(const QByteArray& path) { ASSERT_TRUE(platform::MakeFolders(platform::DecodeFileName(path))); }

// The colour in the middle of a picture written by the batch (0 when there is none).
QRgb Middle(const QByteArray& path) {
  const platform::FileBytes file = platform::ReadRegularFile(platform::DecodeFileName(path), 1 << 24);
  const QImage image = QImage::fromData(file.bytes);
  if (image.isNull()) return 0;
  return image.pixel(image.width() / 2, image.height() / 2) & 0xffffff;
}

// A path of the test as an output line shows it: here only bytes that are
// not UTF-8 are above 0x7f, and only those are escaped.
QByteArray Shown(const QByteArray& path) {
  QByteArray out;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    out += b < 0x80 ? QByteArray(1, c) : "\\x" + QByteArray::number(b, 16);
  }
  return out;
}

// The names in a folder, as bytes, sorted.
QList<QByteArray> Names(const QByteArray& folder) {
  QList<QByteArray> names;
  if (DIR* d = ::opendir(folder.constData())) {
    while (dirent* e = ::readdir(d))
      if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0) names << e->d_name;
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class CliBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = QFile::encodeName(dir.path());
    in = root + "/in";
    MakeFolder(in);
    WriteBytes(in + "/" + kRedName + ".svg", FilledSvg("10", "10", "#ff0000"));
    WriteBytes(in + "/" + kBlueName + ".svg", FilledSvg("10", "10", "#0000ff"));
  }

  void TearDown() override { testutil::RemoveTree(root); }

  testutil::ProcessResult Cli(const QList<QByteArray>& args, const QByteArray& input = {},
                              const QByteArray& workingFolder = {}) {
    testutil::ByteRun run;
    run.program = QFile::encodeName(testutil::BinDir()) + "/glyphora-cli";
    run.args = QList<QByteArray>{"rasterize", "--size", "8x8"} + args;
    run.input = input;
    run.workingFolder = workingFolder;
    run.extraEnv = {"TMPDIR=" + QFile::encodeName(tmp.path())};
    return testutil::RunBytes(run);
  }

  // Two outputs in Folder, red and blue under their own names (+ Suffix,
  // printed as Shown), printed as escaped lines, and nothing else there.
  void ExpectTwoOutputs(const testutil::ProcessResult& r, const QByteArray& folder, const QList<QByteArray>& extra = {},
                        const QByteArray& suffix = {}, const QByteArray& shown = {}) {
    SCOPED_TRACE(folder.constData());
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(Middle(folder + "/" + kRedName + suffix + ".png"), 0xff0000u) << folder.constData();
    EXPECT_EQ(Middle(folder + "/" + kBlueName + suffix + ".png"), 0x0000ffu) << folder.constData();
    QList<QByteArray> expected = extra + QList<QByteArray>{kRedName + suffix + ".png", kBlueName + suffix + ".png"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);
    EXPECT_TRUE(r.out.contains(Shown(folder) + "/caf\\xe9" + shown + ".png\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains(Shown(folder) + "/caf\\xe8" + shown + ".png\n")) << r.out.constData();
    EXPECT_EQ(r.out.count('\n'), 2) << r.out.constData();
    EXPECT_FALSE(r.out.contains("\xef\xbf\xbd")) << r.out.constData();
  }

  QTemporaryDir dir, tmp;
  QByteArray root, in;
};

}  // namespace

// PATH arguments, absolute and relative, into a destination that is itself
// not UTF-8; then Replace over them, twice: still two files, each its own.
TEST_F(CliBytesTest, ArgumentsGiveTwoOutputsAndReplaceKeepsThemApart) {
  const QByteArray dest = root + "/d\xe9st";
  const QList<QByteArray> inputs{in + "/" + kRedName + ".svg", in + "/" + kBlueName + ".svg"};
  auto r = Cli(QList<QByteArray>{"--dest", dest} + inputs);
  ExpectTwoOutputs(r, dest);
  for (int run = 0; run < 2; ++run) {
    r = Cli(QList<QByteArray>{"--existing", "replace", "--dest", dest} + inputs);
    ExpectTwoOutputs(r, dest);
  }
  // A name pattern keeps the bytes of {name} and its own.
  r = Cli(QList<QByteArray>{"--dest", root + "/named", "--name", "{name}-\xff"} + inputs);
  ExpectTwoOutputs(r, root + "/named", {}, "-\xff", "-\\xff");
  // Relative names, outputs beside the inputs.
  r = Cli({kRedName + ".svg", kBlueName + ".svg"}, {}, in);
  ExpectTwoOutputs(r, in, {kRedName + ".svg", kBlueName + ".svg"});
}

// A --files-from list names the files by their bytes: newline or NUL
// separated, from a file or standard input. A file named with U+FFFD beside
// them is never rendered in their place.
struct ListRow {
  const char* name;
  bool nul;
  bool fromStdin;
};
void PrintTo(const ListRow& row, std::ostream* os) { *os << row.name; }

class CliBytesListTest : public CliBytesTest, public ::testing::WithParamInterface<ListRow> {};

TEST_P(CliBytesListTest, ListedNamesAreTheFilesOnDisk) {
  const ListRow& row = GetParam();
  WriteBytes(in + "/" + kDecoyName + ".svg", FilledSvg("10", "10", "#00ff00"));
  const char sep = row.nul ? '\0' : '\n';
  const QByteArray list = in + "/" + kRedName + ".svg" + sep + in + "/" + kBlueName + ".svg" + sep;
  const QByteArray listFile = root + "/list.txt";
  WriteBytes(listFile, list);
  const QByteArray dest = root + "/out";
  QList<QByteArray> args{"--dest", dest, "--files-from", row.fromStdin ? QByteArray("-") : listFile};
  if (row.nul) args << "--null";
  const auto r = Cli(args, row.fromStdin ? list : QByteArray());
  ExpectTwoOutputs(r, dest);
}

INSTANTIATE_TEST_SUITE_P(Lists, CliBytesListTest,
                         ::testing::Values(ListRow{"Lines", false, false}, ListRow{"Nul", true, false},
                                           ListRow{"LinesOnStdin", false, true}, ListRow{"NulOnStdin", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --keep-tree mirrors folders whose names differ only in such bytes into two
// folders, whether the tree is walked or its folders are given one by one.
TEST_F(CliBytesTest, KeepTreeMirrorsTwoFolders) {
  const QByteArray tree = root + "/tr\xe9s";  // the root too
  MakeFolder(tree + "/c\xe9");
  MakeFolder(tree + "/c\xe8");
  WriteBytes(tree + "/c\xe9/pic.svg", FilledSvg("10", "10", "#ff0000"));
  WriteBytes(tree + "/c\xe8/pic.svg", FilledSvg("10", "10", "#0000ff"));
  for (const QList<QByteArray>& paths :
       {QList<QByteArray>{tree}, QList<QByteArray>{tree + "/c\xe9", tree + "/c\xe8"}}) {
    const QByteArray dest = root + "/mirror" + QByteArray::number(paths.size());
    const auto r = Cli(QList<QByteArray>{"--keep-tree", tree, "--dest", dest} + paths);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(Names(dest), (QList<QByteArray>{"c\xe8", "c\xe9"}));
    EXPECT_EQ(Middle(dest + "/c\xe9/pic.png"), 0xff0000u);
    EXPECT_EQ(Middle(dest + "/c\xe8/pic.png"), 0x0000ffu);
    EXPECT_TRUE(r.out.contains(dest + "/c\\xe9/pic.png\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains(dest + "/c\\xe8/pic.png\n")) << r.out.constData();
  }
}

// A failure names the input the way the output lines do: escaped, both where
// the line starts and inside the renderer's reason.
TEST_F(CliBytesTest, FailuresNameTheInputEscaped) {
  const QByteArray broken = in + "/bro\xe9ken.svg";
  WriteBytes(broken, "<svg");
  const auto r = Cli({"--dest", root + "/out", broken});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("glyphora-cli: " + in + "/bro\\xe9ken.svg (8x8): cannot parse " + in + "/bro\\xe9ken.svg"))
      << r.err.constData();
  EXPECT_FALSE(r.err.contains("\xe9")) << r.err.constData();
}

// An overlay whose name is not UTF-8 is drawn like any other (it was left out
// without a word).
TEST_F(CliBytesTest, OverlayNamedInBytesIsDrawn) {
  QImage green(8, 8, QImage::Format_RGB32);
  green.fill(qRgb(0, 255, 0));
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
  }
  const QByteArray overlay = root + "/ov\xe9rlay.png";
  WriteBytes(overlay, png);
  const QByteArray dest = root + "/out";
  const auto r = Cli({"--overlay", overlay, "--dest", dest, in + "/" + kRedName + ".svg"});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Middle(dest + "/" + kRedName + ".png"), 0x00ff00u);
}

// "size" measures the file named, not another whose name reads the same once
// such bytes are replaced; a problem names it escaped.
TEST_F(CliBytesTest, SizeMeasuresTheFileNamed) {
  WriteBytes(in + "/tall\xe9.svg", FilledSvg("10", "20"));
  WriteBytes(in + "/tall" + kDecoyName.mid(3) + ".svg", FilledSvg("77", "77"));
  testutil::ByteRun run;
  run.program = QFile::encodeName(testutil::BinDir()) + "/glyphora-cli";
  run.args = {"size", in + "/tall\xe9.svg"};
  auto r = testutil::RunBytes(run);
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, "10 20\n");
  run.args = {"size", in + "/gone\xe9.svg"};
  r = testutil::RunBytes(run);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.startsWith("glyphora-cli: " + in + "/gone\\xe9.svg: ")) << r.err.constData();
}
