// The Rasterize preview: the selected drawing of the list (or the first)
// rendered in a worker with the options shown now, as its output will be:
// the first size, the format encoded and decoded again (JPG and WEBP with
// their losses), with the output's pixel size and its bytes. HTML and PDF
// show the picture they hold and count their own bytes.
#pragma once

#include "app/preview_run.h"
#include "raster/raster_batch.h"

class TRasterPreview : public TPreviewController {
  Q_OBJECT
 public:
  // CurrentOptions: the options as the page shows them now.
  TRasterPreview(TPreviewPane* pane, std::function<QString()> currentFile,
                 std::function<RasterOptions()> currentOptions, QObject* parent = nullptr);
  // Why the page's options make no preview now (a built-in asset set writes
  // its own sizes and format); empty: they do.
  void SetNoPreviewReason(std::function<QString()> reason) { noPreviewReason_ = std::move(reason); }

 protected:
  void Run(const QString& file) override;
  QString Key(const QString& file) const override;
  void Abandon() override;

 private:
  // The options of the preview: the page's, at the list's first size.
  RasterOptions PreviewOptions(int* sizes) const;
  void ShowWhenComplete();
  void Fail(const QString& reason);

  std::function<RasterOptions()> currentOptions_;
  std::function<QString()> noPreviewReason_;
  TPreviewRun picture_;  // the picture, in the format when it is one, else PNG
  TPreviewRun bytes_;    // HTML and PDF: the file itself, for its bytes
  struct Pending {
    QString key;
    OutputFormat format = OutputFormat::Png;
    int sizes = 1;
    bool pictureDone = false;
    bool bytesDone = false;
    QImage image, reduced;
    int width = 0, height = 0;
    qint64 bytes = -1;
    bool tooLarge = false;  // measured, not shown
  } pending_;
};
