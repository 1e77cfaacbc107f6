// Shows one of the online or about windows for a screenshot (not a test):
// online_preview popup|feedback|about|about-egg [seconds]. scripts/screenshots-online.sh uses it.
#include "core/appinfo.h"
#include "ui/about_box.h"
#include "ui/feedback.h"
#include "ui/newversion.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AppCompanyName = QStringLiteral("Kestrix");
  AppProductName = QStringLiteral("Glyphora");
  AppShortVersion = QStringLiteral("1.0");
  AppTitle = QStringLiteral("Kestrix - Glyphora");
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("popup");
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 6;
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);

  // A plain backdrop so the shots show the windows against something.
  QWidget backdrop;
  QPalette backdropPalette = backdrop.palette();
  backdropPalette.setColor(QPalette::Window, QColor(0x3b, 0x4a, 0x5a));
  backdrop.setPalette(backdropPalette);
  backdrop.setAutoFillBackground(true);
  backdrop.setGeometry(0, 0, 1280, 800);
  backdrop.show();

  if (mode == QLatin1String("popup")) {
    auto* popup = new TNewVer(QStringLiteral("1.2"), QStringLiteral("https://kestrix.example/download/"));
    popup->TimerClose->stop();  // keep it up for the shot
  } else if (mode == QLatin1String("feedback")) {
    auto* form = new TFeedbackForm();
    form->Image1MouseDown();
    form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
        ->setPlainText(QStringLiteral("Batch conversion of 300 icons took seconds. Thank you!"));
    form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("someone@example.org"));
    form->show();
  } else {
    auto* box = new TAboutBox();
    box->show();
    if (mode == QLatin1String("about-egg")) QTimer::singleShot(1500, box, [box] { box->Image1DblClick(); });
  }
  return app.exec();
}
