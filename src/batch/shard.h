// Shards of one batch list for many machines: every input whose outputs
// could take the same name (the same output folder and the same name as the
// name pattern makes it) falls in the same shard, so shards running at once
// commit exactly the names of one run over the whole list.
#pragma once

#include <QString>
#include <optional>

struct BatchPlan;

struct Shard {
  int index = 1;  // K, from 1
  int count = 1;  // N
};

// "K/N" with 1 <= K <= N; absent for anything else.
std::optional<Shard> ParseShard(const QString& text);

// The shard (1..Count) of the name family of WantedOutputPath. The same in
// every process and on every machine: the path is made absolute and clean,
// and hashed with a fixed function.
int ShardOfOutput(const QString& wantedOutputPath, int count);

// The shard (1..Count) of input Source at Position (from 0) in the whole
// list: ShardOfOutput of the output name Plan's rule makes for it
// (PlannedOutputPath), where a run of digits that holds an output's width or
// height stands for any number. Two inputs whose outputs can take the same
// name at any size thus share a shard, whatever the pattern.
int ShardOfInput(const BatchPlan& plan, const QString& source, int position, int count);

// The name family of output Path made with SizeMark for each size field: the
// stretch of digits and marks around each mark becomes one mark.
QString NameFamily(const QString& path, QChar sizeMark);

// A fixed 64-bit hash of Text (FNV-1a over the file name bytes, see
// platform::EncodeFileName), never seeded per process.
quint64 StableHash(const QString& text, quint64 basis = 14695981039346656037ULL);
