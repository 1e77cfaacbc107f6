// The shard rule: "K/N" words, the fixed hash every machine must agree on,
// and name families that never straddle two shards.
#include "batch/shard.h"
#include "batch/batch_runner.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <QDir>

namespace {

TEST(Shard, ParsesKOfNAndRefusesTheRest) {
  struct Row {
    const char* text;
    std::optional<std::pair<int, int>> shard;
  };
  const Row rows[] = {
      {"1/1", std::pair{1, 1}},   {"3/8", std::pair{3, 8}},   {" 2/2 ", std::pair{2, 2}},
      {"0/4", std::nullopt},      {"5/4", std::nullopt},      {"1/0", std::nullopt},
      {"-1/4", std::nullopt},     {"1 / 4", std::nullopt},    {"1/4/2", std::nullopt},
      {"", std::nullopt},         {"1/", std::nullopt},       {"1234567890/1234567890", std::nullopt},
  };
  for (const Row& row : rows) {
    const std::optional<Shard> got = ParseShard(QString::fromUtf8(row.text));
    ASSERT_EQ(got.has_value(), row.shard.has_value()) << row.text;
    if (got) {
      EXPECT_EQ(std::pair(got->index, got->count), *row.shard) << row.text;
    }
  }
}

// Machines of one cluster each take the inputs of their own shard: the hash
// must give these values everywhere, whatever the process or the build.
TEST(Shard, StableHashHasFixedValues) {
  struct Row {
    QByteArray name;  // file name bytes
    quint64 basis;
    quint64 hash;
  };
  constexpr quint64 kBasis = 14695981039346656037ULL;
  const Row rows[] = {
      {"", kBasis, 0xcbf29ce484222325ULL},
      {"a", kBasis, 0xaf63dc4c8601ec8cULL},       // the published FNV-1a 64 values
      {"foobar", kBasis, 0x85944171f73967e8ULL},
      {"/out/\xC3\xBCn\xC3\xAF" "code.png", kBasis, 0xc40bd3267e65227cULL},  // "/out/ünïcode.png"
      {"\xE6\x97\xA5\xE6\x9C\xAC.svg", kBasis, 0xf37db42f2cac2c39ULL},       // "日本.svg"
      {"/d/caf\xE9.svg", kBasis, 0x819f53f76d7deafaULL},                     // not UTF-8: its own bytes
      {"a", 0x84222325cbf29ce4ULL, 0x789e3e398d3ff5ffULL},                   // the journal key's second half
  };
  for (const Row& row : rows) {
    const QString text = platform::DecodeFileName(row.name);
    EXPECT_EQ(StableHash(text, row.basis), row.hash) << row.name.toStdString();
  }
  EXPECT_EQ(StableHash(QStringLiteral("foobar")), 0x85944171f73967e8ULL);  // the default basis
}

TEST(Shard, OutputShardIsFixedAndTheSameForEverySpellingOfThePath) {
  EXPECT_EQ(ShardOfOutput(QStringLiteral("/out/a.png"), 7), 2);
  EXPECT_EQ(ShardOfOutput(QStringLiteral("/out/icon.png"), 7), 7);
  EXPECT_EQ(ShardOfOutput(QStringLiteral("/out/icon.png"), 3), 3);
  EXPECT_EQ(ShardOfOutput(QStringLiteral("/out/./x/../icon.png"), 3), 3);
  EXPECT_EQ(ShardOfOutput(QStringLiteral("/out/icon.png"), 1), 1);
  const QString relative = QStringLiteral("out/./b.png");
  for (int count = 2; count <= 9; ++count) {
    const int shard = ShardOfOutput(relative, count);
    EXPECT_EQ(shard, ShardOfOutput(QDir::currentPath() + QStringLiteral("/out/b.png"), count));
    EXPECT_GE(shard, 1);
    EXPECT_LE(shard, count);
  }
}

TEST(Shard, NameFamilyJoinsTheDigitsAroundEachSizeMark) {
  const QChar mark(u'#');
  struct Row {
    const char* path;
    const char* family;
  };
  const Row rows[] = {
      {"icon-#x#.png", "icon-#x#.png"},  {"icon-12#x#3.png", "icon-#x#.png"}, {"v2-#.png", "v2-#.png"},
      {"v2#.png", "v#.png"},             {"2024 logo.png", "2024 logo.png"}, {"##.png", "#.png"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(NameFamily(QString::fromUtf8(row.path), mark), QString::fromUtf8(row.family)) << row.path;
}

// Inputs whose outputs can take one name (" (2)" numbering between them)
// always fall in one shard: with a destination, the same file name from two
// folders; with the size in the pattern, any two sizes of one name.
TEST(Shard, InputsThatCanShareANameShareAShard) {
  BatchPlan plan;
  plan.kind = QStringLiteral("render");
  plan.extension = QStringLiteral("png");
  plan.destination = QStringLiteral("/out");
  plan.files = {QStringLiteral("/a/icon.svg"), QStringLiteral("/b/icon.svg"), QStringLiteral("/c/other.svg")};
  plan.namePattern = QStringLiteral("{name}-{width}");
  bool apart = false;
  for (int count = 2; count <= 12; ++count) {
    EXPECT_EQ(ShardOfInput(plan, plan.files[0], 0, count), ShardOfInput(plan, plan.files[1], 1, count)) << count;
    apart |= ShardOfInput(plan, plan.files[0], 0, count) != ShardOfInput(plan, plan.files[2], 2, count);
  }
  EXPECT_TRUE(apart) << "other names never fell in another shard";
}

}  // namespace
