// Near-exact colours for pixel art: a shaded sprite's exact trace costs a layer per
// shade; shades that differ by a level or two merge while the picture stays close.
#pragma once

#include "image.h"
#include "labels.h"

namespace vtracer {

// Merges labels drawn at the same alpha, the pair that adds the least squared error
// first (a merged label takes the colour whose drawing comes nearest its pixels), while
// the drawing keeps a PSNR of at least minPsnr against the picture: RGB, both laid on
// white, every pixel counted, the renderer's rounding included. m: recoloured labels
// (pixel art's exact colours). Returns the PSNR it reckons with.
double mergeNearColours(LabelMap& m, const Image& img, double minPsnr);

}  // namespace vtracer
