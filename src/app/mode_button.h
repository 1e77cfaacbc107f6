// The large mode buttons of the dark strip: a 64 x 64 picture above a
// word-wrapped caption; checkable, one of the strip checked at a time.
#pragma once

#include <QAbstractButton>
#include <QIcon>

// Mode pictures by index: 0 "vector128", 1 "vector128gray", 2 "raster128",
// 3 "raster128gray".
QIcon ModePicture(int index);
// A button or menu picture by name ("add", "folder", "tick_button", ...).
QIcon ArtIcon(const QString& name);

class TModeButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TModeButton(const QString& caption, QWidget* parent = nullptr);

  void SetImageIndex(int index);
  int ImageIndex() const { return imageIndex_; }

  QSize sizeHint() const override;
  // The caption's font: the largest size, from 11 pixels down to 8, at which
  // no word is cut and no line falls below the button; *Fits tells whether
  // even the smallest does.
  QFont CaptionFont(bool* fits = nullptr) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect CaptionRect(const QRect& picture) const;
  int imageIndex_ = -1;
};
