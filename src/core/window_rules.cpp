#include "core/window_rules.h"

#include "core/appinfo.h"

QString HelpAddress(const QString& productName, const QString& host) {
  QString slug = productName;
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
  const qsizetype slash = firstInput.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return firstInput.left(slash);
}
