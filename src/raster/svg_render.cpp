// The GLib headers come first: Qt's "signals" keyword macro breaks them.
#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include "platform/platform.h"
#include "raster/svg_references.h"
#include "raster/svg_render.h"
#include "raster/svg_text.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>

NaturalSize SvgDocument::naturalSize() const {
  if (!handle) return {};
  RsvgHandle* h = handle.get();
  NaturalSize n;
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &n.width, &n.height) && !n.empty()) return n;
  gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
  RsvgLength w{}, hh{};
  RsvgRectangle vb{};
  rsvg_handle_get_intrinsic_dimensions(h, &hasW, &w, &hasH, &hh, &hasViewBox, &vb);
  if (hasViewBox && vb.width > 0 && vb.height > 0) return NaturalSize{vb.width, vb.height};
  return {};
}

SvgDocument LoadSvgDocument(const QString& path) {
  SvgDocument doc;
  platform::FileBytes file = platform::ReadRegularFile(path, kMaxSvgFileBytes);
  if (!file.ok) {
    doc.readError = file.error;
    return doc;
  }
  const QByteArray text = SvgBytesForParser(file.bytes);
  file.bytes.clear();
  if (const QString special = SpecialFileReferencedBy(path, text); !special.isEmpty()) {
    doc.readError = QStringLiteral("it refers to %1, which is not a regular file").arg(special);
    return doc;
  }
  doc.readOk = true;

  // The stream does not copy: Text outlives the parse below.
  GInputStream* stream = g_memory_input_stream_new_from_data(text.constData(), text.size(), nullptr);
  GFile* base = g_file_new_for_path(platform::EncodeFileName(path).constData());
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, nullptr, &err);
  g_object_unref(base);
  g_object_unref(stream);
  if (err) {
    doc.parseError = QString::fromUtf8(err->message).trimmed();
    g_error_free(err);
  }
  if (!h) {
    if (doc.parseError.isEmpty()) doc.parseError = QStringLiteral("the SVG parser gave no document");
    return doc;
  }
  doc.parseError.clear();
  rsvg_handle_set_dpi(h, kSvgDpi);
  doc.handle = std::shared_ptr<RsvgHandle>(h, [](RsvgHandle* p) { g_object_unref(p); });
  return doc;
}

FittedPlacement PlaceFitted(const NaturalSize& n, int width, int height) {
  FittedPlacement p;
  if (n.empty() || width <= 0 || height <= 0) return p;
  const double W = width, H = height;
  p.scale = std::min(W / n.width, H / n.height);
  const double w = n.width * p.scale, h = n.height * p.scale;
  // Whole-pixel origin, at most half a pixel from the centred one; the far
  // edge is where the drawing ends (a hair of rounding error is no pixel).
  p.x = std::clamp(static_cast<int>(std::floor((W - w) / 2 + 0.5)), 0, width - 1);
  p.y = std::clamp(static_cast<int>(std::floor((H - h) / 2 + 0.5)), 0, height - 1);
  p.width = std::min(width, static_cast<int>(std::ceil(p.x + w - 1e-6))) - p.x;
  p.height = std::min(height, static_cast<int>(std::ceil(p.y + h - 1e-6))) - p.y;
  return p;
}

bool RenderSvgFitted(const SvgDocument& doc, RasterPicture& pic, QString* error) {
  if (!doc.handle || pic.empty()) return true;
  const NaturalSize n = doc.naturalSize();
  const FittedPlacement place = PlaceFitted(n, pic.width, pic.height);
  if (place.empty()) return true;

  // The target is the drawing's own pixel rectangle inside the picture: its
  // bounds keep content that overflows the viewBox out of the letterbox
  // without a clip, and its whole-pixel origin keeps librsvg's filters and
  // images off their slow path for fractional device offsets. The drawing is
  // scaled by the transform and gets its natural-size viewport, so what it
  // resolves against the viewport (a clip on the root) is in its own units.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pic.row(place.y) + static_cast<size_t>(place.x) * 4, CAIRO_FORMAT_ARGB32,
                                          place.width, place.height, pic.width * 4);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, place.scale, place.scale);
  const RsvgRectangle viewport{0, 0, n.width, n.height};
  GError* err = nullptr;
  const bool drawn = rsvg_handle_render_document(doc.handle.get(), cr, &viewport, &err);
  const QString reason = RenderFailure(drawn, err, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (reason.isEmpty()) return true;
  if (error) *error = reason;
  return false;
}

QString RenderFailure(bool drawn, GError* error, cairo_t* cr) {
  QString reason;
  if (error) {
    reason = QString::fromUtf8(error->message).trimmed();
    g_error_free(error);
  }
  const cairo_status_t status = cairo_status(cr);
  if (reason.isEmpty() && status != CAIRO_STATUS_SUCCESS) reason = QString::fromUtf8(cairo_status_to_string(status));
  if (reason.isEmpty() && !drawn) reason = QStringLiteral("the drawing could not be rendered");
  return reason.isEmpty() ? QString() : QStringLiteral("the renderer failed: %1").arg(reason);
}

void ApplyGrayscale(RasterPicture& pic) {
  // 16-bit fixed point; the three weights sum to exactly 65536, so a grey
  // never exceeds its (premultiplied) source maximum nor its alpha.
  constexpr std::uint32_t kR = 13959, kG = 46858, kB = 4719;
  static_assert(kR + kG + kB == 65536);
  std::uint8_t* p = pic.pixels.data();
  const size_t n = pic.pixels.size() / 4;
  for (size_t i = 0; i < n; ++i, p += 4) {
    if (p[3] == 0) continue;
    const std::uint32_t g = (kB * p[0] + kG * p[1] + kR * p[2] + 32768) >> 16;
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(g);
  }
}

// ---- overlay decoding -------------------------------------------------------
