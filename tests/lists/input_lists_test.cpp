// The input lists' rules: type tests, icon keys, the size column and the
// folder scan (order, filter, subfolders, link loops).
#include "lists/input_lists.h"
#include "core/window_rules.h"
#include "lists/input_adders.h"
#include "test_util.h"
#include "ui/icon_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cctype>

// Holds one path with the results expected from the rasterize test (drawings) and from the
// vectorize test (pictures).
struct TypeCase {
  const char* path;
  bool raster;
  bool vector;
};

class TypeTest : public ::testing::TestWithParam<TypeCase> {};

// Only the last extension decides, with ASCII case ignored. So ".svg" alone counts and
// "map.v2.svg" counts, a README inside a folder named d.svg does not, and svgz and jfif are
// refused by both.
TEST_P(TypeTest, ExtensionDecides) {
  const TypeCase& c = GetParam();
  EXPECT_EQ(IsSupportedRasterizeInput(QString::fromUtf8(c.path)), c.raster) << c.path;
  EXPECT_EQ(IsSupportedVectorizeInput(QString::fromUtf8(c.path)), c.vector) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Inputs, TypeTest,
                         ::testing::Values(TypeCase{"/d/a.svg", true, false}, TypeCase{"/d/B.SVG", true, false},
                                           TypeCase{"/d/c.svgz", false, false}, TypeCase{"/d/notes.txt", false, false},
                                           TypeCase{"/d/photo.JPEG", false, true},
                                           TypeCase{"/d/photo.jfif", false, false}, TypeCase{"/d/x.TiFf", false, true},
                                           TypeCase{"/d/y.webp", false, true}, TypeCase{"/d.svg/README", false, false},
                                           TypeCase{"/d/.svg", true, false}, TypeCase{"/d/map.v2.svg", true, false},
                                           TypeCase{"/d/\xC3\x87.PNG", false, true}),
                         [](const ::testing::TestParamInfo<TypeCase>& info) {
                           // Builds a test name by turning each byte that is not an ASCII letter
                           // or digit into '_' and appending the index. For example, "/d/a.svg"
                           // becomes "_d_a_svg_0", and each byte of the two-byte Ç becomes its own
                           // '_'.
                           std::string name;
                           for (const char* p = info.param.path; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name + "_" + std::to_string(info.index);
                         });

// Ordinary files share one key per lowercased extension. Programs (.EXE, .scr) are keyed by their
// full path with case kept, so each can have its own icon. No extension gives "<noext>", since the
// dot in "x.d" belongs to a folder.
TEST(IconKey, SharedByExtensionOwnForPrograms) {
  EXPECT_EQ(IconKeyOf(QStringLiteral("/x/a.SVG")), QStringLiteral(".svg"));
  EXPECT_EQ(IconKeyOf(QStringLiteral("/x/b.svg")), QStringLiteral(".svg"));
  EXPECT_EQ(IconKeyOf(QStringLiteral("/x/Tool.EXE")), QStringLiteral("/x/Tool.EXE"));
  EXPECT_EQ(IconKeyOf(QStringLiteral("/x/s.scr")), QStringLiteral("/x/s.scr"));
  EXPECT_EQ(IconKeyOf(QStringLiteral("/x.d/README")), QStringLiteral("<noext>"));

  // Traced: both SVGs share one index and each .exe gets its own, so there are 3 entries. Names
  // count from 0, so the third is "icon_2". After Clear the indices start again at 0.
  TIconCache cache;
  const int svg = cache.GetFileIconIndex(QStringLiteral("/x/a.SVG"));
  EXPECT_EQ(cache.GetFileIconIndex(QStringLiteral("/y/b.svg")), svg);
  const int x = cache.GetFileIconIndex(QStringLiteral("/x/x.exe"));
  const int y = cache.GetFileIconIndex(QStringLiteral("/x/y.exe"));
  EXPECT_NE(x, y);
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_EQ(cache.NameAt(2), QStringLiteral("icon_2"));
  EXPECT_FALSE(cache.IconAt(svg).isNull());
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_TRUE(cache.IconIndexMap().isEmpty());
  EXPECT_EQ(cache.GetFileIconIndex(QStringLiteral("/x/x.exe")), 0);
}

// 1048576 bytes is shown as "1,048,576" in en-US and "1.048.576" in German; an empty file gives
// "0" and a removed file gives "-1".
TEST(FileSize, GroupedByLocaleAndMinusOneWhenMissing) {
  QTemporaryDir dir;
  const QString empty = dir.filePath(QStringLiteral("empty.svg"));
  const QString big = dir.filePath(QStringLiteral("big.svg"));
  testutil::WriteFile(empty, {});
  testutil::WriteFile(big, QByteArray(1048576, 'x'));
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(FileSizeText(empty, en), QStringLiteral("0"));
  EXPECT_EQ(FileSizeText(big, en), QStringLiteral("1,048,576"));
  EXPECT_EQ(FileSizeText(big, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1.048.576"));
  QFile::remove(big);
  EXPECT_EQ(FileSizeText(big, en), QStringLiteral("-1"));
}

namespace {
// The svg flag selects which type test filters files, and descend answers whether subfolders are
// entered. With stopAfter 5, keepGoing returns true on calls 1 to 4 and false on the 5th, while -1
// never stops. The result is in the order add was called.
QStringList Scan(const QString& dir, bool svg, bool descend, int stopAfter = -1) {
  QStringList got;
  FolderScanHooks hooks;
  hooks.accept = svg ? &IsSupportedRasterizeInput : &IsSupportedVectorizeInput;
  hooks.add = [&](const QString& p) { got.append(p); };
  hooks.descend = [descend] { return descend; };
  int entries = 0;
  hooks.keepGoing = [&] { return stopAfter < 0 || ++entries < stopAfter; };
  ScanFolderDepthFirst(dir, hooks);
  return got;
}

}  // namespace

// Hidden files are included, while svgz, txt and png are filtered out. Within a folder, files come
// first, sorted by name with case ignored and numbers compared by value (a9 before a10).
// Subfolders follow in the same order (Asub before sub), each walked fully before the next.
TEST(FolderScan, FiltersTypesAndWalksDepthFirstInNameOrder) {
  QTemporaryDir root;
  for (const char* f : {"a.svg", "B.SVG", "c.svgz", "notes.txt", ".hidden.svg", "pic.png", "a10.svg", "a9.svg"})
    testutil::WriteFile(root.filePath(QLatin1String(f)), "x");
  QDir(root.path()).mkpath(QStringLiteral("sub/deeper"));
  QDir(root.path()).mkpath(QStringLiteral("Asub"));
  testutil::WriteFile(root.filePath(QStringLiteral("sub/d.svg")), "x");
  testutil::WriteFile(root.filePath(QStringLiteral("sub/deeper/e.svg")), "x");
  testutil::WriteFile(root.filePath(QStringLiteral("Asub/f.svg")), "x");

  // Expected: each folder's files by name (numbers by value, letter case
  // aside), then its subfolders in the same order, depth first.
  QStringList expected;
  for (const char* f :
       {".hidden.svg", "a.svg", "a9.svg", "a10.svg", "B.SVG", "Asub/f.svg", "sub/d.svg", "sub/deeper/e.svg"})
    expected.append(root.filePath(QLatin1String(f)));
  EXPECT_EQ(Scan(root.path(), true, true), expected);
  // A trailing separator on the folder does not double it.
  EXPECT_EQ(Scan(root.path() + QLatin1Char('/'), true, true), expected);

  // Without descending, only the five root files remain.
  const QStringList flat = Scan(root.path(), true, false);
  EXPECT_EQ(flat, expected.mid(0, 5));
  for (const QString& p : flat) EXPECT_FALSE(p.contains(QStringLiteral("/sub/"))) << p.toStdString();
  // The picture filter keeps only pic.png, and a missing folder gives an empty list rather than
  // failing.
  EXPECT_EQ(Scan(root.path(), false, true), QStringList{root.filePath(QStringLiteral("pic.png"))});
  EXPECT_TRUE(Scan(root.filePath(QStringLiteral("missing")), true, true).isEmpty());
}

// a/b/loop points at the root, an ancestor of itself, and the scan is expected to skip it. a/side
// leads to a folder outside the walked path and is followed, so two.svg appears both through
// a/side and through other. Both lists are sorted, so order plays no part in the comparison.
TEST(FolderScan, LinkBackToAnAncestorEndsAndOtherLinksAreFollowed) {
  QTemporaryDir root;
  QDir(root.path()).mkpath(QStringLiteral("a/b"));
  QDir(root.path()).mkpath(QStringLiteral("other"));
  testutil::WriteFile(root.filePath(QStringLiteral("a/b/one.svg")), "x");
  testutil::WriteFile(root.filePath(QStringLiteral("other/two.svg")), "x");
  ASSERT_EQ(::symlink(QFile::encodeName(root.path()).constData(),
                      QFile::encodeName(root.filePath(QStringLiteral("a/b/loop"))).constData()),
            0);
  ASSERT_EQ(::symlink("../other", QFile::encodeName(root.filePath(QStringLiteral("a/side"))).constData()), 0);
  QStringList got = Scan(root.path(), true, true);
  got.sort();
  QStringList expected = {root.filePath(QStringLiteral("a/b/one.svg")), root.filePath(QStringLiteral("a/side/two.svg")),
                          root.filePath(QStringLiteral("other/two.svg"))};
  expected.sort();
  EXPECT_EQ(got, expected);
}

TEST(FolderScan, KeepGoingFalseStopsTheWalk) {
  QTemporaryDir root;
  // With 20 matching files and stopAfter 5, exactly 5 are expected to be added.
  for (int i = 0; i < 20; ++i) testutil::WriteFile(root.filePath(QStringLiteral("f%1.svg").arg(i)), "x");
  EXPECT_EQ(Scan(root.path(), true, true, 5).size(), 5);
}

// HelpAddress lowercases ASCII letters only (the Ç stays) and turns spaces into hyphens under
// /help/. ResultFolderFor turns the exact, case-sensitive "Same Folder as Original" into the
// source's folder: "/" for "/x.svg", "." for a bare name, and empty for an empty source. Any other
// setting is returned as is.
TEST(WindowRules, HelpAddressAndResultFolder) {
  EXPECT_EQ(HelpAddress(QStringLiteral("Glyphora Pro Ç"), QStringLiteral("h.example")),
            QStringLiteral("http://h.example/help/glyphora-pro-Ç/"));
  EXPECT_EQ(ResultFolderFor(QStringLiteral("Same Folder as Original"), QStringLiteral("/a/x.svg")),
            QStringLiteral("/a"));
  EXPECT_EQ(ResultFolderFor(QStringLiteral("Same Folder as Original"), QString()), QString());
  EXPECT_EQ(ResultFolderFor(QStringLiteral("same folder as original"), QStringLiteral("/a/x.svg")),
            QStringLiteral("same folder as original"));
  EXPECT_EQ(ResultFolderFor(QStringLiteral("/out/"), QStringLiteral("/a/x.svg")), QStringLiteral("/out/"));
  EXPECT_EQ(ResultFolderFor(QStringLiteral("Same Folder as Original"), QStringLiteral("/x.svg")), QStringLiteral("/"));
  EXPECT_EQ(ResultFolderFor(QStringLiteral("Same Folder as Original"), QStringLiteral("x.svg")), QStringLiteral("."));
}
