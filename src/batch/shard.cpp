/*
 * Assigns each batch input to a shard so that inputs whose outputs could get the same name land
 * together. ParseShard reads "K/N". ShardOfInput plans the input's output path with a mark in
 * place of width and height, folds the size digits in the file name with NameFamily, and
 * ShardOfOutput hashes the absolute path with StableHash to pick 1..N.
 */
#include "batch/shard.h"

#include "batch/batch_runner.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

std::optional<Shard> ParseShard(const QString& text) {
  // At most nine digits, so toInt cannot overflow; surrounding spaces are trimmed. "0/3" and "4/3"
  // are rejected by the range check below.
  static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const Shard shard{m.captured(1).toInt(), m.captured(2).toInt()};
  if (shard.count < 1 || shard.index < 1 || shard.index > shard.count) return std::nullopt;
  return shard;
}

quint64 StableHash(const QString& text, quint64 basis) {
  quint64 h = basis;
  for (const char c : platform::EncodeFileName(text)) {
    h ^= static_cast<unsigned char>(c);
    // The FNV-1a 64-bit prime; unsigned multiplication wraps modulo 2^64, so every platform gets
    // the same hash.
    h *= 1099511628211ULL;
  }
  return h;
}

int ShardOfOutput(const QString& wantedOutputPath, int count) {
  if (count <= 1) return 1;
  // "out/./a.png" and "/abs/out/a.png" are one family.
  const QString key = platform::AbsolutePath(wantedOutputPath);
  // The remainder is 0..count-1; adding 1 gives a shard from 1 to count.
  return static_cast<int>(StableHash(key) % static_cast<quint64>(count)) + 1;
}

QString NameFamily(const QString& path, QChar sizeMark) {
  const auto digitOrMark = [sizeMark](QChar c) { return c == sizeMark || (c >= u'0' && c <= u'9'); };
  QString out;
  out.reserve(path.size());
  for (qsizetype i = 0; i < path.size();) {
    if (!digitOrMark(path[i])) {
      out += path[i++];
      continue;
    }
    qsizetype end = i;
    bool marked = false;
    while (end < path.size() && digitOrMark(path[end])) marked |= path[end++] == sizeMark;
    if (marked)
      out += sizeMark;
    else
      out += QStringView(path).mid(i, end - i);
    i = end;
  }
  return out;
}

int ShardOfInput(const BatchPlan& plan, const QString& source, int position, int count) {
  if (count <= 1) return 1;
  // A noncharacter: no pattern or size puts it in a name.
  const QChar mark(0xFDD0);
  // The mark stands in for both width and height.
  const QString path = PlannedOutputPath(plan, source, position, QString(mark), QString(mark));
  if (!path.contains(mark)) return ShardOfOutput(path, count);  // no size in the name
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // With no slash, lastIndexOf gives -1, so left(0) is empty and mid(0) is the whole path. Only
  // the file name is folded; digits in folder names stay.
  return ShardOfOutput(path.left(slash + 1) + NameFamily(path.mid(slash + 1), mark), count);
}
