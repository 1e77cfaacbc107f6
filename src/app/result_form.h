// The small dialog that ends every batch: the number of input files, the
// elapsed time, and "Open Folder".
#pragma once

#include "batch/result_codes.h"

#include <QDialog>
#include <functional>

struct BatchResult;

// The counts a batch ends with, as the result dialog states them.
struct BatchCounts {
  int done = 0;          // inputs with every output written
  int written = 0;       // outputs written
  int notSupported = 0;  // inputs skipped: not of the batch's type
  int cancelled = 0;     // inputs skipped: the batch was cancelled first
  int failed = 0;        // outputs that failed (skipped inputs not counted)
  int skipped = 0;       // outputs left out: their file existed ("Skip")
};
BatchCounts CountsOf(const BatchResult& result);

// What the result dialog says below its rows, in the user's language: the
// counts that are not zero (as the rows show them), what they mean (nothing
// written, a cancel), then each failed input with its reason. Empty when
// every input was written.
QString ResultSummaryText(const BatchResult& result, int maxLines = 20);
// Why an output failed, in the user's language (the language files' texts
// of result_words.h, the fields put in).
QString ResultReasonText(const ResultCode& reason);
// The elapsed time as the dialog shows it: "1.234 seconds" in the language.
QString ResultElapsedText(quint32 elapsedMs);

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormResult : public QDialog {
  Q_OBJECT
 public:
  // folderNow: the folder to open, asked at the moment of each click.
  TFormResult(std::function<QString()> folderNow, QWidget* parent = nullptr);

  void SetValues(int count, const QString& elapsedText);
  // The whole account of a batch: files done, outputs written, skipped and
  // failed (each row shown only when not zero), the time, and the reasons.
  void SetResult(const BatchResult& result, const QString& elapsedText);
  // What went wrong in the batch (how many outputs were written and failed,
  // and why): shown below the values, with a warning picture. Empty hides it.
  void SetFailureSummary(const QString& summary);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPlainTextEdit* MemoFailures = nullptr;
  // Value labels of the rows below the first, shown when not zero.
  QLabel* LabelWritten = nullptr;
  QLabel* LabelNotSupported = nullptr;
  QLabel* LabelCancelled = nullptr;
  QLabel* LabelFailed = nullptr;
  QLabel* LabelSkipped = nullptr;  // outputs whose file existed, left alone

 public slots:
  void Button1Click();
  void Button2Click();

 private:
  void FitToContents();
  // The warning picture, named for a screen reader.
  void ShowTrouble();
  // The values shown, as the dialog's description.
  void Describe();
  std::function<QString()> folderNow_;
  // Each value label's caption, hidden and shown with it.
  QList<std::pair<QLabel*, QLabel*>> rows_;
};
