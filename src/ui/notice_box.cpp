/*
 * ShowNoticeBox puts up a plain-text warning box. On the user-interface thread it runs the box
 * modally with exec and deletes it. From any other thread it queues creation onto the application
 * object's thread, where a non-modal box deletes itself when closed; its destruction releases a
 * shared semaphore that the calling thread waits on.
 */
#include "ui/notice_box.h"

#include "i18n/language.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace {

QMessageBox* MakeNoticeBox(const QString& notice) {
  auto* box =
      new QMessageBox(QMessageBox::Warning, TranslateText(QStringLiteral("IMPORTANT")), notice, QMessageBox::Ok);
  box->setObjectName(QStringLiteral("NoticeBox"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

}  // namespace

void ShowNoticeBox(const QString& Notice, const std::atomic<bool>* Cancel) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object nothing is shown and the call returns at once.
  if (!app) return;
  if (QThread::currentThread() == app->thread()) {
    QMessageBox* box = MakeNoticeBox(Notice);
    // Here the box lives only for the length of this call and is deleted below, so delete-on-close
    // is turned off for it.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->exec();
    delete box;
    return;
  }
  // Shared between caller and lambda, so the semaphore lives on after the caller has returned
  // early and the box is still open.
  auto done = std::make_shared<QSemaphore>(0);
  QMetaObject::invokeMethod(
      app,
      [Notice, done] {
        QMessageBox* box = MakeNoticeBox(Notice);
        QObject::connect(box, &QObject::destroyed, [done] { done->release(); });
        box->setWindowModality(Qt::NonModal);
        box->show();
        box->raise();
      },
      Qt::QueuedConnection);
  // Waits in 100 ms slices to check Cancel; returning on Cancel leaves the box on screen until it
  // is dismissed.
  while (!done->tryAcquire(1, 100)) {
    if (Cancel && Cancel->load()) return;
  }
}
