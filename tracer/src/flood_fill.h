// Four-connected flood fill over a w x h grid of pixel indices.
#pragma once

#include <cstddef>
#include <vector>

// Starts at start (which the caller has already claimed) and visits every
// pixel reachable through left, right, up and down neighbours that claim(j)
// accepts; claim marks the pixel as taken and returns true, or returns false.
// onPixel(i) is called once for every pixel taken, start included. stack is
// scratch space kept by the caller across calls.
template <typename Claim, typename OnPixel>
void FloodFill4(int w, int h, std::size_t start, std::vector<std::size_t>& stack, Claim&& claim, OnPixel&& onPixel) {
  stack.push_back(start);
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    onPixel(i);
    const int x = static_cast<int>(i % static_cast<std::size_t>(w));
    const int y = static_cast<int>(i / static_cast<std::size_t>(w));
    auto visit = [&](std::size_t j) {
      if (claim(j)) stack.push_back(j);
    };
    if (x > 0) visit(i - 1);
    if (x + 1 < w) visit(i + 1);
    if (y > 0) visit(i - static_cast<std::size_t>(w));
    if (y + 1 < h) visit(i + static_cast<std::size_t>(w));
  }
}
