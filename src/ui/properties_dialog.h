// "Properties" of a list row: path, type, size, dates and permissions of the
// file, shown as plain text.
#pragma once

#include <QDialog>

class TFilePropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFilePropertiesDialog(const QString& path, QWidget* parent = nullptr);
};

// Shows the dialog modally for Path.
void ShowFileProperties(QWidget* parent, const QString& path);
