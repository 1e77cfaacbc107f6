// The CPU time of one tracing inside a running process, the span the reference tracer
// is timed over (bench/reference_tracer.js around vectorizeSync): the picture's bytes
// are read first, then decoding, the settings, the tracing and the SVG text in memory
// are timed. The drawing is written afterwards, byte for byte what vtracer writes.
//   trace_speed_bench -i PICTURE -o SVG [vtracer options...]     (bench/trace_bench.py runs it)
// Prints {"cpu": SECONDS}.
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "analysis.h"
#include "image.h"
#include "options.h"
#include "trace.h"

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  vtracer::CommandLine cl;
  try {
    cl = vtracer::parseCommandLine(args);
  } catch (const vtracer::UsageError& e) {
    std::cerr << "trace_speed_bench: " << e.what() << "\n";
    return 2;
  }
  std::ifstream in(cl.input, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
  if (!in || !in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    std::cerr << "trace_speed_bench: cannot read " << cl.input << "\n";
    return 1;
  }
  const vtracer::MemoryBudget budget = vtracer::memoryBudgetFor(cl);
  std::string svg;
  const double start = cpuSeconds();
  try {
    vtracer::Image img = vtracer::decodeImage(bytes, budget);
    const int shownWidth = img.width, shownHeight = img.height;
    if (static_cast<std::uint64_t>(img.width) * img.height > budget.pixels())
      img = vtracer::scaledToBudget(std::move(img), budget);
    const vtracer::TraceSettings settings =
        cl.preset == vtracer::Preset::Auto ? vtracer::chooseAuto(img, cl).settings : vtracer::resolve(cl);
    vtracer::traceToSvg(
        img, settings, [&svg](const std::string& part) { svg += part; }, shownWidth, shownHeight);
  } catch (const std::exception& e) {
    std::cerr << "trace_speed_bench: " << cl.input << ": " << e.what() << "\n";
    return 1;
  }
  const double cpu = cpuSeconds() - start;
  std::ofstream(cl.output, std::ios::binary) << svg;
  std::cout << "{\"cpu\": " << cpu << "}\n";
  return 0;
}
