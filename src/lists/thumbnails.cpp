#include "lists/thumbnails.h"

#include "batch/batch_runner.h"
#include "platform/platform.h"
#include "raster/raster_job.h"
#include "raster/thumbnail_job.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

namespace {

// After the wish changes, the files in progress get this long to finish
// (they are on screen a moment ago, and usually take milliseconds) before
// their workers are killed.
constexpr int kWindDownMs = 300;
// New thumbnails are announced at most this often.
constexpr int kNotifyMs = 30;
// What a broken mark costs in the cache.
constexpr qsizetype kBrokenCost = 256;

// Workers for thumbnails: half the processors, at least two (a file that
// hangs holds up only its own worker), at most four.
int ThumbnailWorkers() { return std::clamp(QThread::idealThreadCount() / 2, 2, 4); }
// Their nice value: the window goes first when the processors are busy.
constexpr int kThumbnailNiceness = 10;

}  // namespace

TThumbnailer::TThumbnailer(int side, QObject* parent) : QObject(parent), side_(std::clamp(side, 1, kMaxThumbnailSide)) {
  cache_.setMaxCost(kDefaultThumbnailCacheBytes);
  windDown_.setSingleShot(true);
  connect(&windDown_, &QTimer::timeout, this, [this] {
    DropRunner();
    StartBatch();
  });
  notify_.setSingleShot(true);
  notify_.setInterval(kNotifyMs);
  connect(&notify_, &QTimer::timeout, this, &TThumbnailer::updated);
  MakeRunner();
}

TThumbnailer::~TThumbnailer() {
  // The workers go before the folder they write into.
  runner_.reset();
  folder_.reset();
}

QString TThumbnailer::KeyOf(const QString& path) {
  struct stat st {};
  if (path.isEmpty() || ::stat(platform::EncodeFileName(path).constData(), &st) != 0) return {};
  return path + QStringLiteral("\n%1\n%2.%3")
                    .arg(static_cast<qint64>(st.st_size))
                    .arg(static_cast<qint64>(st.st_mtim.tv_sec))
                    .arg(static_cast<qint64>(st.st_mtim.tv_nsec));
}

TThumbnailer::Thumbnail TThumbnailer::Find(const QString& path) {
  const QString key = KeyOf(path);
  const Thumbnail* t = key.isEmpty() ? nullptr : cache_.object(key);
  return t ? *t : Thumbnail{};
}

bool TThumbnailer::IsBusy() const { return runner_ && runner_->isRunning(); }

void TThumbnailer::MakeRunner() {
  runner_ = std::make_unique<TBatchRunner>();
  connect(runner_.get(), &TBatchRunner::outputWritten, this,
          [this](int index, const QString& output, const QJsonObject&) { OnWritten(index, output); });
  connect(runner_.get(), &TBatchRunner::outputFailed, this,
          [this](const BatchFailure& failure, const QJsonObject&) { OnFailed(failure); });
  connect(runner_.get(), &TBatchRunner::finished, this, [this] {
    windDown_.stop();
    batchFiles_.clear();
    batchKeys_.clear();
    batchAnswered_.clear();
    // Not from inside the runner's own signal.
    QTimer::singleShot(0, this, &TThumbnailer::StartBatch);
  });
}

void TThumbnailer::Request(const QStringList& paths) {
  wanted_.clear();
  for (const QString& p : paths) {
    const QString key = KeyOf(p);
    if (!key.isEmpty() && !cache_.contains(key) && !wanted_.contains(p)) wanted_.append(p);
  }
  if (!IsBusy()) {
    StartBatch();
    return;
  }
  // The batch goes on while everything it has still to do is wanted.
  for (int i = 0; i < batchFiles_.size(); ++i) {
    if (!batchAnswered_.at(i) && !wanted_.contains(batchFiles_.at(i))) {
      WindDown();
      return;
    }
  }
}

void TThumbnailer::Cancel() {
  wanted_.clear();
  DropRunner();
}

void TThumbnailer::StartBatch() {
  if (IsBusy()) return;
  QStringList files, keys;
  for (const QString& p : std::as_const(wanted_)) {
    const QString key = KeyOf(p);
    if (key.isEmpty() || cache_.contains(key)) continue;
    files.append(p);
    keys.append(key);
  }
  wanted_ = files;
  if (files.isEmpty()) return;
  batchFiles_ = files;
  batchKeys_ = keys;
  batchAnswered_ = QList<bool>(files.size(), false);
  if (!folder_) {
    // The session's runtime folder is in memory (tmpfs) on a desktop: the
    // small files of every thumbnail never wait for a busy disk there.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QDir parent = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? QDir(runtime) : QDir::temp();
    folder_ = std::make_unique<QTemporaryDir>(parent.filePath(QStringLiteral("glyphora-thumbnails-XXXXXX")));
    if (!folder_->isValid() || !QDir(folder_->path()).mkpath(QStringLiteral("out"))) {
      const ResultCode reason{FailureKind::TempFolder, parent.path(), folder_->errorString(), {}, {}, 0};
      folder_.reset();  // tried again with the next files
      for (int i = 0; i < files.size(); ++i) Store(i, Thumbnail{Thumbnail::State::Broken, {}, reason});
      return;
    }
  }
  BatchLimits limits = MakeRasterizeLimits(ThumbnailWorkers(), timeLimitMs_);
  if (memoryBudgetMb_ > 0) {
    limits.memoryBudgetMb = memoryBudgetMb_;
    limits.memoryLimitMb = WorkerMemoryLimitMbFor(memoryBudgetMb_);
  }
  limits.tempParent = folder_->path();
  limits.niceness = kThumbnailNiceness;
  runner_->start(MakeThumbnailPlan(files, side_, folder_->filePath(QStringLiteral("out"))), limits);
}

void TThumbnailer::WindDown() {
  if (!IsBusy()) return;
  runner_->cancel();
  if (!windDown_.isActive()) windDown_.start(kWindDownMs);
}

void TThumbnailer::DropRunner() {
  windDown_.stop();
  if (!IsBusy()) return;
  // Its signals are ours no more; going, it kills its workers and waits for them.
  runner_->disconnect(this);
  runner_.reset();
  batchFiles_.clear();
  batchKeys_.clear();
  batchAnswered_.clear();
  MakeRunner();
}

void TThumbnailer::Store(int index, Thumbnail thumbnail) {
  if (index < 0 || index >= batchKeys_.size()) return;
  batchAnswered_[index] = true;
  const qsizetype cost = thumbnail.state == Thumbnail::State::Ready
                             ? std::max<qsizetype>(thumbnail.image.sizeInBytes(), kBrokenCost)
                             : kBrokenCost;
  cache_.insert(batchKeys_.at(index), new Thumbnail(std::move(thumbnail)), cost);
  ++made_;
  if (!notify_.isActive()) notify_.start();
}

void TThumbnailer::OnWritten(int index, const QString& output) {
  Thumbnail t;
  if (t.image.load(output, "PNG")) {
    t.state = Thumbnail::State::Ready;
    t.image = t.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  } else {
    t.state = Thumbnail::State::Broken;
    t.reason.kind = FailureKind::ThumbnailUnreadable;
  }
  QFile::remove(output);
  Store(index, std::move(t));
}

void TThumbnailer::OnFailed(const BatchFailure& failure) {
  Store(failure.index, Thumbnail{Thumbnail::State::Broken, {}, failure.reason});
}
