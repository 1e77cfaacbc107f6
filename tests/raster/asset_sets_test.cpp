// The built-in asset sets: each set's exact file tree as its platform names
// it, and glyphora-cli assets writing it through the batch.
#include "raster/asset_sets.h"
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace rasterfix;

namespace {

// Turns one output into a single line that can be compared with the table rows below. A PNG gives
// "path WxH". An ICO gives "path ico" plus its sides joined by commas, so sides 16, 32 and 48 give
// "favicon.ico ico 16,32,48". The other two kinds give the path plus "copy" or "manifest".
QString Describe(const AssetOutput& o) {
  switch (o.kind) {
    case AssetKind::Png:
      return QStringLiteral("%1 %2x%3").arg(o.path).arg(o.width).arg(o.height);
    case AssetKind::Ico: {
      QStringList sides;
      for (int s : o.icoSides) sides << QString::number(s);
      return o.path + QStringLiteral(" ico ") + sides.join(QLatin1Char(','));
    }
    case AssetKind::SvgCopy:
      return o.path + QStringLiteral(" copy");
    case AssetKind::WebManifest:
      return o.path + QStringLiteral(" manifest");
  }
  // Reached only when kind holds a value outside the four cases; the empty string then matches no
  // row.
  return {};
}

// One parameter row: a set id and the Describe lines its outputs must produce, in order.
struct SetRow {
  const char* id;
  std::vector<const char*> tree;  // for "logo", a drawing of 24 x 16
};

// Lets gtest name a failing row by its set id instead of dumping the struct's bytes.
void PrintTo(const SetRow& r, std::ostream* os) { *os << r.id; }

class AssetSetTree : public ::testing::TestWithParam<SetRow> {};

// Compares the whole ordered list, so an extra, missing or reordered output fails as surely as a
// wrong size.
TEST_P(AssetSetTree, ExactlyAsThePlatformNamesIt) {
  const SetRow& row = GetParam();
  QStringList got;
  // Every row is derived from the stem "logo" and the 24x16 drawing. Android hdpi at 1.5x gives
  // 36x24, and iOS @3x gives 72x48. The launcher, freedesktop and favicon rows have square sizes
  // that do not follow the drawing's 24x16.
  for (const AssetOutput& o : AssetSetOutputs(QString::fromLatin1(row.id), QStringLiteral("logo"), {24, 16}))
    got << Describe(o);
  QStringList want;
  for (const char* line : row.tree) want << QString::fromUtf8(line);
  EXPECT_EQ(got, want);
}

// The last row expects an unknown id to yield an empty list rather than any outputs.
INSTANTIATE_TEST_SUITE_P(
    Sets, AssetSetTree,
    ::testing::Values(
        SetRow{"android",
               {"drawable-mdpi/logo.png 24x16", "drawable-hdpi/logo.png 36x24", "drawable-xhdpi/logo.png 48x32",
                "drawable-xxhdpi/logo.png 72x48", "drawable-xxxhdpi/logo.png 96x64"}},
        SetRow{"android-launcher",
               {"mipmap-mdpi/logo.png 48x48", "mipmap-hdpi/logo.png 72x72", "mipmap-xhdpi/logo.png 96x96",
                "mipmap-xxhdpi/logo.png 144x144", "mipmap-xxxhdpi/logo.png 192x192"}},
        SetRow{"ios", {"logo.png 24x16", "logo@2x.png 48x32", "logo@3x.png 72x48"}},
        SetRow{"freedesktop",
               {"hicolor/16x16/apps/logo.png 16x16", "hicolor/22x22/apps/logo.png 22x22",
                "hicolor/24x24/apps/logo.png 24x24", "hicolor/32x32/apps/logo.png 32x32",
                "hicolor/48x48/apps/logo.png 48x48", "hicolor/64x64/apps/logo.png 64x64",
                "hicolor/128x128/apps/logo.png 128x128", "hicolor/256x256/apps/logo.png 256x256",
                "hicolor/512x512/apps/logo.png 512x512", "hicolor/scalable/apps/logo.svg copy"}},
        SetRow{"favicon",
               {"favicon.ico ico 16,32,48", "apple-touch-icon.png 180x180", "android-chrome-192x192.png 192x192",
                "android-chrome-512x512.png 512x512", "site.webmanifest manifest"}},
        SetRow{"no-such-set", {}}));

TEST(AssetSets, DensitiesRoundToWholePixels) {
  // 1.5 x 15 = 22.5 rounds up; a side never falls to 0.
  const QList<AssetOutput> outs = AssetSetOutputs(QStringLiteral("android"), QStringLiteral("a"), {15, 0.2});
  // The size check comes first, so outs[1] below is known to exist.
  ASSERT_EQ(outs.size(), 5);
  // Index 1 is the hdpi entry, second in the android order of the table above.
  EXPECT_EQ(Describe(outs[1]), QStringLiteral("drawable-hdpi/a.png 23x1"));
}

// Each profile must be built in, belong to the rasterize page and hold an asset-set value that
// FindAssetSet recognises.
TEST(AssetSets, ListedAsReadOnlyProfiles) {
  QStringList names;
  for (const Profile& p : AssetSetProfiles()) {
    EXPECT_TRUE(p.builtIn);
    EXPECT_EQ(p.page, QLatin1String(kProfilePageRasterize));
    EXPECT_TRUE(FindAssetSet(p.Value(QLatin1String(kAssetSetKey))));
    names << p.name;
  }
  // Equal counts mean there is one profile per set; this does not by itself rule out a duplicate
  // standing in for a missing one.
  EXPECT_EQ(names.size(), static_cast<int>(AssetSets().size()));
}

// Every set through glyphora-cli: the tree on disk is the table's, the
// pictures have their sizes, and a second run overwrites nothing.
TEST(CliAssets, WritesEachSetsTreeThroughTheBatch) {
  // dir holds the drawing and every set's output folder; tmp is handed to Cli separately, so
  // nothing from the runs lands among the outputs.
  QTemporaryDir dir, tmp;
  const QByteArray drawing = FilledSvg("24", "16", "#ff0000");
  const QString svg = Write(dir.path(), QStringLiteral("logo.svg"), drawing);
  for (const AssetSet& set : AssetSets()) {
    const QString id = QString::fromLatin1(set.id);
    const QString out = dir.filePath(QStringLiteral("out-") + id);
    // Each set goes through its own CLI run into its own "out-<id>" folder, with two jobs.
    const auto r = Cli({QStringLiteral("assets"), id, QStringLiteral("--jobs"), QStringLiteral("2"),
                        QStringLiteral("--dest"), out, svg},
                       tmp.path());
    ASSERT_EQ(r.exitCode, 0) << id.toStdString() << ": " << r.err.constData();
    QStringList want;
    for (const AssetOutput& o : AssetSetOutputs(id, QStringLiteral("logo"), {24, 16})) {
      want << o.path;
      const QString path = out + QLatin1Char('/') + o.path;
      // Only PNG entries have a pixel size to check; the ICO, the SVG copy and the manifest are
      // checked after the loop.
      if (o.kind == AssetKind::Png) {
        EXPECT_EQ(QImage(path).size(), QSize(o.width, o.height)) << path.toStdString();
      }
    }
    QStringList got = Tree(out).keys();
    // want is sorted so that it can be compared with the sorted keys of the tree on disk.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << id.toStdString();
    // The CLI prints one line per file written, so the line count equals the number of expected
    // files.
    EXPECT_EQ(Lines(r.out).size(), want.size());
  }
  // The pieces that are not pictures of the drawing.
  EXPECT_EQ(testutil::ReadFile(dir.filePath(QStringLiteral("out-freedesktop/hicolor/scalable/apps/logo.svg"))),
            drawing);
  // Three images in the ICO, one for each of its sides 16, 32 and 48.
  QImageReader ico(dir.filePath(QStringLiteral("out-favicon/favicon.ico")));
  EXPECT_EQ(ico.imageCount(), 3);
  const QJsonObject manifest =
      QJsonDocument::fromJson(testutil::ReadFile(dir.filePath(QStringLiteral("out-favicon/site.webmanifest"))))
          .object();
  // The manifest's name is the drawing's stem, here "logo".
  EXPECT_EQ(manifest.value(QStringLiteral("name")).toString(), QStringLiteral("logo"));
  const QJsonArray icons = manifest.value(QStringLiteral("icons")).toArray();
  ASSERT_EQ(icons.size(), 2);
  // The icon src is root-relative, the name a site serves it under.
  EXPECT_EQ(icons[0].toObject().value(QStringLiteral("src")).toString(), QStringLiteral("/android-chrome-192x192.png"));
  EXPECT_EQ(icons[1].toObject().value(QStringLiteral("sizes")).toString(), QStringLiteral("512x512"));

  // A second run into the same folder: every old file stays, the new ones are numbered.
  const QString ios = dir.filePath(QStringLiteral("out-ios"));
  // The bytes are captured before the second run, so the check at the end can prove the old file
  // was left untouched.
  const QByteArray before = testutil::ReadFile(ios + QStringLiteral("/logo@2x.png"));
  const auto again = Cli({QStringLiteral("assets"), QStringLiteral("ios"), QStringLiteral("--dest"), ios, svg}, tmp.path());
  ASSERT_EQ(again.exitCode, 0) << again.err.constData();
  // The number " (2)" goes before the extension and after any "@2x" or "@3x" suffix, and stdout
  // lists full paths.
  EXPECT_EQ(Lines(again.out), (QStringList{ios + QStringLiteral("/logo (2).png"), ios + QStringLiteral("/logo@2x (2).png"),
                                            ios + QStringLiteral("/logo@3x (2).png")}));
  EXPECT_EQ(testutil::ReadFile(ios + QStringLiteral("/logo@2x.png")), before);
}

// Several drawings' favicons: fixed names that would be numbered apart from
// the manifest naming them, so each drawing's set gets a folder of its own,
// whole and under the names a site serves; one drawing's set stays at the top.
TEST(CliAssets, SeveralDrawingsFaviconsEachGetTheirOwnFolder) {
  QTemporaryDir dir, tmp;
  const QString one = Write(dir.path(), QStringLiteral("shop.svg"), FilledSvg("24", "16", "#ff0000"));
  const QString two = Write(dir.path(), QStringLiteral("blog.svg"), FilledSvg("16", "16", "#0000ff"));
  // Both drawings go to one --dest folder in a single run.
  const QString out = dir.filePath(QStringLiteral("out"));
  const auto r = Cli({QStringLiteral("assets"), QStringLiteral("favicon"), QStringLiteral("--jobs"), QStringLiteral("2"),
                      QStringLiteral("--dest"), out, one, two},
                     tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  QStringList want;
  // Each stem's folder must hold the whole favicon set under its unnumbered names; only the paths
  // from AssetSetOutputs are used here.
  for (const QString stem : {QStringLiteral("blog"), QStringLiteral("shop")})
    for (const AssetOutput& o : AssetSetOutputs(QStringLiteral("favicon"), stem, {16, 16}))
      want << stem + QLatin1Char('/') + o.path;
  // Sorted to match the order of the tree's keys.
  want.sort();
  EXPECT_EQ(Tree(out).keys(), want);
  for (const QString stem : {QStringLiteral("blog"), QStringLiteral("shop")}) {
    const QJsonObject manifest =
        QJsonDocument::fromJson(testutil::ReadFile(out + QLatin1Char('/') + stem + QStringLiteral("/site.webmanifest")))
            .object();
    EXPECT_EQ(manifest.value(QStringLiteral("name")).toString(), stem);
    // Each src starts with "/", so appending it to the stem's folder gives the file inside that
    // folder; every icon the manifest names must exist there.
    for (const QJsonValue& icon : manifest.value(QStringLiteral("icons")).toArray())
      EXPECT_TRUE(QFileInfo(out + QLatin1Char('/') + stem + icon.toObject().value(QStringLiteral("src")).toString()).isFile());
  }
}

TEST(CliAssets, HelpNamesTheSetAndListsTheSets) {
  QTemporaryDir tmp;
  const auto r = Cli({QStringLiteral("assets"), QStringLiteral("--help")}, tmp.path());
  EXPECT_EQ(r.exitCode, 0);
  // The usage line names SET before the paths.
  EXPECT_TRUE(r.out.contains("Usage: glyphora-cli assets [options] [--] SET PATH...")) << r.out.constData();
  for (const AssetSet& set : AssetSets())
    EXPECT_TRUE(r.out.contains(QByteArray("\n  ") + set.id + ' ')) << set.id;
}

TEST(CliAssets, UnknownSetIsAUsageError) {
  QTemporaryDir dir, tmp;
  const QString svg = Write(dir.path(), QStringLiteral("logo.svg"), FilledSvg("24", "16"));
  const auto r = Cli({QStringLiteral("assets"), QStringLiteral("windows"), svg}, tmp.path());
  // A bad set name is a usage error with exit code 2, not a render failure.
  EXPECT_EQ(r.exitCode, 2);
  // The message lists the known ids in the same order as the table rows.
  EXPECT_TRUE(r.err.contains("android, android-launcher, ios, freedesktop, favicon")) << r.err.constData();
}

}  // namespace
