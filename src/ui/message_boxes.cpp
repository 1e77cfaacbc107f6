/*
 * Three modal wrappers around a stack-allocated QMessageBox, each showing its text as plain text
 * and returning only after exec ends. ShowConfirmDialog relabels its standard buttons from a
 * caption list and turns the clicked button into a number.
 */
#include "ui/message_boxes.h"

#include "i18n/language.h"

#include <QAbstractButton>
#include <QPushButton>

void ShowWarningBox(QWidget* parent, const QString& englishText) {
  QMessageBox box(QMessageBox::Warning, TranslateText(QStringLiteral("WARNING")), TranslateText(englishText),
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

int ShowConfirmDialog(QWidget* parent, const QString& message, QMessageBox::Icon icon,
                      QMessageBox::StandardButtons buttons, const QStringList& captions, const QString& title) {
  QMessageBox box(icon, title, message, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  // Buttons in the standard order, Yes before No, take the captions in turn.
  int next = 0;
  // Captions follow this fixed order, not the order the buttons appear on screen. With Yes|No and
  // {"Delete", "Keep"}, Yes shows "Delete" and No "Keep"; absent buttons take no caption, extra
  // captions are ignored and buttons left without one keep their standard text.
  for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel}) {
    if (QAbstractButton* button = box.button(b)) {
      if (next < captions.size()) button->setText(captions[next++]);
    }
  }
  // Without a Yes button, the choice of default button is left to QMessageBox.
  if (auto* yes = qobject_cast<QPushButton*>(box.button(QMessageBox::Yes))) {
    box.setDefaultButton(yes);
    yes->setFocus();
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked && clicked == box.button(QMessageBox::Yes)) return 6;
  if (clicked && clicked == box.button(QMessageBox::No)) return 7;
  // Ok, Cancel, Escape or closing the window all give 2.
  return 2;
}
