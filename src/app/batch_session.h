// The window's side of a batch: the checks and messages of "Process", the
// Process/Cancel button, the status text and progress bar, and the end of
// the batch. The work itself is the runner's, in worker processes, so the
// window repaints and answers throughout.
#pragma once

#include "batch/batch_runner.h"
#include "batch/output_folders.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAbstractButton;
class QComboBox;
class QProgressBar;
class QStatusBar;
class QWidget;

// What one mode hands to a click on its "Process" button.
struct ProcessRequest {
  QStringList files;                         // the mode's list at the click
  QComboBox* destinationBox = nullptr;       // its text is the destination; focus goes back to it
  QAbstractButton* processButton = nullptr;  // becomes "Cancel" while the batch runs
  QString statusPrefix;                      // "Resizing " or "Vectorizing "
  std::function<void()> showFirstPage;       // the mode's file-list page
  // The batch for these files into Destination (none: beside each input),
  // options read from the controls now: the batch keeps them whatever
  // changes later.
  std::function<BatchPlan(const QStringList& files, const std::optional<QString>& destination)> makePlan;
  BatchLimits limits;
  // The end: the number of files, the elapsed text ("1.234 seconds") and the
  // result itself for the failure summary.
  std::function<void(const BatchResult& result, const QString& elapsedText)> showResult;
};

// A destination box's text as a batch takes it: "Same Folder as Original"
// is none, anything else a folder.
std::optional<QString> DestinationOf(const QString& destinationText);

// The folders a batch cannot write into, in words: a translated heading,
// then "FOLDER: REASON" lines, at most MaxLines of them.
QString UnwritableFoldersText(const QList<FolderProblem>& folders, int maxLines = 10);

class TBatchSession : public QObject {
  Q_OBJECT
 public:
  // Window: parent of the message boxes. StatusBar: gets the progress bar.
  // SetStatusText: writes the status bar's first panel.
  TBatchSession(QWidget* window, QStatusBar* statusBar, std::function<void(const QString&)> setStatusText,
                QObject* parent = nullptr);

  // The whole "Process" click: while a batch of this button runs, it cancels
  // it; while another runs, nothing starts; otherwise the checks, then the
  // batch. Returns true when a batch was started.
  bool Process(const ProcessRequest& request);
  bool isRunning() const { return runner_.isRunning(); }
  TBatchRunner& runner() { return runner_; }
  QProgressBar* progressBar() const { return progress_; }

 signals:
  void batchFinished(const BatchResult& result);

 private:
  void onFinished(const BatchResult& result);
  // Status text and progress are shown at most every kUiIntervalMs: a fast
  // batch announces hundreds of files a second, and repainting for each
  // would only take time from the work.
  void showProgressSoon();
  void showProgressNow();
  static constexpr int kUiIntervalMs = 40;

  QWidget* window_;
  std::function<void(const QString&)> setStatusText_;
  QProgressBar* progress_ = nullptr;
  TBatchRunner runner_;
  ProcessRequest current_;
  QPointer<QAbstractButton> button_;
  QString buttonText_;
  QIcon buttonIcon_;
  QString pendingStatus_;
  bool statusDirty_ = false;
  int pendingDone_ = 0;
  int pendingTotal_ = 0;
  QTimer uiTimer_;
  QElapsedTimer sinceUi_;
};
