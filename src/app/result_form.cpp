/*
 * Builds and fills the dialog that reports a finished batch: a picture, the count of inputs done,
 * up to five optional count rows, the elapsed time, a read-only box of failures and two buttons.
 * SetResult turns a BatchResult into counts through CountsOf, fills the rows and shows only the
 * non-zero ones, fills the box from ResultSummaryText, picks the picture, then rebuilds the
 * accessible description and refits the fixed size. SetValues and SetFailureSummary change parts
 * of the same widgets and also end with Describe, so the spoken text follows what is shown. The
 * free functions put counts, reasons and times into the user's language.
 */
#include "app/result_form.h"

#include "app/mode_button.h"
#include "app/window_texts.h"
#include "batch/batch_runner.h"
#include "batch/result_words.h"
#include "i18n/language.h"
#include "platform/shell.h"
#include "ui/message_boxes.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormResult::TFormResult(std::function<QString()> folderNow, QWidget* parent)
    : QDialog(parent), folderNow_(std::move(folderNow)) {
  setObjectName(QStringLiteral("FormResult"));
  setWindowTitle(TranslateText(QStringLiteral("Result")));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  // Every label is plain text, so file names or translated texts holding markup characters show
  // literally, and each is parented to the dialog, which owns it.
  auto label = [this](const QString& text, const char* name) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  Image1 = label(QString(), "Image1");
  Image1->setFixedSize(64, 64);
  Image1->setPixmap(ArtIcon(QStringLiteral("tick_button")).pixmap(QSize(64, 64), devicePixelRatioF()));
  Image1->setAccessibleName(QStringLiteral("Finished"));
  Label1 = label(QStringLiteral("Processed Image Files:"), "Label1");
  Label4 = label(QStringLiteral("0"), "Label4");
  Label2 = label(QStringLiteral("Elapsed Time:"), "Label2");
  Label5 = label(QStringLiteral("0.000 (second)"), "Label5");

  Button1 = new QPushButton(ArtIcon(QStringLiteral("folder")), QStringLiteral("Open Folder"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("Close"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  // Neither button becomes the default just by having focus; only Button2 is made default below.
  for (QPushButton* b : {Button1, Button2}) {
    b->setMinimumSize(120, 25);
    b->setAutoDefault(false);
  }
  // Enter closes the dialog, as Escape does.
  Button2->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TFormResult::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormResult::Button2Click);

  auto* values = new QGridLayout;
  values->setHorizontalSpacing(6);
  values->setVerticalSpacing(6);
  values->addWidget(Label1, 0, 0);
  values->addWidget(Label4, 0, 1);
  int row = 1;
  // Each tuple is a caption, the address of the member that receives the value label, and its
  // object name; this order becomes the order of rows_ and must match the values array in
  // SetResult.
  for (auto [caption, value, name] :
       {std::tuple{QStringLiteral("Outputs written:"), &LabelWritten, "LabelWritten"},
        {QStringLiteral("Skipped (not an SVG):"), &LabelNotSupported, "LabelNotSupported"},
        {QStringLiteral("Skipped (cancelled):"), &LabelCancelled, "LabelCancelled"},
        {QStringLiteral("Failed:"), &LabelFailed, "LabelFailed"},
        {QStringLiteral("Skipped (the file existed):"), &LabelSkipped, "LabelSkipped"}}) {
    // Captions get an empty object name; only the value labels are named.
    QLabel* c = label(caption, "");
    *value = label(QStringLiteral("0"), name);
    values->addWidget(c, row, 0);
    values->addWidget(*value, row, 1);
    // Rows start hidden; SetResult shows a row only when its count is not zero.
    c->hide();
    (*value)->hide();
    rows_.append(std::pair{c, *value});
    ++row;
  }
  values->addWidget(Label2, row, 0);
  values->addWidget(Label5, row, 1);
  values->setColumnStretch(1, 1);
  // Extra height inside the grid goes to an empty row below the time, so the rows stay at the top.
  values->setRowStretch(row + 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  MemoFailures = new QPlainTextEdit(this);
  MemoFailures->setObjectName(QStringLiteral("MemoFailures"));
  MemoFailures->setAccessibleName(QStringLiteral("What went wrong"));
  MemoFailures->setReadOnly(true);
  MemoFailures->setMinimumSize(480, 110);
  MemoFailures->setMaximumHeight(150);
  MemoFailures->hide();
  auto* right = new QVBoxLayout;
  right->addLayout(values);
  right->addWidget(MemoFailures);
  right->addLayout(buttons);
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(8, 8, 8, 8);
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addLayout(right);
  // A dynamic property marks the seven number labels, which a style sheet can match with a
  // property selector.
  for (QLabel* value : {Label4, Label5, LabelWritten, LabelNotSupported, LabelCancelled, LabelFailed, LabelSkipped})
    value->setProperty("value", true);
  // Translation runs before the size is taken, so the fixed size fits the translated texts.
  TranslateWindowTexts(this);
  // Our fonts are wider than the design's, so the layout decides the size;
  // never smaller than the designed 331 x 120.
  const QSize hint = sizeHint().expandedTo(QSize(331, 120));
  setFixedSize(hint);
}

// Only the first row and the time change; the optional rows, the failure box and the picture keep
// what they had.
void TFormResult::SetValues(int count, const QString& elapsedText) {
  Label4->setText(QString::number(count));
  Label5->setText(elapsedText);
  Describe();
}

void TFormResult::Describe() {
  // A screen reader speaks a dialog's description as it opens: every row
  // shown, caption and value, then what went wrong.
  QStringList rows{Label1->text() + QLatin1Char(' ') + Label4->text()};
  for (const auto& [caption, value] : rows_) {
    if (!value->isHidden()) rows << caption->text() + QLatin1Char(' ') + value->text();
  }
  rows << Label2->text() + QLatin1Char(' ') + Label5->text();
  QString text = rows.join(QStringLiteral(". "));
  if (!MemoFailures->isHidden()) text += QStringLiteral(".\n") + MemoFailures->toPlainText();
  setAccessibleDescription(text);
}

// Failures are split by notSupported: notSupported counts distinct input indexes, failed counts
// every failure entry, and done subtracts distinct failed inputs. Example: 10 files, 1 cancelled,
// input 3 not supported, input 5 failing twice gives notSupported 1, failed 2, done 10 - 1 - 1 - 1
// = 7; std::max keeps done from going below zero.
BatchCounts CountsOf(const BatchResult& result) {
  BatchCounts c;
  c.written = result.written;
  c.skipped = result.skipped;
  c.cancelled = result.notProcessed;
  QSet<int> skipped, failedInputs;
  for (const BatchFailure& f : result.failures) {
    if (f.notSupported) {
      skipped.insert(f.index);
    } else {
      failedInputs.insert(f.index);
      ++c.failed;
    }
  }
  c.notSupported = static_cast<int>(skipped.size());
  c.done = std::max(0, result.files - c.cancelled - c.notSupported - static_cast<int>(failedInputs.size()));
  return c;
}

void TFormResult::SetResult(const BatchResult& result, const QString& elapsedText) {
  const BatchCounts c = CountsOf(result);
  SetValues(c.done, elapsedText);
  // Same order as rows_: written, not supported, cancelled, failed, skipped; both hold five
  // entries.
  const int values[] = {c.written, c.notSupported, c.cancelled, c.failed, c.skipped};
  for (int i = 0; i < rows_.size(); ++i) {
    rows_[i].second->setText(QString::number(values[i]));
    // A zero hides caption and value together, also hiding a row shown by an earlier call.
    rows_[i].first->setVisible(values[i] != 0);
    rows_[i].second->setVisible(values[i] != 0);
  }
  const QString summary = ResultSummaryText(result);
  MemoFailures->setPlainText(summary);
  MemoFailures->setVisible(!summary.isEmpty());
  // The warning picture only for real failures (or nothing written at all);
  // skipped inputs and outputs and a cancel are information, not trouble.
  const bool trouble =
      c.failed > 0 || (c.written == 0 && c.skipped == 0 && result.files > c.cancelled + c.notSupported);
  if (trouble) {
    ShowTrouble();
  } else if (c.notSupported > 0 || c.cancelled > 0 || c.skipped > 0) {
    Image1->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(QSize(64, 64), devicePixelRatioF()));
    Image1->setAccessibleName(TranslateText(QStringLiteral("Finished, some files left out")));
  }
  Describe();
  // The failure box may have been shown or hidden, which changes the size hint.
  FitToContents();
}

// Lists at most maxLines failures, then one "... and N more." line: 25 failures with 20 gives 20
// lines and "... and 5 more.". With 0 only that line is written; a negative maxLines never equals
// shown, so every failure is listed.
QString ResultSummaryText(const BatchResult& result, int maxLines) {
  const BatchCounts c = CountsOf(result);
  if (c.failed == 0 && c.notSupported == 0 && c.skipped == 0 && !result.cancelled &&
      (result.written > 0 || result.files == 0))
    return {};
  // Each sentence a template of the language files, the engine's counts put in.
  QStringList sentences{TranslateText(QStringLiteral("Outputs written: %1.")).arg(c.written)};
  if (c.skipped > 0) sentences << TranslateText(QStringLiteral("Skipped (the file existed): %1.")).arg(c.skipped);
  if (c.notSupported > 0) sentences << TranslateText(QStringLiteral("Skipped (not an SVG): %1.")).arg(c.notSupported);
  if (c.failed > 0) sentences << TranslateText(QStringLiteral("Failed: %1.")).arg(c.failed);
  // Same test as the second half of SetResult's trouble condition.
  if (c.written == 0 && c.skipped == 0 && result.files > c.cancelled + c.notSupported)
    sentences << TranslateText(QStringLiteral("Nothing was written."));
  QString text = sentences.join(QLatin1Char(' '));
  if (result.cancelled)
    text += QLatin1Char('\n') +
            TranslateText(QStringLiteral("Cancelled: %1 file(s) were not processed.")).arg(result.notProcessed);
  int shown = 0;
  for (const BatchFailure& f : result.failures) {
    if (shown == maxLines) {
      text += QLatin1Char('\n') + TranslateText(QStringLiteral("... and %1 more.")).arg(result.failures.size() - shown);
      break;
    }
    // Every failure entry, not-supported ones included, gets a line with only its file name, not
    // its folder.
    text += QLatin1Char('\n') + QFileInfo(f.source).fileName() + QStringLiteral(": ") + ResultReasonText(f.reason);
    ++shown;
  }
  return text;
}

// ResultText is handed TranslateText to put each reason's text into the user's language.
QString ResultReasonText(const ResultCode& reason) { return ResultText(reason, TranslateText); }

// Three decimals in the default locale without group separators: 12345 ms gives "12.345" (with a
// comma where the locale uses one), and 1234567 ms gives "1234.567", not "1,234.567".
QString ResultElapsedText(quint32 elapsedMs) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return TranslateText(QStringLiteral("%1 seconds")).arg(locale.toString(elapsedMs / 1000.0, 'f', 3));
}

// A non-empty summary switches to the warning picture; an empty one hides the box but leaves the
// picture as it was.
void TFormResult::SetFailureSummary(const QString& summary) {
  MemoFailures->setPlainText(summary);
  MemoFailures->setVisible(!summary.isEmpty());
  if (!summary.isEmpty()) ShowTrouble();
  Describe();
  FitToContents();
}

void TFormResult::ShowTrouble() {
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(64, 64), devicePixelRatioF()));
  Image1->setAccessibleName(TranslateText(QStringLiteral("Finished with failures")));
}

void TFormResult::FitToContents() {
  // Let the layout take in the shown (or hidden) box before the size is fixed again.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->invalidate();
  layout()->activate();
  // Same floor of 331 x 120 as the constructor.
  setFixedSize(sizeHint().expandedTo(QSize(331, 120)));
}

void TFormResult::Button1Click() {
  // The folder is asked for at each click; with no function or an empty folder nothing happens,
  // and the warning appears only when opening fails.
  const QString folder = folderNow_ ? folderNow_() : QString();
  if (folder.isEmpty() || platform::OpenPath(folder)) return;
  ShowWarningBox(this, TranslateText(QStringLiteral("No file manager could be started to open %1.")).arg(folder));
}

// Closes the dialog as rejected, the same result Escape gives.
void TFormResult::Button2Click() { reject(); }
