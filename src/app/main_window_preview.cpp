// The previews of both options pages: their panes beside the options, and
// what makes them follow the options, the list's selection and its rows.
#include "app/main_window.h"

#include "app/list_page.h"
#include "app/preview_pane.h"
#include "app/raster_options_page.h"
#include "app/raster_preview.h"
#include "app/trace_preview.h"
#include "i18n/language.h"
#include "raster/raster_batch.h"
#include "vector/tracer.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace {

// The selected row of a list (the current one when it is selected, else the
// first selected), or the first row; empty for an empty list.
QString PreviewPath(const TListPage& list) {
  const InputRecordList& records = list.Records();
  if (records.isEmpty()) return {};
  qsizetype row = 0;
  if (const QItemSelectionModel* selection = list.View->selectionModel()) {
    const QModelIndex current = selection->currentIndex();
    const QModelIndexList selected = selection->selectedRows();
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent())) {
      row = current.row();
    } else if (!selected.isEmpty()) {
      row = std::min_element(selected.cbegin(), selected.cend(), [](const QModelIndex& a, const QModelIndex& b) {
              return a.row() < b.row();
            })->row();
    }
  }
  return records.value(row, records.first()).path;
}

// Extra size of the first window for the preview: room for a picture beside
// the options where the screen has it (the placement keeps the window on the
// screen).
constexpr int kPreviewWidth = 360;
constexpr int kPreviewHeight = 120;

}  // namespace

void TAppForm::CreatePreviews() {
  RasterPreviewPane = new TPreviewPane("RasterPreview", {}, rasterOptions_);
  rasterOptions_->SetPreview(RasterPreviewPane);
  TracePreviewPane =
      new TPreviewPane("TracePreview", {QStringLiteral("Picture"), QStringLiteral("Trace")}, vectorOptions_);
  vectorOptions_->SetPreview(TracePreviewPane);
  rasterPreview_ = new TRasterPreview(
      RasterPreviewPane, [this] { return PreviewPath(*rasterize_.list); }, [this] { return CurrentRasterOptions(); },
      this);
  rasterPreview_->SetNoPreviewReason([this] {
    return rasterOptions_->AssetSetId().isEmpty()
               ? QString()
               : TranslateText(QStringLiteral("A built-in set writes its own sizes and format: no preview."));
  });
  tracePreview_ = new TTracePreview(
      TracePreviewPane, [this] { return PreviewPath(*vectorize_.list); }, [this] { return CurrentTracerOptions(); },
      this);
  const struct {
    TOptionsPage* page;
    TListPage* list;
    TPreviewController* preview;
  } modes[] = {{rasterOptions_, rasterize_.list, rasterPreview_}, {vectorOptions_, vectorize_.list, tracePreview_}};
  for (const auto& m : modes) {
    TPreviewController* preview = m.preview;
    const auto schedule = [preview] { preview->Schedule(); };
    connect(m.page, &TOptionsPage::optionsChanged, preview, schedule);
    connect(m.list->View->selectionModel(), &QItemSelectionModel::selectionChanged, preview, schedule);
    QAbstractItemModel* rows = m.list->View->model();
    connect(rows, &QAbstractItemModel::rowsInserted, preview, schedule);
    connect(rows, &QAbstractItemModel::rowsRemoved, preview, schedule);
    connect(rows, &QAbstractItemModel::modelReset, preview, schedule);
  }
}

void TAppForm::WidenForPreview() {
  if (!TOptionsPage::PreviewHiddenSetting()) resize(width() + kPreviewWidth, height() + kPreviewHeight);
}
