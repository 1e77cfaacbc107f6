// What the two options pages share: the destination row that ends their
// form (stored at each change, with its "Browse..."), and the "Back" and
// "Process" bar at their foot.
#pragma once

#include <QWidget>

class QComboBox;
class QGridLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class TOptionsPage : public QWidget {
  Q_OBJECT
 public:
  // The destination box's text is stored under the page's key.
  void DestinationChanged();
  // The chosen folder becomes the destination (and is stored).
  void BrowseDestination();
  // How much higher a scrolling form's page must be to show it all (0: it does).
  int MissingFormHeight() const;
  // A scrolling form whose texts or rows changed asks the page again for its
  // room (a scroll area passes no new sizes on by itself), and says so.
  void FormResized();

 signals:
  void formResized();

 protected:
  // The page named name, its layout begun. lastFolder: the folder shared
  // by all the window's folder dialogs.
  TOptionsPage(const char* name, QString& lastFolder, const char* destinationKey);

  // A grid of labels and controls, as the pages lay out their options.
  static QGridLayout* MakeForm();

  struct TFoot {
    QPushButton* back;
    QPushButton* process;
  };
  // Ends the page: "Destination:" with the box and its "Browse..." as row
  // of form, form into the page, free space, then the bar with "Back"
  // (left) and "Process" (right). A scrolling form scrolls up and down
  // when the page is too low for it; the bar stays in view.
  TFoot FinishPage(QGridLayout* form, int row, QComboBox* destination, QPushButton* browse, const char* backName,
                   const char* processName, bool scrolling = false);

  QVBoxLayout* const pageLayout_;

 private:
  QString& lastFolder_;
  const QString destinationKey_;
  QComboBox* destination_ = nullptr;
  QScrollArea* scrolling_ = nullptr;
};
