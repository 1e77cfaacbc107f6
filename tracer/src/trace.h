// The whole tracing: picture in, SVG document out.
#pragma once

#include <string>

#include "image.h"
#include "options.h"

namespace vtracer {

std::string traceToSvg(const Image& img, const TraceSettings& settings);

}  // namespace vtracer
