// Message boxes shared by every window. Texts are shown as plain text, so a
// path or a server notice holding markup shows its characters.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A translated warning: text and the caption "WARNING" pass through the
// language file; warning icon; OK.
void ShowWarningBox(QWidget* parent, const QString& englishText);
// The framework's general error box: the error's own text, untranslated.
void ShowErrorBox(QWidget* parent, const QString& text);

// Standard-looking dialog whose buttons take the given captions in order
// (Yes, then No). Yes is the default button. Returns 6 for Yes, 7 for No and
// 2 when closed otherwise.
int ShowConfirmDialog(QWidget* parent, const QString& message, QMessageBox::Icon icon,
                      QMessageBox::StandardButtons buttons, const QStringList& captions, const QString& title);
