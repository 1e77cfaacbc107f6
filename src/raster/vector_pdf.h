// "PDF (vector)": the drawing itself on a PDF page, drawn by the renderer
// (paths stay paths, text stays text where it keeps it).
#pragma once

#include "raster/colour.h"
#include "raster/svg_render.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A one-page document of Width x Height points holding Doc fitted and
// centred as RenderSvgFitted draws it, on Background when there is one
// (else the page stays transparent), with Overlay (when given) drawn centred
// on top at its own size. False with a reason in *error.
bool MakeVectorPdf(const SvgDocument& doc, int width, int height, const std::optional<Rgb>& background,
                   const RasterPicture* overlay, QByteArray& out, QString* error);
