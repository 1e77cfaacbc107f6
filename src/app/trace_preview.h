// The Vectorize preview: the selected picture of the list (or the first)
// beside its trace with the options shown now. The real tracer runs in a
// worker under a time limit, the trace is rendered back in another, and the
// figures tell its paths, its bytes, the tracing time and its fidelity (PSNR
// of the trace against the picture, both on white). While the tracer works
// the pane shows the seconds and "Stop".
#pragma once

#include "app/preview_run.h"
#include "vector/tracer.h"

#include <QElapsedTimer>
#include <optional>

class TTracePreview : public TPreviewController {
  Q_OBJECT
 public:
  // CurrentOptions: the tracer's options as the page shows them now.
  TTracePreview(TPreviewPane* pane, std::function<QString()> currentFile,
                std::function<TraceOptions()> currentOptions, QObject* parent = nullptr);

  // Time the tracer may take for a preview: the batch's limit (the setting),
  // at most kMaxTraceTimeLimitMs, unless tests shorten it.
  static constexpr int kMaxTraceTimeLimitMs = 60000;
  static int TraceTimeLimitMs();
  static void SetTraceTimeLimitMs(int ms);  // 0: the default

 protected:
  void Run(const QString& file) override;
  QString Key(const QString& file) const override;
  void Abandon() override;

 private:
  void TraceWritten(const QString& path, const QJsonObject& info);
  void ShowWhenComplete();
  void ShowTicking();
  QString Figures() const;
  static QString NotDrawn(const QString& reason);

  std::function<TraceOptions()> currentOptions_;
  TPreviewRun trace_;
  TPreviewRun render_;
  QTimer ticker_;  // the seconds while the tracer works
  QElapsedTimer sinceStart_;
  // The input as last decoded, by its path and stamp.
  QString inputKey_;
  QImage input_;
  struct Pending {
    QString key;
    bool inputDone = false;
    bool traceDone = false;  // traced and rendered back (or failed to render)
    QImage trace, reduced;
    int paths = 0;
    qint64 bytes = 0;
    qint64 traceMs = 0;
    QString scaledDown;  // the size traced at, when the picture was too large for the budget
    QString message;     // why the trace is not drawn
  } pending_;
};
