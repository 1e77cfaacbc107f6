/*
 * Builds the feedback dialog: two TChoicePanel widgets give an optional, exclusive like/dislike
 * choice above a message box, an optional e-mail field and a Send button. Each panel reports left
 * presses on itself or its picture through leftPressed, and the form turns these into selection
 * changes. Send checks the input, composes the fields and posts them on a worker thread while a
 * local event loop keeps the dialog painting. sending_ blocks a second send and any close until
 * the reply is in, and a delivered message closes the form.
 */
#include "ui/feedback.h"

#include "core/appinfo.h"
#include "i18n/language.h"
#include "online/feedback_request.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

// Registers the resource collection named online so the ":/online/..." icon paths resolve; the
// constructor calls it before any panel loads its picture.
static void InitFeedbackResources() { Q_INIT_RESOURCE(online); }

namespace {

QFont PixelFont(const QFont& base, int px, bool bold = false) {
  QFont f = base;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  // Plain text, so translated strings are never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

TChoicePanel::TChoicePanel(const QString& iconPath, QWidget* parent) : QFrame(parent) {
  // The background is filled from the palette's Window colour, which setSelected switches.
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
  setLineWidth(1);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);
  image_ = new QLabel(this);
  image_->setFixedSize(32, 32);
  image_->setPixmap(QIcon(iconPath).pixmap(QSize(32, 32), devicePixelRatioF()));
  image_->setScaledContents(true);
  // Presses on the picture are caught here so that they select the panel too.
  image_->installEventFilter(this);
  row->addWidget(image_);
  caption_ = new QLabel(this);
  caption_->setTextFormat(Qt::PlainText);
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setFont(PixelFont(font(), 16));
  row->addWidget(caption_, 1);
  // Gives the panel its first raised frame and its unselected colours.
  setSelected(false);
}

QString TChoicePanel::caption() const { return caption_->text(); }
void TChoicePanel::setCaption(const QString& text) { caption_->setText(text); }

void TChoicePanel::setSelected(bool on) {
  selected_ = on;
  setFrameStyle(QFrame::Panel | (on ? QFrame::Sunken : QFrame::Raised));
  QPalette p = palette();
  // Colours come from the application palette rather than the panel's own, so repeated toggles
  // never build on earlier changes.
  const QPalette app = QApplication::palette(this);
  p.setColor(QPalette::Window, app.color(on ? QPalette::Highlight : QPalette::Button));
  p.setColor(QPalette::WindowText, app.color(on ? QPalette::HighlightedText : QPalette::WindowText));
  setPalette(p);
}

bool TChoicePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == image_ && event->type() == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) emit leftPressed();
    // Every mouse press on the picture is consumed, but only a left press emits.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void TChoicePanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit leftPressed();
  // Accepted so the press does not reach the parent.
  event->accept();
}

TFeedbackForm::TFeedbackForm(QWidget* parent, ServiceEndpoint endpoint)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint),
      endpoint_(std::move(endpoint)) {
  InitFeedbackResources();
  setObjectName(QStringLiteral("FeedbackForm"));
  setWindowTitle(QStringLiteral("Feedback"));
  // The form deletes itself once it is closed, so callers must not keep its pointer past that.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(525, 326);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 6, 8, 6);
  v->setSpacing(4);

  auto* panel3 = new QWidget(this);
  panel3->setObjectName(QStringLiteral("Panel3"));
  panel3->setFixedHeight(46);
  auto* choices = new QHBoxLayout(panel3);
  choices->setContentsMargins(0, 0, 0, 0);
  choices->setSpacing(8);
  Panel4_ = new TChoicePanel(QStringLiteral(":/online/like.svg"), panel3);
  Panel4_->setObjectName(QStringLiteral("Panel4"));
  Panel4_->image()->setObjectName(QStringLiteral("Image1"));
  Panel5_ = new TChoicePanel(QStringLiteral(":/online/dislike.svg"), panel3);
  Panel5_->setObjectName(QStringLiteral("Panel5"));
  Panel5_->image()->setObjectName(QStringLiteral("Image2"));
  // The dislike panel keeps 256 pixels, and the like panel takes the rest of the row.
  Panel5_->setFixedWidth(256);
  choices->addWidget(Panel4_, 1);
  choices->addWidget(Panel5_);
  v->addWidget(panel3);
  connect(Panel4_, &TChoicePanel::leftPressed, this, &TFeedbackForm::Image1MouseDown);
  connect(Panel5_, &TChoicePanel::leftPressed, this, &TFeedbackForm::Image2MouseDown);

  Label1_ = new QLabel(this);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setTextFormat(Qt::PlainText);
  Label1_->setFont(PixelFont(font(), 16));
  v->addWidget(Label1_);
  Label2_ = new QLabel(this);
  Label2_->setObjectName(QStringLiteral("Label2"));
  Label2_->setTextFormat(Qt::PlainText);
  Label2_->setFont(PixelFont(font(), 13, true));
  v->addWidget(Label2_);

  Memo1_ = new QPlainTextEdit(this);
  Memo1_->setObjectName(QStringLiteral("Memo1"));
  Memo1_->setFont(PixelFont(font(), 13));
  Memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1_->setTabChangesFocus(true);
  // At most 10000 characters, as the text box of the design allows.
  connect(Memo1_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = Memo1_->toPlainText();
    if (text.size() > 10000) {
      QTextCursor c = Memo1_->textCursor();
      // setPlainText moves the cursor, so the old place is kept, clamped to the new end. Pasting
      // up to 10050 characters with the cursor at 10030 leaves the cursor at 10000. The
      // textChanged that follows sees 10000 characters and changes nothing.
      const int position = std::min(c.position(), 10000);
      Memo1_->setPlainText(text.left(10000));
      c = Memo1_->textCursor();
      c.setPosition(position);
      Memo1_->setTextCursor(c);
    }
  });
  v->addWidget(Memo1_, 1);

  auto* panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  panel1->setFixedHeight(30);
  auto* mailRow = new QHBoxLayout(panel1);
  mailRow->setContentsMargins(0, 0, 0, 0);
  Label3_ = new QLabel(panel1);
  Label3_->setObjectName(QStringLiteral("Label3"));
  Label3_->setTextFormat(Qt::PlainText);
  Label3_->setFont(PixelFont(font(), 13));
  Edit1_ = new QLineEdit(panel1);
  Edit1_->setObjectName(QStringLiteral("Edit1"));
  Edit1_->setMaxLength(100);
  Edit1_->setFont(PixelFont(font(), 13));
  mailRow->addWidget(Label3_);
  mailRow->addWidget(Edit1_, 1);
  v->addWidget(panel1);

  auto* panel2 = new QWidget(this);
  panel2->setObjectName(QStringLiteral("Panel2"));
  panel2->setFixedHeight(39);
  auto* buttonRow = new QHBoxLayout(panel2);
  buttonRow->setContentsMargins(0, 3, 0, 3);
  buttonRow->addStretch(1);
  BitBtn1_ = new QPushButton(panel2);
  BitBtn1_->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1_->setFixedSize(172, 33);
  BitBtn1_->setFont(PixelFont(font(), 16));
  BitBtn1_->setIcon(QIcon(QStringLiteral(":/online/feedback.svg")));
  BitBtn1_->setIconSize(QSize(22, 22));
  BitBtn1_->setAutoDefault(false);
  buttonRow->addWidget(BitBtn1_);
  v->addWidget(panel2);
  connect(BitBtn1_, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);

  FormCreate();
  Memo1_->setFocus();
}

void TFeedbackForm::FormCreate() {
  setWindowTitle(AppProductName + QLatin1Char(' ') + TranslateText(QStringLiteral("feedback")));
  Label1_->setText(TranslateText(QStringLiteral("We would really appreciate your feedback.")));
  Label2_->setText(TranslateText(QStringLiteral("What did you like or dislike?")));
  Label3_->setText(TranslateText(QStringLiteral("Include my e-mail:")));
  BitBtn1_->setText(TranslateText(QStringLiteral("Send")));
  Panel4_->setCaption(TranslateText(QStringLiteral("I like it!")));
  Panel5_->setCaption(TranslateText(QStringLiteral("I dislike it!")));
}

void TFeedbackForm::Image1MouseDown() {
  // Pressing the selected panel clears it. Pressing the other one selects it and clears its
  // partner, so at most one is selected and none at all is allowed.
  if (Panel4_->isSelected()) {
    Panel4_->setSelected(false);
    return;
  }
  Panel4_->setSelected(true);
  Panel5_->setSelected(false);
}

void TFeedbackForm::Image2MouseDown() {
  if (Panel5_->isSelected()) {
    Panel5_->setSelected(false);
    return;
  }
  Panel5_->setSelected(true);
  Panel4_->setSelected(false);
}

void TFeedbackForm::BitBtn1Click() {
  // Stops a second send from starting while the nested loop below runs.
  if (sending_) return;
  QString message = Memo1_->toPlainText();
  // Line breaks go out as CR LF. A message of nothing but blanks and controls counts as empty.
  message.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  message = TrimBlanksAndControls(message);
  if (message.isEmpty()) {
    Memo1_->setFocus();
    QApplication::beep();
    return;
  }
  const QString email = TrimBlanksAndControls(Edit1_->text());
  // An empty address is allowed; a non-empty one must pass the check.
  if (!email.isEmpty() && !IsValidEmailAddress(email)) {
    Edit1_->setFocus();
    ShowBox(this, QMessageBox::Critical, TranslateText(QStringLiteral("Failure")),
            TranslateText(QStringLiteral("Invalid e-mail address!")));
    return;
  }
  const QString feedback =
      ComposeFeedback(Panel4_->isSelected(), Panel5_->isSelected(), Panel4_->caption(), Panel5_->caption(), message);
  const QStringList fields = FeedbackFields(AppTitle, AppShortVersion, feedback, email);

  // The request runs on a worker; the dialog keeps painting, while the
  // user's input waits until the answer is in.
  sending_ = true;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  QString reply;
  // The worker gets copies of the endpoint and the fields. Only reply is shared, by reference, so
  // it must stay in scope until wait returns.
  const ServiceEndpoint endpoint = endpoint_;
  QThread* worker = QThread::create([&reply, endpoint, fields] { reply = SendFeedbackRequest(endpoint, fields); });
  QEventLoop loop;
  connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  // The loop runs only while the worker is still going, because a finished signal sent before exec
  // would leave nothing to quit it.
  if (!worker->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // wait makes sure the worker has written reply and ended before reply is read and the thread is
  // deleted.
  worker->wait();
  delete worker;
  QApplication::restoreOverrideCursor();
  sending_ = false;

  if (IsFeedbackDelivered(reply)) {
    ShowBox(this, QMessageBox::Information, TranslateText(QStringLiteral("Success")),
            TranslateText(QStringLiteral("Your feedback is received.")) + QStringLiteral("\n\n") +
                TranslateText(QStringLiteral("Thank you!")));
    accept();
    close();
  } else {
    // On failure the form stays open with its input, so the user can send again.
    ShowBox(this, QMessageBox::Critical, TranslateText(QStringLiteral("Failure")),
            TranslateText(QStringLiteral("Something went wrong. Your feedback could not be delivered.")) +
                QStringLiteral("\n\n") + TranslateText(QStringLiteral("Please try again later.")));
  }
}

void TFeedbackForm::closeEvent(QCloseEvent* event) {
  // Closing is refused while a request runs, since BitBtn1Click still has to come back through its
  // nested loop.
  if (sending_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFeedbackForm::reject() {
  // Escape and other rejections are ignored during a send, for the same reason.
  if (!sending_) QDialog::reject();
}
