/*
 * Runs the window's side of a batch started from a mode's Process button. Process checks the
 * request, the destination, the plan's names and its output folders, then asks the runner to
 * start; on success it turns the button into a Cancel button and shows the progress bar. The
 * runner's fileStarted and progress signals only store pending text and counts. showProgressSoon
 * and showProgressNow paint those at most once per kUiIntervalMs through a single-shot timer.
 * onFinished stops that timer, restores the button as Process saved it, hides the bar and hands
 * the result on.
 */
#include "app/batch_session.h"

#include "app/page_widgets.h"
#include "app/result_form.h"

#include "batch/destination.h"
#include "batch/output_folders.h"
#include "core/appinfo.h"
#include "i18n/language.h"
#include "ui/message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>

// Each folder gets one line until maxLines are written; the rest are folded into a count. For
// example, with maxLines 10 and 13 folders, the text is the heading, 10 lines, then "... and 3
// more.".
QString UnwritableFoldersText(const QList<FolderProblem>& folders, int maxLines) {
  QString text = TranslateText(QStringLiteral("These output folders cannot be written:"));
  for (int i = 0; i < folders.size(); ++i) {
    if (i == maxLines) {
      text += QLatin1Char('\n') + TranslateText(QStringLiteral("... and %1 more.")).arg(folders.size() - i);
      break;
    }
    text += QLatin1Char('\n') + folders[i].folder + QStringLiteral(": ") + folders[i].reason;
  }
  return text;
}

// Only the exact "same folder" text means no destination. Any other text, including an empty
// string, is returned as a folder.
std::optional<QString> DestinationOf(const QString& destinationText) {
  if (destinationText == SameFolderText) return std::nullopt;
  return destinationText;
}

TBatchSession::TBatchSession(QWidget* window, QStatusBar* statusBar, std::function<void(const QString&)> setStatusText,
                             QObject* parent)
    : QObject(parent), window_(window), setStatusText_(std::move(setStatusText)) {
  // The bar exists only when a status bar is given, so every later use of progress_ checks it for
  // null.
  if (statusBar) {
    progress_ = new QProgressBar(statusBar);
    progress_->setObjectName(QStringLiteral("BatchProgress"));
    progress_->setMaximumWidth(200);
    progress_->setFormat(QStringLiteral("%v / %m"));
    progress_->setAccessibleName(TranslateText(QStringLiteral("Batch progress")));
    progress_->hide();
    statusBar->addPermanentWidget(progress_);
  }
  // Single-shot, so a deferred repaint happens once; showProgressSoon decides when to start it.
  uiTimer_.setSingleShot(true);
  connect(&uiTimer_, &QTimer::timeout, this, &TBatchSession::showProgressNow);
  // This handler and the progress handler below only record what is pending. The status prefix is
  // translated again for each file.
  connect(&runner_, &TBatchRunner::fileStarted, this, [this](int, const QString& path) {
    pendingStatus_ = TranslateText(current_.statusPrefix) + path + QStringLiteral("...");
    statusDirty_ = true;
    showProgressSoon();
  });
  connect(&runner_, &TBatchRunner::progress, this, [this](int done, int total) {
    pendingDone_ = done;
    pendingTotal_ = total;
    showProgressSoon();
  });
  connect(&runner_, &TBatchRunner::finished, this, &TBatchSession::onFinished);
}

bool TBatchSession::Process(const ProcessRequest& request) {
  // A second click while a batch runs never starts anything. Only the button that started the
  // batch can cancel it.
  if (runner_.isRunning()) {
    if (request.processButton == button_) {
      runner_.cancel();
      // The outputs in progress still finish; the button says so until then.
      if (button_ && runner_.isRunning()) {
        button_->setText(TranslateText(QStringLiteral("Cancelling...")));
        button_->setEnabled(false);
      }
    } else {
      QApplication::beep();  // one batch at a time
    }
    return false;
  }
  // Something to do.
  if (request.files.isEmpty()) {
    ShowWarningBox(window_, QStringLiteral("No image files have been added!"));
    if (request.showFirstPage) request.showFirstPage();
    return false;
  }
  // The destination exists (made when missing) and takes new files.
  const std::optional<QString> destination =
      DestinationOf(request.destinationBox ? DestinationText(request.destinationBox) : QString());
  // With no destination (outputs beside each input) there is nothing to prepare, so the check
  // passes.
  const DestinationCheck check = destination ? PrepareDestination(*destination) : DestinationCheck::Ok;
  if (check == DestinationCheck::Empty) {
    ShowErrorBox(window_, DestinationProblemText(check));
    return false;
  }
  if (check != DestinationCheck::Ok) {
    ShowWarningBox(window_, DestinationProblemText(check));
    if (request.destinationBox) request.destinationBox->setFocus();
    return false;
  }
  // State is reset before the plan is made. An invalid sinceUi_ makes the first update paint at
  // once, because showProgressSoon treats it as a full interval elapsed.
  current_ = request;
  sinceUi_.invalidate();
  statusDirty_ = false;
  pendingDone_ = pendingTotal_ = 0;
  const BatchPlan plan = request.makePlan(request.files, destination);
  if (const QString problem = PlanNameProblem(plan); !problem.isEmpty()) {
    // The problem text is shown with its first letter capitalised.
    ShowWarningBox(window_, problem.left(1).toUpper() + problem.mid(1));
    return false;
  }
  // Every folder the outputs go into takes new files, or nothing starts:
  // better now than after every input has been converted.
  if (const QList<FolderProblem> folders = UnwritableOutputFolders(plan); !folders.isEmpty()) {
    ShowWarningBox(window_, UnwritableFoldersText(folders));
    if (request.destinationBox && destination) request.destinationBox->setFocus();
    return false;
  }
  // If the runner refuses to start, the button and bar are left untouched.
  if (!runner_.start(plan, request.limits)) return false;
  button_ = request.processButton;
  if (button_) {
    // The caption and icon are saved here so onFinished can put them back.
    buttonText_ = button_->text();
    buttonIcon_ = button_->icon();
    button_->setText(TranslateText(QStringLiteral("Cancel")));
    // Not the tick of "Process": this click stops.
    button_->setIcon(button_->style()->standardIcon(QStyle::SP_DialogCancelButton));
  }
  if (progress_) {
    // The starting range is the plan's file count. Later progress signals can change the maximum
    // through pendingTotal_.
    progress_->setRange(0, static_cast<int>(plan.files.size()));
    progress_->setValue(0);
    progress_->show();
  }
  return true;
}

// Updates are throttled by time since the last paint. For example, if the last paint was 15 ms
// ago, the timer is started for 25 ms. Calls made while it is pending return at once, and the
// values stored by then are what get painted.
void TBatchSession::showProgressSoon() {
  if (uiTimer_.isActive()) return;
  const qint64 since = sinceUi_.isValid() ? sinceUi_.elapsed() : kUiIntervalMs;
  if (since >= kUiIntervalMs) {
    showProgressNow();
  } else {
    uiTimer_.start(static_cast<int>(kUiIntervalMs - since));
  }
}

void TBatchSession::showProgressNow() {
  // After the batch ends, nothing more is painted over the cleared status.
  if (!runner_.isRunning()) return;  // the end has been shown already
  sinceUi_.restart();
  if (statusDirty_ && setStatusText_) setStatusText_(pendingStatus_);
  statusDirty_ = false;
  // pendingTotal_ stays 0 until the first progress signal, so the bar keeps the range Process gave
  // it until then.
  if (progress_ && pendingTotal_ > 0) {
    progress_->setMaximum(pendingTotal_);
    progress_->setValue(pendingDone_);
  }
}

void TBatchSession::onFinished(const BatchResult& result) {
  // The timer is stopped first, so a pending paint cannot fire after the end is shown.
  uiTimer_.stop();
  if (setStatusText_) setStatusText_(QString());
  if (button_) {
    button_->setText(buttonText_);
    button_->setIcon(buttonIcon_);
    button_->setEnabled(true);
  }
  // button_ is a guarded pointer, so it may already be null if the button was deleted. Clearing it
  // here lets the next batch's button be compared fresh in Process.
  button_ = nullptr;
  if (progress_) progress_->hide();
  // Listeners get the signal before the mode's own showResult callback runs.
  emit batchFinished(result);
  if (current_.showResult) current_.showResult(result, ResultElapsedText(result.elapsedMs));
}
