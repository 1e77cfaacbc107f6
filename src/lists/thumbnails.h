// Thumbnails of the list rows: small pictures of the files, made for the
// rows on screen by the batch runner's worker processes ("thumbnail" jobs,
// raster/thumbnail_job.h), off the window's thread, and kept in a bounded
// in-memory cache keyed by path, size and modification time.
//
// A file whose thumbnail failed (it does not parse, it crashed its worker,
// it passed the time limit) is kept as broken until the file changes, so it
// is not tried again while it stays on screen.
#pragma once

#include "batch/result_codes.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class QTemporaryDir;
class TBatchRunner;
struct BatchFailure;

// Time one file's thumbnail may take before its worker is stopped.
inline constexpr int kDefaultThumbnailTimeLimitMs = 10000;
// Memory the cache keeps, counted in picture bytes.
inline constexpr qint64 kDefaultThumbnailCacheBytes = 64LL << 20;

class TThumbnailer : public QObject {
  Q_OBJECT
 public:
  // Side: of every thumbnail, in pixels.
  explicit TThumbnailer(int side, QObject* parent = nullptr);
  // Work in progress is stopped: its workers are killed.
  ~TThumbnailer() override;

  struct Thumbnail {
    enum class State { Unknown, Ready, Broken } state = State::Unknown;
    QImage image;    // Ready: Side x Side
    ResultCode reason;  // Broken: why
  };
  // What the cache holds for Path's file as it is now (one stat of the file).
  Thumbnail Find(const QString& path);

  // The files whose thumbnails are wanted now, in the order to make them
  // (the rows on screen). Replaces the previous wish: work for files no
  // longer wanted stops, files the cache holds are not made again.
  void Request(const QStringList& paths);
  // Forgets the wish and stops all work at once (the cache stays).
  void Cancel();

  void SetTimeLimitMs(int ms) { timeLimitMs_ = ms; }
  // The decoding budget of each job, in MB (0: the default).
  void SetMemoryBudgetMb(int mb) { memoryBudgetMb_ = mb; }
  // A batch of thumbnails is running.
  bool IsBusy() const;
  // Thumbnails and broken marks made since the start.
  int Made() const { return made_; }

 signals:
  // New thumbnails or broken marks are in the cache (at most one signal per
  // short interval, however many came).
  void updated();

 private:
  // Path's cache key: path, size and modification time; empty when the file
  // cannot be looked at.
  static QString KeyOf(const QString& path);
  void MakeRunner();
  void StartBatch();
  // The batch stops starting files; those in progress get a moment to finish.
  void WindDown();
  void DropRunner();
  void Store(int index, Thumbnail thumbnail);
  void OnWritten(int index, const QString& output);
  void OnFailed(const BatchFailure& failure);

  int side_;
  int memoryBudgetMb_ = 0;
  int timeLimitMs_ = kDefaultThumbnailTimeLimitMs;
  QCache<QString, Thumbnail> cache_;
  QStringList wanted_;
  // The batch running: its files, their keys when it started, and which are answered.
  std::unique_ptr<TBatchRunner> runner_;
  QStringList batchFiles_;
  QStringList batchKeys_;
  QList<bool> batchAnswered_;
  std::unique_ptr<QTemporaryDir> folder_;  // the workers' outputs land here
  QTimer windDown_;
  QTimer notify_;
  int made_ = 0;
};
