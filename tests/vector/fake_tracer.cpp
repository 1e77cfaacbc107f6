// A stand-in for the tracer, for tests: takes -i INPUT -o OUTPUT [switches]
// like the real one and writes a small SVG that records its argument list
// and working folder. The input's first line can ask it to misbehave:
// "hang", "crash", "fail", "chatty" (prints a lot), "partial" (writes the
// output, then fails).
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-i") input = argv[i + 1];
    if (std::string(argv[i]) == "-o") output = argv[i + 1];
  }
  std::ifstream in(input);
  if (!in) {
    std::fprintf(stderr, "cannot open input %s\n", input.c_str());
    return 2;
  }
  std::string verb;
  std::getline(in, verb);
  if (verb == "hang") std::this_thread::sleep_for(std::chrono::hours(1));
  if (verb == "crash") std::abort();
  if (verb == "fail") {
    std::fprintf(stderr, "tracing failed on purpose\n");
    return 3;
  }
  if (verb == "chatty") {
    const std::string line(1023, 'x');
    for (int i = 0; i < 2048; ++i) std::printf("%s\n", line.c_str());
  }
  char cwd[4096] = {0};
  if (!::getcwd(cwd, sizeof cwd - 1)) cwd[0] = 0;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">\n";
  for (int i = 1; i < argc; ++i) svg << "<!-- arg:" << Hex(argv[i]) << " -->\n";
  svg << "<!-- cwd:" << Hex(cwd) << " -->\n<rect width=\"4\" height=\"4\"/>\n</svg>\n";
  std::ofstream out(output, std::ios::binary);
  out << svg.str();
  out.close();
  std::printf("traced %s\n", input.c_str());
  return verb == "partial" ? 1 : 0;
}
