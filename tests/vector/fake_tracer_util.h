// Reading back what the stand-in tracer recorded in its output.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace faketracer {

inline QString Folder() { return QStringLiteral(FAKE_TRACER_DIR); }

// The argument list the stand-in received, from the SVG it wrote.
inline QStringList RecordedArguments(const QByteArray& svg) {
  QStringList args;
  static const QRegularExpression re(QStringLiteral("<!-- arg:([0-9a-f]*) -->"));
  auto it = re.globalMatch(QString::fromUtf8(svg));
  while (it.hasNext()) args << QString::fromUtf8(QByteArray::fromHex(it.next().captured(1).toLatin1()));
  return args;
}

inline QString RecordedWorkingFolder(const QByteArray& svg) {
  static const QRegularExpression re(QStringLiteral("<!-- cwd:([0-9a-f]*) -->"));
  const auto m = re.match(QString::fromUtf8(svg));
  return m.hasMatch() ? QString::fromUtf8(QByteArray::fromHex(m.captured(1).toLatin1())) : QString();
}

}  // namespace faketracer
