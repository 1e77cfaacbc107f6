// The whole tracing: picture in, SVG document out.
#pragma once

#include <functional>
#include <string>

#include "image.h"
#include "options.h"

namespace vtracer {

std::string traceToSvg(const Image& img, const TraceSettings& settings);
// The same, handed to `write` in parts (the header, a layer at a time, the end), so
// the whole document is never held at once. A shown size other than the picture's
// (a picture traced scaled down) becomes the drawing's size and viewBox, the
// outlines scaled up to it.
void traceToSvg(const Image& img, const TraceSettings& settings, const std::function<void(const std::string&)>& write,
                int shownWidth = 0, int shownHeight = 0);

// Calls `observer` with a stage's name as each stage of a tracing ends (clustering,
// majority filter, speckles, regions, colours, outlines): for measuring them. Empty:
// no calls.
void observeStages(std::function<void(const char*)> observer);

// The memory budget a command line asks for: --max-memory (or the default), the bytes a
// pixel its clustering needs, and whether a picture over it is scaled down.
MemoryBudget memoryBudgetFor(const CommandLine& cl);

}  // namespace vtracer
