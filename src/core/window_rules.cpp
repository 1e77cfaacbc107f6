/*
 * Widget-free rules of the main window: forming the help address, choosing the folder to open
 * after a run, and fitting a window into a screen area.
 */
#include "core/window_rules.h"

#include "core/appinfo.h"

#include <algorithm>

QString HelpAddress(const QString& productName, const QString& host) {
  QString slug = productName;
  // Only ASCII A–Z are lowered, so "My App" becomes "my-app"; other characters are kept as they
  // are.
  for (QChar& c : slug) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + 32);
    else if (c == QLatin1Char(' '))
      c = QLatin1Char('-');
  }
  return QStringLiteral("http://") + host + QStringLiteral("/help/") + slug + QLatin1Char('/');
}

QString ResultFolderFor(const QString& destinationText, const QString& firstInput) {
  if (destinationText != SameFolderText) return destinationText;
  if (firstInput.isEmpty()) return QString();
  // "a/b.svg" gives "a", "/b.svg" gives "/", and "b.svg" gives ".".
  const qsizetype slash = firstInput.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return firstInput.left(slash);
}

QRect PlaceWindowInArea(QSize wanted, QMargins frame, QRect area) {
  // The room can be negative on a tiny area; expandedTo still keeps the window at least 1×1.
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  const QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
  const QRect inner = area.marginsRemoved(frame);
  QRect r(QPoint(0, 0), size);
  r.moveCenter(inner.center());
  // Centring an odd remainder may leave it a pixel off: pull it in.
  r.moveLeft(std::max(inner.left(), std::min(r.left(), inner.right() - size.width() + 1)));
  r.moveTop(std::max(inner.top(), std::min(r.top(), inner.bottom() - size.height() + 1)));
  return r;
}
