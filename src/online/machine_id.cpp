#include "online/machine_id.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

MachineIdResult MachineIdentifier(const QString& MachineIdFile) {
  MachineIdResult r;
  QFile file(MachineIdFile);
  if (!file.exists()) return r;  // no identifier on this computer: empty, no error
  if (!file.open(QIODevice::ReadOnly)) {
    r.failed = true;
    return r;
  }
  const QByteArray raw = file.read(256).trimmed().toLower();
  // Containers, VM templates and a first boot have the file without an
  // identifier yet ("uninitialized", or empty): a machine without one.
  if (raw.isEmpty() || raw == "uninitialized") return r;
  static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
  if (!form.match(QString::fromLatin1(raw)).hasMatch()) {
    r.failed = true;
    return r;
  }
  // As systemd recommends for application identifiers: HMAC-SHA256 keyed by
  // the machine id over a fixed application id, cut to a version-4 UUID.
  const QByteArray appId = QByteArray::fromHex("5f2ad1c36e8b4a0f9c47b1e2d8a35c60");
  QByteArray h = QMessageAuthenticationCode::hash(appId, QByteArray::fromHex(raw), QCryptographicHash::Sha256).left(16);
  h[6] = static_cast<char>((h[6] & 0x0F) | 0x40);
  h[8] = static_cast<char>((h[8] & 0x3F) | 0x80);
  const QString hex = QString::fromLatin1(h.toHex());
  r.id = hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
         hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
  return r;
}
