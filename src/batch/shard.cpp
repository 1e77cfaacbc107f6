#include "batch/shard.h"

#include "platform/platform.h"

#include <QRegularExpression>

std::optional<TShard> ParseShard(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const TShard shard{m.captured(1).toInt(), m.captured(2).toInt()};
  if (shard.count < 1 || shard.index < 1 || shard.index > shard.count) return std::nullopt;
  return shard;
}

quint64 StableHash(const QString& text, quint64 basis) {
  quint64 h = basis;
  for (const char c : platform::EncodeFileName(text)) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

int ShardOfOutput(const QString& wantedOutputPath, int count) {
  if (count <= 1) return 1;
  // "out/./a.png" and "/abs/out/a.png" are one family.
  const QString key = platform::AbsolutePath(wantedOutputPath);
  return static_cast<int>(StableHash(key) % static_cast<quint64>(count)) + 1;
}
