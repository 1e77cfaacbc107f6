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

void RenderSvgFitted(const SvgDocument& doc, RasterPicture& pic) {
  if (!doc.handle || pic.empty()) return;
  const NaturalSize n = doc.naturalSize();
  if (n.empty()) return;
  const double W = pic.width, H = pic.height;
  const double s = std::min(W / n.width, H / n.height);
  const RsvgRectangle viewport{(W - n.width * s) / 2, (H - n.height * s) / 2, n.width * s, n.height * s};

  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pic.pixels.data(), CAIRO_FORMAT_ARGB32, pic.width, pic.height, pic.width * 4);
  cairo_t* cr = cairo_create(surface);
  // librsvg maps the viewBox into the viewport by preserveAspectRatio but
  // does not clip to it; the clip keeps overflowing content inside the box.
  cairo_rectangle(cr, viewport.x, viewport.y, viewport.width, viewport.height);
  cairo_clip(cr);
  GError* err = nullptr;
  rsvg_handle_render_document(doc.handle.get(), cr, &viewport, &err);
  if (err) g_error_free(err);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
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
