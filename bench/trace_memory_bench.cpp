// Peak memory of each stage of a tracing, in bytes per pixel of the picture:
//   trace_memory_bench PICTURE [tracer options...]     (bench/trace_memory.sh runs it)
// Before each stage the process's peak resident size is reset (/proc/self/clear_refs);
// when the stage ends, its peak above the resident size before decoding is the stage's.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "analysis.h"
#include "image.h"
#include "options.h"
#include "trace.h"

namespace {

long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: trace_memory_bench PICTURE [tracer options...]\n";
    return 2;
  }
  std::vector<std::string> args = {"-i", argv[1], "-o", "/dev/null"};
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  const vtracer::CommandLine cl = vtracer::parseCommandLine(args);
  const long base = statusKb("VmRSS:");
  resetPeak();
  const vtracer::Image img = vtracer::loadImage(argv[1], vtracer::MemoryBudget{std::uint64_t(1) << 40, 1, false});
  const double pixels = static_cast<double>(img.width) * img.height;
  auto perPixel = [&](long kb) { return (kb - base) * 1024.0 / pixels; };
  std::printf("%dx%d\tdecode\t%.1f\n", img.width, img.height, perPixel(statusKb("VmHWM:")));
  resetPeak();
  vtracer::TraceSettings settings;
  std::string kind;
  if (cl.preset == vtracer::Preset::Auto) {
    const vtracer::AutoChoice choice = vtracer::chooseAuto(img, cl);
    settings = choice.settings;
    kind = choice.kind;
    std::printf("%dx%d\tauto analysis (%s)\t%.1f\n", img.width, img.height, kind.c_str(),
                perPixel(statusKb("VmHWM:")));
    resetPeak();
  } else {
    settings = vtracer::resolve(cl);
  }
  double peak = 0;
  vtracer::observeStages([&](const char* stage) {
    const double b = perPixel(statusKb("VmHWM:"));
    peak = std::max(peak, b);
    std::printf("%dx%d\t%s\t%.1f\n", img.width, img.height, stage, b);
    resetPeak();
  });
  std::size_t bytes = 0;
  vtracer::traceToSvg(img, settings, [&bytes](const std::string& part) { bytes += part.size(); });
  std::printf("%dx%d\ttracing peak (SVG %zu bytes)\t%.1f\n", img.width, img.height, bytes, peak);
  return 0;
}
