// What both previews are made of: one job in a worker process (a drawing
// that crashes or hangs the renderer or the tracer costs the preview, never
// the window), a picture decoded off the window's thread, and the rhythm of
// a preview that follows the options: a moment after the last change, the
// one in progress abandoned.
#pragma once

#include "batch/batch_runner.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

class QTemporaryDir;
class TPreviewPane;

// A batch of one file into a temporary folder of its own, in a worker
// process under the batch runner's limits.
class TPreviewRun : public QObject {
  Q_OBJECT
 public:
  explicit TPreviewRun(QObject* parent = nullptr);
  ~TPreviewRun() override;

  // Starts Plan (one file): its output goes into a new temporary folder in
  // TempParent (empty: the system's), named by the input. A run in progress
  // is abandoned first.
  void Start(BatchPlan plan, BatchLimits limits, const QString& tempParent);
  // Abandons the run: its worker is stopped, it reports nothing more.
  void Stop();
  bool IsRunning() const { return runner_ != nullptr; }
  // The folder of the last run's output: it stays while a holder keeps it
  // (or until the next run and the end of its worker).
  std::shared_ptr<QTemporaryDir> Folder() const { return folder_; }

 signals:
  void written(const QString& path, const QJsonObject& info);
  void failed(const QString& reason);

 private:
  QPointer<TBatchRunner> runner_;
  std::shared_ptr<QTemporaryDir> folder_;
};

// Largest picture a preview shows: decoding it takes this process's memory
// (about 8 bytes a pixel while it is decoded), not a worker's.
inline constexpr qint64 kMaxShownPixels = 64'000'000;

// A picture file decoded by content: PNG, JPEG, WEBP, GIF and BMP by the
// engine's decoder, anything else Qt reads (ICO). Null when neither can or
// the picture has more than kMaxShownPixels (checked from its header); for a
// thread.
QImage DecodePictureFile(const QString& path);

// What a preview of Path depends on besides the options: the path, its size
// and its time of change.
QString FileStamp(const QString& path);

// The common part of the two previews: when to make one, and the work off
// the window's thread.
class TPreviewController : public QObject {
  Q_OBJECT
 public:
  // CurrentFile: the path to preview now (empty: the list is empty).
  TPreviewController(TPreviewPane* pane, std::function<QString()> currentFile, QObject* parent);
  ~TPreviewController() override;

  // A new preview kDebounceMs after the last call; the one in progress is
  // abandoned then. While the pane is out of sight nothing is made.
  void Schedule();
  static constexpr int kDebounceMs = 200;
  // Abandons the preview in progress (its workers stopped).
  void Stop();
  // Time a render of a preview may take (tests shorten it).
  static int RenderTimeLimitMs();
  static void SetRenderTimeLimitMs(int ms);  // 0: the default

 protected:
  // Makes the preview of File; Key: what it depends on (a preview of the
  // same key already shown is kept).
  virtual void Run(const QString& file) = 0;
  virtual QString Key(const QString& file) const = 0;
  virtual void Abandon() = 0;
  // Work runs on a pool thread; its result function runs on the window's
  // thread afterwards unless a newer preview has begun (or Stop came).
  void OffThread(std::function<std::function<void()>()> work);
  // Decodes Path off the window's thread (DecodePictureFile, and its smaller
  // copy for "Fit"); Done gets both unless a newer preview has begun. Keep
  // holds the file's folder until then.
  void DecodeOffThread(const QString& path, std::shared_ptr<QTemporaryDir> keep,
                       std::function<void(const QImage& image, const QImage& reduced)> done);
  // Whether an output's info ("width", "height") is more than a preview shows.
  static bool TooLargeToShow(const QJsonObject& info);
  // Ends a preview: it is shown, under Key.
  void Shown(const QString& key) { shownKey_ = key; }
  int generation() const { return generation_; }

  TPreviewPane* const pane_;

 private:
  void StartNow();
  std::function<QString()> currentFile_;
  QTimer debounce_;
  int generation_ = 0;
  QString shownKey_;
  QThreadPool pool_;
};
