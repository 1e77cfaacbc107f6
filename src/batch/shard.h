// Shards of one batch list for many machines: every input whose outputs
// could take the same name (the same output folder and base name) falls in
// the same shard, so shards running at once commit exactly the names of one
// run over the whole list.
#pragma once

#include <QString>
#include <optional>

struct TShard {
  int index = 1;  // K, from 1
  int count = 1;  // N
};

// "K/N" with 1 <= K <= N; absent for anything else.
std::optional<TShard> ParseShard(const QString& text);

// The shard (1..Count) of the name family of WantedOutputPath. The same in
// every process and on every machine: the path is made absolute and clean,
// and hashed with a fixed function.
int ShardOfOutput(const QString& wantedOutputPath, int count);

// A fixed 64-bit hash of Text (FNV-1a over its bytes as a file name: UTF-8, and
// the very bytes of a name that is not), never seeded per process.
quint64 StableHash(const QString& text, quint64 basis = 14695981039346656037ULL);
