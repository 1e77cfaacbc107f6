// glyphora-cli split-list: a batch's list read once and written as one list
// per shard, by the rule --shard follows, so each task of a cluster reads
// only its own inputs.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The lists of a split, written as the inputs come. Each entry is the
// input's position in the whole list, a space and its path, then the list's
// separator: what --files-from reads with --numbered-list. Entries wait in
// memory up to a fixed budget, then every waiting list is appended to its
// file, so ten thousand shards need neither ten thousand open files nor the
// whole list in memory. The lists are made in FOLDER.partial and move to
// FOLDER in one rename at the end, with a file "complete" beside them.
class TShardListWriter {
 public:
  // False with *Error when Folder exists already or the partial folder
  // cannot be made.
  bool Open(const QString& folder, int shards, char separator, QString* error);
  int shards() const { return shards_; }
  // Shard is 1..shards(). False once a write has failed (see Finish).
  bool Add(int shard, int position, const QByteArray& path);
  // Writes what waits, an empty list for every shard without inputs, and
  // moves the lists into place.
  bool Finish(QString* error);
  qint64 entries() const { return entries_; }

 private:
  bool FlushAll();
  QString ListPath(int shard) const;

  static constexpr qsizetype kBudget = 32 << 20;
  QString folder_;
  QString partial_;
  char separator_ = '\n';
  int shards_ = 0;
  std::vector<QByteArray> pending_;
  qsizetype waiting_ = 0;
  qint64 entries_ = 0;
  QString error_;
};
