// What the two options pages share: the destination row that ends their
// form (stored at each change, with its "Browse..."), the preview beside the
// options with its "Hide preview", the "Back" and "Process" bar at their
// foot, and one signal for any change of an option.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QSplitter;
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
  // How much of a scrolling form its smallest page hides: the form's whole
  // height beyond the scroll area's least (0 for a form that does not scroll).
  int ScrolledFormHeight() const;
  // With the preview below the options, the preview gives up height (down to
  // what still shows it) until a scrolling form shows whole.
  void GiveFormRoom();

  // The preview beside the options, in a splitter the user can move, and
  // "Hide preview" in the bar at the foot (stored under HidePreview, shared
  // by both pages). Call after FinishPage. A page too narrow for both side
  // by side (an 800-pixel screen) has the preview below the options.
  void SetPreview(QWidget* preview);
  QCheckBox* HidePreviewBox() const { return hidePreview_; }
  // Whether settings.ini says the previews are hidden.
  static bool PreviewHiddenSetting();

 signals:
  void formResized();
  // An option of the page changed: every control of the page whose value
  // the user edits (its user property: a list's choice, a number, a check
  // mark, a text) emits it, the preview's own controls and those marked with
  // the property "notPreviewed" excepted. Controls made after the page is
  // first shown are not watched.
  void optionsChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 protected:
  // The page named name, its layout begun. lastFolder: the folder shared
  // by all the window's folder dialogs.
  TOptionsPage(const char* name, QString& lastFolder, const char* destinationKey);

  // A grid of labels and controls, as the pages lay out their options.
  static QGridLayout* MakeForm();

  struct Foot {
    QPushButton* back;
    QPushButton* process;
  };
  // Ends the page: "Destination:" with the box and its "Browse..." as row
  // of form, form into the page, free space, then the bar with "Back"
  // (left) and "Process" (right). A scrolling form scrolls up and down
  // when the page is too low for it; the bar stays in view.
  Foot FinishPage(QGridLayout* form, int row, QComboBox* destination, QPushButton* browse, const char* backName,
                   const char* processName, bool scrolling = false);

  // The options column (left of the preview); the bar goes below both.
  QVBoxLayout* const pageLayout_;
  // The form's controls above the destination in the order Tab visits them;
  // SetPreview chains them, the destination row, the preview and the bar.
  QList<QWidget*> formTabOrder_;

 private:
  // Tab visits the form, the destination row, the preview and the bar in
  // the order they are seen.
  void OrderTabs();
  // Connects every control not connected yet to optionsChanged.
  void WatchOptionControls();
  void ShowPreviewSetting();
  void ArrangePreview();
  void KeepPreviewInSight();
  // The preview is shown below the options (a narrow page).
  bool PreviewBelow() const;
  // The height a preview below the options keeps: it still shows its
  // pictures and figures; below that the form scrolls instead.
  int PreviewKeptHeight() const;
  // Pixels of height from the options to the preview (negative: back).
  void MovePreviewHeight(int pixels);

  QString& lastFolder_;
  const QString destinationKey_;
  QComboBox* destination_ = nullptr;
  QPushButton* browse_ = nullptr;
  Foot foot_{};
  QScrollArea* scrolling_ = nullptr;
  QVBoxLayout* outer_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QHBoxLayout* bar_ = nullptr;
  QWidget* preview_ = nullptr;
  QCheckBox* hidePreview_ = nullptr;
};
