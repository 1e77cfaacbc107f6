#include "outline.h"

#include <memory>
#include <stdexcept>

#include <potracelib.h>

namespace vtracer {

void outlinePixels(const Mask& mask, PathData& out) {
  const int w = mask.w, h = mask.h;
  const int vw = w + 1;
  auto inside = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && mask.on[static_cast<std::size_t>(y) * w + x];
  };
  // Outgoing boundary edges per vertex: bit d for direction d (0 right, 1 down, 2 left,
  // 3 up, y pointing down). Each pixel's outline runs clockwise on screen, so holes
  // run the other way.
  std::vector<std::uint8_t> outEdges(static_cast<std::size_t>(vw) * (h + 1), 0);
  auto vid = [&](int x, int y) { return static_cast<std::size_t>(y) * vw + x; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y)) continue;
      if (!inside(x, y - 1)) outEdges[vid(x, y)] |= 1;
      if (!inside(x + 1, y)) outEdges[vid(x + 1, y)] |= 2;
      if (!inside(x, y + 1)) outEdges[vid(x + 1, y + 1)] |= 4;
      if (!inside(x - 1, y)) outEdges[vid(x, y + 1)] |= 8;
    }
  static constexpr int dx[4] = {1, 0, -1, 0};
  static constexpr int dy[4] = {0, 1, 0, -1};
  std::vector<std::pair<int, int>> corners;
  for (int sy = 0; sy <= h; ++sy)
    for (int sx = 0; sx <= w; ++sx) {
      while (outEdges[vid(sx, sy)]) {
        int x = sx, y = sy;
        int dir = 0;
        while (!(outEdges[vid(x, y)] & (1 << dir))) ++dir;
        corners.clear();
        corners.emplace_back(x, y);
        for (;;) {
          outEdges[vid(x, y)] &= static_cast<std::uint8_t>(~(1 << dir));
          x += dx[dir], y += dy[dir];
          if (x == sx && y == sy) break;
          // At a vertex shared by two diagonal pixels, turn right first: a
          // consistent choice, and the even-odd fill is the same either way.
          const std::uint8_t e = outEdges[vid(x, y)];
          int next = -1;
          for (int turn : {1, 0, 3})
            if (e & (1 << ((dir + turn) & 3))) {
              next = (dir + turn) & 3;
              break;
            }
          if (next < 0) break;  // cannot happen on a closed edge set; stop rather than loop
          if (next != dir) corners.emplace_back(x, y);
          dir = next;
        }
        out.moveTo(mask.x0 + corners[0].first, mask.y0 + corners[0].second);
        for (std::size_t i = 1; i < corners.size(); ++i)
          out.lineTo(mask.x0 + corners[i].first, mask.y0 + corners[i].second);
        out.closePath();
        out.endShape();
      }
    }
}

namespace {

// potrace's y axis points up: picture point (x, y) is (ox + px, oy - py) with oy the
// window's bottom edge.
void emitCurve(const potrace_curve_t& c, CurveMode mode, double ox, double oy, PathData& out) {
  if (c.n <= 0) return;
  if (mode == CurveMode::Polygon) {
    // With every vertex a corner, the outline is the polygon of the vertices.
    out.moveTo(ox + c.c[c.n - 1][1].x, oy - c.c[c.n - 1][1].y);
    for (int i = 0; i < c.n; ++i) out.lineTo(ox + c.c[i][1].x, oy - c.c[i][1].y);
    out.closePath();
    return;
  }
  out.moveTo(ox + c.c[c.n - 1][2].x, oy - c.c[c.n - 1][2].y);
  for (int i = 0; i < c.n; ++i) {
    const potrace_dpoint_t* p = c.c[i];
    if (c.tag[i] == POTRACE_CORNER) {
      out.lineTo(ox + p[1].x, oy - p[1].y);
      out.lineTo(ox + p[2].x, oy - p[2].y);
    } else {
      out.curveTo(ox + p[0].x, oy - p[0].y, ox + p[1].x, oy - p[1].y, ox + p[2].x, oy - p[2].y);
    }
  }
  out.closePath();
}

// An outline, then its holes, then recursively what lies inside the holes.
void emitTree(const potrace_path_t* tree, CurveMode mode, double ox, double oy, PathData& out) {
  for (const potrace_path_t* p = tree; p; p = p->sibling) {
    emitCurve(p->curve, mode, ox, oy, out);
    for (const potrace_path_t* q = p->childlist; q; q = q->sibling) emitCurve(q->curve, mode, ox, oy, out);
    out.endShape();
    for (const potrace_path_t* q = p->childlist; q; q = q->sibling) emitTree(q->childlist, mode, ox, oy, out);
  }
}

}  // namespace

void outlineFitted(const Mask& mask, CurveMode mode, const TraceSettings& s, PathData& out) {
  constexpr int bits = static_cast<int>(sizeof(potrace_word) * 8);
  potrace_bitmap_t bm;
  bm.w = mask.w;
  bm.h = mask.h;
  bm.dy = (mask.w + bits - 1) / bits;
  std::vector<potrace_word> words(static_cast<std::size_t>(bm.dy) * mask.h, 0);
  bm.map = words.data();
  // potrace's scanlines run bottom to top: picture row y is scanline h-1-y, as the
  // potrace program loads a bitmap, so both trace a picture alike (the fitting
  // depends a little on where an outline starts).
  for (int y = 0; y < mask.h; ++y) {
    potrace_word* line = words.data() + static_cast<std::size_t>(mask.h - 1 - y) * bm.dy;
    const std::uint8_t* src = mask.on.data() + static_cast<std::size_t>(y) * mask.w;
    for (int x = 0; x < mask.w; ++x)
      if (src[x]) line[x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
  }
  std::unique_ptr<potrace_param_t, decltype(&potrace_param_free)> param(potrace_param_default(), potrace_param_free);
  if (!param) throw std::bad_alloc();
  param->turdsize = 0;  // speckles are removed before, on the whole label map
  param->turnpolicy = POTRACE_TURNPOLICY_MINORITY;
  if (mode == CurveMode::Polygon) {
    param->alphamax = 0.0;
    param->opticurve = 0;
  } else {
    param->alphamax = s.cornerThreshold;
    param->opticurve = 1;
    param->opttolerance = s.curveTolerance;
  }
  std::unique_ptr<potrace_state_t, decltype(&potrace_state_free)> st(potrace_trace(param.get(), &bm),
                                                                     potrace_state_free);
  if (!st || st->status != POTRACE_STATUS_OK) throw std::runtime_error("curve fitting failed (out of memory?)");
  emitTree(st->plist, mode, mask.x0, mask.y0 + mask.h, out);
}

}  // namespace vtracer
