// TNewVer: the "UPDATE AVAILABLE" popup in the top-right corner of the
// primary screen. It never takes the keyboard focus, links to the download
// and closes itself after eleven ticks of TimerClose.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;
class QPropertyAnimation;

class TNewVer : public QWidget {
  Q_OBJECT
 public:
  // LatestVersion and DownloadURL as the update check found them.
  TNewVer(const QString& LatestVersion, const QString& DownloadURL, QWidget* parent = nullptr);

  // Dragging state (screen coordinates of the last pointer position).
  bool dragging = false;
  int dx = 0;
  int dy = 0;

  // The address a click on the download text opens: DownloadURL when it is
  // http or https, else the vendor's home page.
  QUrl DownloadTarget() const;
  int closeCountdown() const { return closeCountdown_; }

  // Event handlers (public so the window and tests can drive them).
  void TimerStartTimer();
  void TimerCloseTimer();
  void TimerLinkTimer();
  void Label2Click();
  void Button1Click();

  QTimer* TimerStart = nullptr;
  QTimer* TimerClose = nullptr;
  QTimer* TimerLink = nullptr;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void AnimateIn();
  void AnimateOut();
  bool FormMouse(QWidget* source, QEvent* event);

  QPointer<QWidget> previousActive_;
  QString downloadUrl_;
  QString latestVersion_;
  QLabel* Image1_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* Label2_ = nullptr;
  QWidget* Panel1_ = nullptr;
  QWidget* Panel2_ = nullptr;
  QWidget* Panel3_ = nullptr;
  QPushButton* Button1_ = nullptr;
  QPropertyAnimation* animation_ = nullptr;
  int closeCountdown_ = 11;
  bool closing_ = false;
};
