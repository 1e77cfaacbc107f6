// The GLib headers come first: Qt's "signals" keyword macro breaks them.
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "raster/vector_pdf.h"

#include <algorithm>

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool MakeVectorPdf(const SvgDocument& doc, int width, int height, const std::optional<Rgb>& background,
                   const RasterPicture* overlay, QByteArray& out, QString* error) {
  out.clear();
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &out, width, height);
  cairo_t* cr = cairo_create(surface);
  if (background) {
    cairo_set_source_rgb(cr, background->red / 255.0, background->green / 255.0, background->blue / 255.0);
    cairo_paint(cr);
  }
  const NaturalSize n = doc.naturalSize();
  if (doc.handle && !n.empty()) {
    const double W = width, H = height;
    const double s = std::min(W / n.width, H / n.height);
    cairo_save(cr);
    // Scaled through the transform with the natural-size viewport, so that a
    // clip on the root element is resolved in the drawing's own units.
    cairo_translate(cr, (W - n.width * s) / 2, (H - n.height * s) / 2);
    cairo_scale(cr, s, s);
    const RsvgRectangle viewport{0, 0, n.width, n.height};
    // As for pictures: content overflowing the fitted box is clipped.
    cairo_rectangle(cr, 0, 0, n.width, n.height);
    cairo_clip(cr);
    GError* err = nullptr;
    const bool drawn = rsvg_handle_render_document(doc.handle.get(), cr, &viewport, &err);
    if (const QString reason = RenderFailure(drawn, err, cr); !reason.isEmpty()) {
      cairo_destroy(cr);
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
      out.clear();
      if (error) *error = reason;
      return false;
    }
    cairo_restore(cr);
  }
  if (overlay && !overlay->empty()) {
    // Cairo reads the pixels in place; the overlay outlives the surface.
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(const_cast<unsigned char*>(overlay->pixels.data()), CAIRO_FORMAT_ARGB32,
                                            overlay->width, overlay->height, overlay->width * 4);
    cairo_set_source_surface(cr, image, (width - overlay->width) / 2.0, (height - overlay->height) / 2.0);
    cairo_paint(cr);
    cairo_surface_destroy(image);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = QStringLiteral("PDF writer: %1").arg(QString::fromUtf8(cairo_status_to_string(status)));
    out.clear();
    return false;
  }
  return true;
}
