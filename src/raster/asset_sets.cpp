/*
 * Holds the built-in asset sets as data: a fixed table of sets, and for a chosen set id the files
 * it writes, each with a path relative to the destination, a kind and, for pictures, a pixel size.
 * Picture sides come either from the drawing's natural size times a density scale or from fixed
 * icon sides. The android-chrome names are shared with WebManifest, so the manifest names the
 * files the favicon set writes. AssetSetProfiles turns the same table into read-only profiles.
 */
#include "raster/asset_sets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// Android's density buckets and their scale against mdpi (160 dpi).
struct Density {
  const char* name;
  double scale;
};
// Ordered smallest to largest, so both Android sets emit their folders from mdpi up; the 48 dp
// launcher icon comes out as 48, 72, 96, 144 and 192 pixels.
constexpr Density kAndroidDensities[] = {
    {"mdpi", 1.0}, {"hdpi", 1.5}, {"xhdpi", 2.0}, {"xxhdpi", 3.0}, {"xxxhdpi", 4.0}};
// A launcher icon is 48 dp square.
constexpr int kLauncherDp = 48;
constexpr int kFreedesktopSides[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
constexpr int kFaviconIcoSides[] = {16, 32, 48};
constexpr int kAppleTouchSide = 180;
constexpr int kAndroidChromeSides[] = {192, 512};

// Rounds half away from zero and never goes below one pixel: 33 at 1.5 gives 49.5, rounded to 50;
// a natural side of 0.3 at 1x gives 0, raised to 1.
int Scaled(double side, double scale) { return std::max(1, static_cast<int>(std::lround(side * scale))); }

AssetOutput Png(const QString& path, int w, int h) { return {path, AssetKind::Png, w, h, {}}; }

// The one source of these names: the favicon set's PNG paths and the manifest's src entries both
// come from here.
QString ChromeIconName(int side) { return QStringLiteral("android-chrome-%1x%1.png").arg(side); }

}  // namespace

// Built once on the first call; FindAssetSet hands out pointers into this vector, and they stay
// valid for the rest of the program.
const std::vector<AssetSet>& AssetSets() {
  static const std::vector<AssetSet> sets = {
      {"android", "Android drawables",
       "drawable-mdpi/ to drawable-xxxhdpi/: the drawing at 1x, 1.5x, 2x, 3x and 4x its own size"},
      {"android-launcher", "Android launcher icon",
       "mipmap-mdpi/ to mipmap-xxxhdpi/: a 48 dp square icon at 48, 72, 96, 144 and 192 pixels"},
      {"ios", "iOS @1x @2x @3x", "name.png, name@2x.png and name@3x.png: the drawing at 1x, 2x and 3x its own size"},
      {"freedesktop", "Freedesktop icon theme",
       "hicolor/NxN/apps/name.png for 16, 22, 24, 32, 48, 64, 128, 256 and 512, and hicolor/scalable/apps/name.svg"},
      {"favicon", "Website favicons",
       "favicon.ico (16, 32, 48), apple-touch-icon.png (180), android-chrome-192x192.png, "
       "android-chrome-512x512.png and site.webmanifest"},
  };
  return sets;
}

const AssetSet* FindAssetSet(const QString& id) {
  for (const AssetSet& s : AssetSets())
    if (id == QLatin1String(s.id)) return &s;
  return nullptr;
}

QList<AssetOutput> AssetSetOutputs(const QString& id, const QString& stem, const NaturalSize& natural) {
  QList<AssetOutput> out;
  if (id == QLatin1String("android")) {
    for (const Density& d : kAndroidDensities)
      out << Png(QStringLiteral("drawable-%1/%2.png").arg(QLatin1String(d.name), stem), Scaled(natural.width, d.scale),
                 Scaled(natural.height, d.scale));
  } else if (id == QLatin1String("android-launcher")) {
    for (const Density& d : kAndroidDensities) {
      const int side = Scaled(kLauncherDp, d.scale);
      out << Png(QStringLiteral("mipmap-%1/%2.png").arg(QLatin1String(d.name), stem), side, side);
    }
  } else if (id == QLatin1String("ios")) {
    // The 1x picture still goes through Scaled, so a natural size of 20.4 x 10.6 gives 20 x 11 and
    // a zero side gives 1.
    out << Png(stem + QStringLiteral(".png"), Scaled(natural.width, 1), Scaled(natural.height, 1));
    for (int scale : {2, 3})
      out << Png(QStringLiteral("%1@%2x.png").arg(stem).arg(scale), Scaled(natural.width, scale),
                 Scaled(natural.height, scale));
  } else if (id == QLatin1String("freedesktop")) {
    for (int side : kFreedesktopSides)
      out << Png(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(side).arg(stem), side, side);
    out << AssetOutput{QStringLiteral("hicolor/scalable/apps/%1.svg").arg(stem), AssetKind::SvgCopy, 0, 0, {}};
  } else if (id == QLatin1String("favicon")) {
    // The icon's entries follow kFaviconIcoSides in order, 16, 32 then 48; width and height stay 0
    // because one file holds several sides.
    out << AssetOutput{QStringLiteral("favicon.ico"), AssetKind::Ico, 0, 0, QList<int>(std::begin(kFaviconIcoSides), std::end(kFaviconIcoSides))};
    out << Png(QStringLiteral("apple-touch-icon.png"), kAppleTouchSide, kAppleTouchSide);
    for (int side : kAndroidChromeSides) out << Png(ChromeIconName(side), side, side);
    out << AssetOutput{QStringLiteral("site.webmanifest"), AssetKind::WebManifest, 0, 0, {}};
  }
  return out;
}

bool AssetSetHasFixedNames(const QString& id) { return id == QLatin1String("favicon"); }

QByteArray WebManifest(const QString& stem) {
  QJsonArray icons;
  // Each src is a root path, '/' plus the name the favicon set writes, e.g.
  // /android-chrome-192x192.png with sizes 192x192.
  for (int side : kAndroidChromeSides)
    icons.append(QJsonObject{{QStringLiteral("src"), QLatin1Char('/') + ChromeIconName(side)},
                             {QStringLiteral("sizes"), QStringLiteral("%1x%1").arg(side)},
                             {QStringLiteral("type"), QStringLiteral("image/png")}});
  const QJsonObject manifest{{QStringLiteral("name"), stem},
                             {QStringLiteral("short_name"), stem},
                             {QStringLiteral("icons"), icons},
                             {QStringLiteral("theme_color"), QStringLiteral("#ffffff")},
                             {QStringLiteral("background_color"), QStringLiteral("#ffffff")},
                             {QStringLiteral("display"), QStringLiteral("standalone")}};
  return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// One profile per set, in the table's order, each on the Rasterize page with AssetSet set to the
// set's id and marked built in.
QList<Profile> AssetSetProfiles() {
  QList<Profile> profiles;
  for (const AssetSet& s : AssetSets()) {
    Profile p;
    p.name = QString::fromUtf8(s.title);
    p.page = QString::fromLatin1(kProfilePageRasterize);
    p.values = {{QString::fromLatin1(kAssetSetKey), QString::fromLatin1(s.id)}};
    p.builtIn = true;
    p.description = QString::fromUtf8(s.description);
    profiles << p;
  }
  return profiles;
}
