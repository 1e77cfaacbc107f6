// libFuzzer harness: name patterns and the shard of a name. Any pattern and
// input names (bytes that need not be UTF-8) are filled in without a crash;
// and whenever two inputs' outputs get the same name at some sizes, the two
// inputs are in the same shard (else shards would number that name apart).
#include "batch/batch_runner.h"
#include "batch/output_naming.h"
#include "batch/shard.h"
#include "platform/platform.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // pattern NUL name1 NUL name2 NUL then size and position bytes.
  const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
  if (parts.size() < 4) return 0;
  const QByteArray& numbers = parts[3];
  const auto number = [&numbers](int i, int scale) {
    return i < numbers.size() ? static_cast<unsigned char>(numbers[i]) * scale : i * 7;
  };
  BatchPlan plan;
  plan.namePattern = platform::DecodeFileName(parts[0]);
  plan.extension = QStringLiteral("png");
  plan.destination = QStringLiteral("/out");
  const QString first = QStringLiteral("/in/") + platform::DecodeFileName(parts[1]).remove(QLatin1Char('/'));
  const QString second = QStringLiteral("/in/") + platform::DecodeFileName(parts[2]).remove(QLatin1Char('/'));
  const int pos1 = number(0, 1), pos2 = number(1, 1);
  const QString w1 = QString::number(number(2, 37) + 1), h1 = QString::number(number(3, 1) + 1);
  const QString w2 = QString::number(number(4, 37) + 1), h2 = QString::number(number(5, 1) + 1);

  NameFields fields;
  fields.name = OutputBaseName(first);
  fields.width = w1;
  fields.height = h1;
  fields.format = plan.extension;
  fields.index = pos1 + 1;
  QString error;
  const QString expanded = ExpandNamePattern(plan.namePattern, fields, &error);
  if (expanded.isEmpty() && error.isEmpty() && !plan.namePattern.isEmpty() && NamePatternProblem(plan.namePattern, fields).isEmpty())
    __builtin_trap();  // a pattern that names nothing is a problem

  const QString a = PlannedOutputPath(plan, first, pos1, w1, h1);
  const QString b = PlannedOutputPath(plan, second, pos2, w2, h2);
  if (!a.startsWith(QLatin1String("/out/")) || !b.startsWith(QLatin1String("/out/"))) __builtin_trap();
  // A pattern the batch accepts may make subfolders, but every output stays
  // inside the destination: no empty, "." or ".." part, whatever the fields.
  if (NamePatternProblem(plan.namePattern, fields).isEmpty()) {
    for (const QString& path : {a, b})
      for (const QString& part : path.mid(5).split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) __builtin_trap();
  }
  for (int count : {2, 3, 7}) {
    const int s1 = ShardOfInput(plan, first, pos1, count), s2 = ShardOfInput(plan, second, pos2, count);
    if (s1 < 1 || s1 > count) __builtin_trap();
    if (a == b && s1 != s2) __builtin_trap();
  }
  return 0;
}
