/*
 * Scans an SVG text for file references and reports the first one that exists but is neither a
 * regular file nor a folder, so the loader can refuse the drawing before parsing it. Matches are
 * stripped of fragments, resolved against the drawing's folder, then checked with stat.
 */
#include "raster/svg_references.h"

#include "platform/platform.h"

#include <sys/stat.h>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

QString SpecialFileReferencedBy(const QString& svgPath, const QByteArray& text) {
  static const QRegularExpression reference(QStringLiteral(
      R"re((?:\bhref\s*=\s*|@import\s+)(?:"([^"]*)"|'([^']*)')|\burl\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]*))\s*\))re"));
  const QUrl base = QUrl::fromLocalFile(QFileInfo(svgPath).absolutePath() + QLatin1Char('/'));
  const QString source = QString::fromUtf8(text);
  for (auto it = reference.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString target;
    // Only one group captures per match: a quoted href or @import value, or a url() value in
    // double, single or no quotes.
    for (int g = 1; g <= 5 && target.isEmpty(); ++g) target = m.captured(g);
    target = target.section(QLatin1Char('#'), 0, 0).trimmed();
    if (target.isEmpty()) continue;  // a reference inside the drawing itself
    const QUrl url(target);
    // Other schemes such as http: are skipped. stat follows symlinks, so a link to a FIFO is
    // reported too.
    if (!url.scheme().isEmpty() && url.scheme() != QLatin1String("file")) continue;
    const QUrl resolved = base.resolved(url);
    if (!resolved.isLocalFile()) continue;
    const QString path = resolved.toLocalFile();
    struct stat st {};
    if (::stat(platform::EncodeFileName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return QFileInfo(path).fileName();
  }
  return {};
}
