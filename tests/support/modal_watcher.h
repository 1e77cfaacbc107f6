// Catches the next modal dialog (message box or result dialog) that an
// action opens, records what it showed and closes it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace testutil {

struct SeenDialog {
  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Arms a poll that, once a modal dialog is up, records it, runs Inspect on
// it (optional) and closes it. Call before the action that opens it.
inline void CatchNextModal(SeenDialog* out, std::function<void(QWidget*)> inspect = {}) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, out, inspect] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    timer->stop();
    timer->deleteLater();
    out->seen = true;
    out->title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      out->text = box->text();
      out->icon = box->icon();
    }
    if (inspect) inspect(w);
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  });
  timer->start();
}

}  // namespace testutil
