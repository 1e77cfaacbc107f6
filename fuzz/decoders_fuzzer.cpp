// libFuzzer harness: the tracer's decoders on any bytes, under a 64 MB budget,
// so a header that asks for more is refused the way the tracer refuses it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  vtracer::MemoryBudget budget;
  budget.bytes = std::uint64_t(64) << 20;
  try {
    const vtracer::Image img = vtracer::decodeImage(bytes, budget);
    if (img.rgba.size() != static_cast<std::size_t>(img.width) * img.height * 4) __builtin_trap();
  } catch (const vtracer::DecodeError&) {
  }
  return 0;
}
