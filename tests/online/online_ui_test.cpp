// The update popup, the notice box and the feedback dialog under the
// offscreen platform; the feedback goes to a real loopback service.
#include "core/appinfo.h"
#include "i18n/language.h"
#include "loopback_server.h"
#include "online/feedback_request.h"
#include "test_util.h"
#include "ui/feedback.h"
#include "ui/newversion.h"
#include "ui/notice_box.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <optional>
#include <thread>

using namespace testonline;

namespace {

// Snapshot of one message box, copied while the box is still open, so the values stay usable after
// OK has closed and freed it.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::TextFormat format = Qt::AutoText;
};

// Runs Action (which may open modal message boxes) and answers each box with OK.
std::vector<BoxSeen> AnsweringBoxes(const std::function<void()>& action) {
  std::vector<BoxSeen> seen;
  QTimer timer;
  timer.setInterval(20);
  // QMessageBox::exec runs a nested event loop, so this 20 ms timer still fires while a box blocks
  // action; each tick looks for the active modal widget, records it and presses OK, which ends
  // that exec and lets action go on.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
      // Precondition: every box the action opens has an OK button, otherwise button() gives no
      // widget to click.
      box->button(QMessageBox::Ok)->click();
    }
  });
  timer.start();
  // action runs to its end on this thread, so every box it opened has been answered and recorded,
  // in opening order, before the timer stops.
  action();
  timer.stop();
  return seen;
}

// Collects the URLs that QDesktopServices would open for the web schemes; open has to be a slot
// because setUrlHandler invokes it by name.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

// The dialogs read these globals; the exact strings come back in the sent appname and version
// fields and in the popup's label, so the expectations below depend on them.
void SetIdentity() {
  AppCompanyName = QStringLiteral("Kestrix");
  AppProductName = QStringLiteral("Glyphora");
  AppShortVersion = QStringLiteral("1.1");
  AppTitle = QStringLiteral("Kestrix - Glyphora");
}

// Waits, the events running, until Done holds or a generous limit passes.
void WaitUntil(const std::function<bool()>& done) { QTest::qWaitFor(done, 60000); }

}  // namespace

// ---- feedback ----------------------------------------------------------------

struct FeedbackFixture : ::testing::Test {
  // Declared before form, so the server exists and its port is known when SetUp builds the dialog.
  LoopbackServer https{LoopbackServer::Kind::Https};
  // QPointer turns null when the dialog deletes itself after a success or Escape, which the tests
  // wait on; deleting the null pointer in TearDown then does nothing.
  QPointer<TFeedbackForm> form;

  void SetUp() override {
    SetIdentity();
    ServiceEndpoint ep;
    ep.host = https.host();
    ep.caFile = Certificates().caFile;
    // The dialog gets the loopback host and the test certificate authority, so its HTTPS post is
    // verified for real against the local server.
    form = new TFeedbackForm(nullptr, ep);
    form->show();
    form->activateWindow();
    // Focus checks and the Escape key need an active window, even under the offscreen platform.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void TearDown() override {
    delete form.data();
    // Drops any language a test loaded, so the next test sees the default English texts.
    UnloadLanguage();
  }
  template <class T>
  T* Child(const char* name) {
    return form->findChild<T*>(QLatin1String(name));
  }
  void Type(const QString& message, const QString& email = {}) {
    Child<QPlainTextEdit>("Memo1")->setPlainText(message);
    Child<QLineEdit>("Edit1")->setText(email);
  }
  std::vector<BoxSeen> Send() {
    // BitBtn1Click posts and reports through modal boxes before it returns, so the boxes are
    // answered and collected around the call.
    return AnsweringBoxes([this] { form->BitBtn1Click(); });
  }
  std::vector<std::pair<std::string, std::string>> SentFields() {
    const auto r = https.requests();
    // Fields of the last request, or none when nothing reached the server; decltype never
    // evaluates r[0], so the empty case does not index the empty vector.
    return r.empty() ? decltype(r[0].fields){} : r.back().fields;
  }
};

TEST_F(FeedbackFixture, LikedMessageWithoutAddressIsDelivered) {
  https.Reply(CannedReply{200, "OK\r\n"});
  QTest::mouseClick(Child<QWidget>("Panel4"), Qt::LeftButton);
  // Worked example: "  Great tool.\nThanks  \n" is trimmed and its LF becomes CRLF, giving "Great
  // tool.\r\nThanks"; the all-blank address counts as no address.
  Type(QStringLiteral("  Great tool.\nThanks  \n"), QStringLiteral("   "));
  const auto boxes = Send();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Success"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Your feedback is received.\n\nThank you!"));
  ASSERT_EQ(https.requests().size(), 1u);
  EXPECT_EQ(https.requests()[0].path, "/php/feedback.php");
  // Four fields only: with no address the email field is left out entirely.
  const decltype(SentFields()) expected = {{"cmd", "feedback"},
                                           {"appname", "Kestrix - Glyphora"},
                                           {"version", "1.1"},
                                           {"feedback", "I like it!\rGreat tool.\r\nThanks"}};
  EXPECT_EQ(SentFields(), expected);
  // The dialog frees itself after success, possibly through a deferred delete, so wait until the
  // QPointer clears.
  WaitUntil([this] { return form.isNull(); });
  EXPECT_TRUE(form.isNull()) << "the dialog closes and frees itself after success";
}

TEST_F(FeedbackFixture, TranslatedChoiceAndAddressAreSent) {
  // The dialog is rebuilt after the language with identifier 1031 loads, so its title and choice
  // texts come from that language; the expected strings below are its texts.
  LoadLanguageFrom(testutil::SourceDir() + QStringLiteral("/Languages"), 1031);
  delete form.data();
  ServiceEndpoint ep;
  ep.host = https.host();
  ep.caFile = Certificates().caFile;
  form = new TFeedbackForm(nullptr, ep);
  form->show();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Glyphora Feedback"));
  https.Reply(CannedReply{200, "ok"});
  QTest::mouseClick(Child<QWidget>("Image1"), Qt::LeftButton);
  // The address keeps surrounding blanks here; the fifth field shows it is trimmed before being
  // checked and sent.
  Type(QStringLiteral("M"), QStringLiteral(" first.last+tag@my-host.de "));
  const auto boxes = Send();
  ASSERT_EQ(boxes.size(), 1u);
  // Only "OK" counts as delivered, case included, so the lower-case reply is a failure shown under
  // the loaded language's error title.
  EXPECT_EQ(boxes[0].title, QStringLiteral("Fehler"));  // "ok" is no success
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  const auto fields = SentFields();
  ASSERT_EQ(fields.size(), 5u);
  // The English choice text is followed by its translation in parentheses because the two differ.
  EXPECT_EQ(fields[3].second, "I like it! (Gefällt mir!)\rM");
  EXPECT_EQ(fields[4], std::make_pair(std::string("email"), std::string("first.last+tag@my-host.de")));
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  // On failure the dialog stays open and keeps the message, so the user can send again.
  EXPECT_EQ(Child<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("M"));  // kept for another try
}

TEST_F(FeedbackFixture, NothingIsSentWithoutAMessageOrWithABadAddress) {
  // Panel5 is the dislike choice; the message holds only CR, LF and a tab, which count as empty.
  QTest::mouseClick(Child<QWidget>("Panel5"), Qt::LeftButton);
  Type(QStringLiteral(" \r\n\t"));
  // An empty message opens no box and sends nothing; it only moves focus to the message field.
  EXPECT_TRUE(Send().empty());
  // Either check is accepted because focus reporting under the offscreen platform can differ
  // between the widget and the application.
  EXPECT_TRUE(Child<QPlainTextEdit>("Memo1")->hasFocus() ||
              QApplication::focusWidget() == Child<QPlainTextEdit>("Memo1"));

  // Like "a@localhost" in the address check below, a domain without a dot is refused before any
  // network use.
  Type(QStringLiteral("Hello"), QStringLiteral("someone@localhost"));
  auto boxes = Send();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Failure"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("Invalid e-mail address!"));
  EXPECT_EQ(form->focusWidget(), Child<QLineEdit>("Edit1"));
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(FeedbackFixture, NoServiceAtAllKeepsTheText) {
  ServiceEndpoint ep;
  // ClosedPort gives a port where nothing listens, so the connection is refused before any reply
  // exists.
  ep.host = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
  delete form.data();
  form = new TFeedbackForm(nullptr, ep);
  form->show();
  Type(QStringLiteral("Still here"));
  const auto boxes = Send();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            QStringLiteral("Something went wrong. Your feedback could not be delivered.\n\nPlease try again later."));
  // The failure text is shown as plain text, never interpreted as markup.
  EXPECT_EQ(boxes[0].format, Qt::PlainText);
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(Child<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("Still here"));
  // No override cursor is left after this failure path.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FeedbackFixture, ChoicesToggleAndExcludeEachOther) {
  auto* like = Child<TChoicePanel>("Panel4");
  auto* dislike = Child<TChoicePanel>("Panel5");
  QTest::mouseClick(like, Qt::LeftButton);
  QTest::mouseClick(dislike, Qt::LeftButton);
  EXPECT_FALSE(like->isSelected());
  EXPECT_TRUE(dislike->isSelected());
  // The selected panel is painted with the application's highlight colour.
  EXPECT_EQ(dislike->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Highlight));
  // A right click changes nothing: choices react to the left button only.
  QTest::mouseClick(dislike, Qt::RightButton);  // left button only
  EXPECT_TRUE(dislike->isSelected());
  // Image2 belongs to the dislike choice, so clicking it again clears the selection and leaves
  // neither choice chosen.
  QTest::mouseClick(Child<QWidget>("Image2"), Qt::LeftButton);
  EXPECT_FALSE(dislike->isSelected());
  EXPECT_FALSE(like->isSelected());
}

TEST_F(FeedbackFixture, EscapeCloses) {
  // Escape in the address field closes the dialog, which then frees itself.
  QTest::keyClick(Child<QLineEdit>("Edit1"), Qt::Key_Escape);
  WaitUntil([this] { return form.isNull(); });
  EXPECT_TRUE(form.isNull());
}

TEST(FeedbackRequest, AddressCheckAndDeliveryRule) {
  for (const char* ok : {"a@b.cd", "first.last+tag@my-host.de", "x_y-z@host.co.uk"})
    EXPECT_TRUE(IsValidEmailAddress(QString::fromLatin1(ok))) << ok;
  // Refused: a domain without a dot, a blank in the local part, an empty local part, an empty last
  // label, a trailing newline, a label ending in a hyphen and a non-ASCII character.
  for (const char* bad : {"a@localhost", "a b@c.de", "@c.de", "a@c.", "a@c.de\n", "a@b.c-", "ä@b.de"})
    EXPECT_FALSE(IsValidEmailAddress(QString::fromUtf8(bad))) << bad;
  // Surrounding blanks, tabs and line breaks are ignored, but case and any extra character are
  // not.
  for (const char* yes : {"OK", "OK\r\n", " \tOK\n"}) EXPECT_TRUE(IsFeedbackDelivered(QString::fromLatin1(yes)));
  for (const char* no : {"ok", "OK.", "", "NOT OK"}) EXPECT_FALSE(IsFeedbackDelivered(QString::fromLatin1(no)));
  EXPECT_EQ(
      ComposeFeedback(true, false, QStringLiteral("I like it!"), QStringLiteral("I dislike it!"), QStringLiteral("M")),
      QStringLiteral("I like it!\rM"));
  EXPECT_EQ(ComposeFeedback(false, true, QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("M")),
            QStringLiteral("I dislike it! (T2)\rM"));
}

// ---- the popup -----------------------------------------------------------------

struct PopupFixture : ::testing::Test {
  // The URL handlers point at recorder; TearDown removes them before the fixture destroys
  // recorder, so no handler outlives it.
  UrlRecorder recorder;
  void SetUp() override {
    SetIdentity();
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  static void Shown(TNewVer& popup) {
    // Waits for the popup to be visible at its final 320 by 68 size, since geometry checks are
    // meaningless before that.
    WaitUntil([&] { return popup.isVisible() && popup.size() == QSize(320, 68); });
  }
};

TEST_F(PopupFixture, SitsInTheTopRightCornerWithoutTakingTheFocus) {
  QWidget main;
  auto* edit = new QLineEdit(&main);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  edit->setFocus();
  TNewVer popup(QStringLiteral("1.2"), QStringLiteral("https://dl.example/g"), &main);
  Shown(popup);
  // The popup must not take activation away from the window the user works in.
  WaitUntil([&] { return QApplication::activeWindow() == &main; });
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Five pixels from the top right corner; on a 1920 by 1080 screen at 0,0, right() is 1919, so x
  // = 1919 + 1 - 320 - 5 = 1595 and y = 5.
  EXPECT_EQ(popup.geometry(), QRect(screen.right() + 1 - 320 - 5, screen.top() + 5, 320, 68));
  EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(QApplication::activeWindow(), &main);
  // Keys sent to the current focus widget land in edit, which proves the popup left the focus
  // where it was.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  EXPECT_EQ(popup.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("UPDATE AVAILABLE"));
  EXPECT_EQ(popup.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
            QStringLiteral("Click to download Glyphora 1.2"));
}

TEST_F(PopupFixture, ClosesAfterElevenTicksOrByItsButton) {
  {
    TNewVer popup(QStringLiteral("1.2"), QString());
    Shown(popup);
    // Calling the timer slot directly simulates ten ticks without waiting for the real interval.
    for (int i = 0; i < 10; ++i) popup.TimerCloseTimer();
    // Ten ticks close nothing: whatever they posted is handled, and it is still shown.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup.isVisible());
    // The eleventh tick closes the popup.
    popup.TimerCloseTimer();
    WaitUntil([&] { return !popup.isVisible(); });
    EXPECT_FALSE(popup.isVisible());
    // Closing also stops the timer, so no further ticks arrive.
    EXPECT_FALSE(popup.TimerClose->isActive());
  }
  TNewVer popup(QStringLiteral("1.2"), QString());
  Shown(popup);
  // The close button hides the popup without opening any address.
  QTest::mouseClick(popup.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
  EXPECT_FALSE(popup.isVisible());
  EXPECT_TRUE(recorder.opened.isEmpty());
}

TEST_F(PopupFixture, OpensOnlyWebAddressesFromTheService) {
  // The fallback page is the vendor host given at build time.
  const QUrl home(QStringLiteral("https://") + QStringLiteral(GLYPHORA_VENDOR_HOST));
  const std::vector<std::pair<QString, QUrl>> rows = {
      {QStringLiteral("https://dl.example/Glyphora 1.2.exe"),
       QUrl(QStringLiteral("https://dl.example/Glyphora 1.2.exe"))},
      {QStringLiteral("HTTP://dl.example/g"), QUrl(QStringLiteral("http://dl.example/g"))},
      {QString(), home},
      {QStringLiteral("file:///etc/passwd"), home},
      {QStringLiteral("javascript:alert(1)"), home},
      {QStringLiteral("ftp://dl.example/g"), home},
      {QStringLiteral("https:///nohost"), home}};
  for (const auto& [given, expected] : rows) {
    recorder.opened.clear();
    TNewVer popup(QStringLiteral("1.2"), given);
    Shown(popup);
    QLabel* label = popup.findChild<QLabel*>(QStringLiteral("Label2"));
    QTest::mouseClick(label, Qt::LeftButton);
    // A click on Label2 hides the popup and opens exactly one address.
    EXPECT_FALSE(popup.isVisible()) << given.toStdString();
    ASSERT_EQ(recorder.opened.size(), 1) << given.toStdString();
    EXPECT_EQ(recorder.opened[0].toString(), expected.toString()) << given.toStdString();
  }
}

TEST_F(PopupFixture, DragsWithAnyButtonButTheRightOne) {
  TNewVer popup(QStringLiteral("1.2"), QString());
  Shown(popup);
  // Sends press, move and release straight to the widget; the move carries no changing button but
  // reports the held one in its buttons.
  auto drag = [&](QWidget* w, Qt::MouseButton button, QPoint delta) {
    const QPoint local(5, 5);
    const QPoint g = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, g, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, local + delta, g + delta, Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + delta, g + delta, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  };
  const QPoint start = popup.pos();
  // Left drag on Panel1 moves the popup by exactly the mouse delta, (-30, 12).
  drag(popup.findChild<QWidget*>(QStringLiteral("Panel1")), Qt::LeftButton, QPoint(-30, 12));
  EXPECT_EQ(popup.pos(), start + QPoint(-30, 12));
  // The middle button drags too, adding (-5, 0) for a total of (-35, 12).
  drag(popup.findChild<QWidget*>(QStringLiteral("Image1")), Qt::MiddleButton, QPoint(-5, 0));
  EXPECT_EQ(popup.pos(), start + QPoint(-35, 12));
  // The right button does not drag, so the position stays put.
  drag(popup.findChild<QWidget*>(QStringLiteral("Label1")), Qt::RightButton, QPoint(-40, 40));
  EXPECT_EQ(popup.pos(), start + QPoint(-35, 12));
  // A left drag on Panel2 leaves the position unchanged as well.
  drag(popup.findChild<QWidget*>(QStringLiteral("Panel2")), Qt::LeftButton, QPoint(-40, 40));
  EXPECT_EQ(popup.pos(), start + QPoint(-35, 12));
  // After the release no drag is left in progress.
  EXPECT_FALSE(popup.dragging);
}

// ---- the notice ----------------------------------------------------------------

TEST(NoticeBox, ShownFromTheCheckingThreadAsPlainText) {
  // Markup and surrounding blanks must reach the box untouched.
  const QString notice = QStringLiteral(" <b>Service</b> notice ");
  std::atomic<bool> cancel{false};
  std::atomic<bool> returned{false};
  // ShowNoticeBox is called from a non-GUI thread and blocks it until the box is answered; the GUI
  // thread keeps running events through WaitUntil.
  std::thread worker([&] {
    ShowNoticeBox(notice, &cancel);
    returned = true;
  });
  QMessageBox* box = nullptr;
  WaitUntil([&] {
    // The box is found by its object name among the top-level widgets, since nothing hands a
    // pointer back.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("NoticeBox") && w->isVisible()) box = qobject_cast<QMessageBox*>(w);
    return box != nullptr;
  });
  ASSERT_NE(box, nullptr);
  // The box is not modal, so the rest of the application stays usable while it is up.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the windows stay usable
  EXPECT_EQ(box->windowTitle(), QStringLiteral("IMPORTANT"));
  EXPECT_EQ(box->text(), notice);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  QCoreApplication::processEvents();  // the box is up and handling events, yet
  EXPECT_FALSE(returned.load());      // the checking thread waits for the user
  box->button(QMessageBox::Ok)->click();
  WaitUntil([&] { return returned.load(); });
  EXPECT_TRUE(returned.load());
  // cancel is raised only when the worker still waits, just before joining it.
  if (!returned.load()) cancel = true;
  worker.join();
}

#include "online_ui_test.moc"
