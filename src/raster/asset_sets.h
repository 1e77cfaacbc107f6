// The built-in asset sets: the files Android, iOS, a freedesktop icon theme
// and a website expect from one drawing, with the folder and file names
// those platforms use. Each set is a list of outputs computed from the
// drawing's name and its own size; the "asset" job (asset_job.h) writes them.
#pragma once

#include "core/profile_store.h"
#include "raster/svg_render.h"

#include <QList>
#include <QString>
#include <vector>

enum class AssetKind {
  Png,          // the drawing fitted into Width x Height, centred
  Ico,          // one icon file with an entry per side in IcoSides
  SvgCopy,      // the drawing itself, byte for byte
  WebManifest,  // the web app manifest naming the set's PNG icons
};

struct AssetOutput {
  QString path;  // relative to the destination: "drawable-hdpi/logo.png"
  AssetKind kind = AssetKind::Png;
  int width = 0;  // Png: the picture's size
  int height = 0;
  QList<int> icoSides;  // Ico: the entries' sides, in order

  bool operator==(const AssetOutput&) const = default;
};

struct AssetSet {
  const char* id;           // the command line's word: "android", "ios", ...
  const char* title;        // the profile's name: "Android drawables"
  const char* description;  // one line: what it writes
};

// The sets: android (drawables), android-launcher, ios, freedesktop, favicon.
const std::vector<AssetSet>& AssetSets();
const AssetSet* FindAssetSet(const QString& id);

// The largest side an asset set writes: a drawing whose own size scaled by
// the set's densities goes beyond it is refused.
inline constexpr int kMaxAssetSide = 16384;

// The outputs of set Id for a drawing named Stem (its file name without
// ".svg") of natural size Natural (CSS pixels: a density of 1, "mdpi", "@1x").
// Densities multiply the natural size, each side rounded to the nearest pixel
// and at least 1. Icon sets (android-launcher, freedesktop, favicon) are
// squares of fixed sides whatever the drawing's size. Empty for an unknown set.
QList<AssetOutput> AssetSetOutputs(const QString& id, const QString& stem, const NaturalSize& natural);

// True for a set whose file names do not carry the drawing's name (favicon:
// a site's icons have fixed names at its root). In a batch of several
// drawings each drawing's set then goes into a folder of its own, named as
// the drawing, so that every folder is a whole set under the names the
// platform looks for, its manifest naming the icons beside it.
bool AssetSetHasFixedNames(const QString& id);

// The "site.webmanifest" of the favicon set: JSON naming Stem and the two
// android-chrome icons.
QByteArray WebManifest(const QString& stem);

// The sets as read-only profiles of the Rasterize page (key "AssetSet"), for
// the profile list.
inline const char* const kAssetSetKey = "AssetSet";
QList<Profile> AssetSetProfiles();
