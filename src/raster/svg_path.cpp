#include "raster/svg_path.h"

bool IsSvgPath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < slash || path.size() - dot != 4) return false;
  // ASCII folding only: Unicode case folding would take "ſ" and "K" (the
  // Kelvin sign) for letters of the extension.
  static constexpr char16_t kExtension[] = u"svg";
  for (int i = 0; i < 3; ++i) {
    char16_t c = path[dot + 1 + i].unicode();
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != kExtension[i]) return false;
  }
  return true;
}
