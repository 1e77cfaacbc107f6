// TFeedbackForm: the user's message, an optional like/dislike choice and an
// optional e-mail address, posted to the vendor's service.
#pragma once

#include "online/service_endpoint.h"

#include <QDialog>
#include <QFrame>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One of the two choice panels: a picture and a caption, plain or selected.
class TChoicePanel : public QFrame {
  Q_OBJECT
 public:
  TChoicePanel(const QString& iconPath, QWidget* parent);
  QString caption() const;
  void setCaption(const QString& text);
  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  QLabel* image() const { return image_; }

 signals:
  void leftPressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QLabel* image_;
  QLabel* caption_;
  bool selected_ = false;
};

class TFeedbackForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFeedbackForm(QWidget* parent = nullptr, ServiceEndpoint endpoint = VendorServiceEndpoint());

  // Handlers.
  void Image1MouseDown();  // the "I like it!" choice
  void Image2MouseDown();  // the "I dislike it!" choice
  void BitBtn1Click();     // Send

  bool isSending() const { return sending_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormCreate();

  ServiceEndpoint endpoint_;
  TChoicePanel* Panel4_ = nullptr;
  TChoicePanel* Panel5_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* Label2_ = nullptr;
  QLabel* Label3_ = nullptr;
  QPlainTextEdit* Memo1_ = nullptr;
  QLineEdit* Edit1_ = nullptr;
  QPushButton* BitBtn1_ = nullptr;
  bool sending_ = false;
};
