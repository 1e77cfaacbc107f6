// The small dialog that ends every batch: the number of input files, the
// elapsed time, and "Open Folder".
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class TFormResult : public QDialog {
  Q_OBJECT
 public:
  // folderNow: the folder to open, asked at the moment of each click.
  TFormResult(std::function<QString()> folderNow, QWidget* parent = nullptr);

  void SetValues(int count, const QString& elapsedText);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

 public slots:
  void Button1Click();
  void Button2Click();

 private:
  std::function<QString()> folderNow_;
};
