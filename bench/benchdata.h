#pragma once
// Generated contents of the benchmarks' folders: words (compress well), noise (does not
// compress) and point records (structured binary with small variations). The same seed
// gives the same bytes, so runs compare like with like. Also the benchmarks' own
// temporary folder and their size flag.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"

namespace benchdata {

// A private temporary folder, removed with everything in it when the holder goes.
class Folder {
 public:
  explicit Folder(const char* prefix) { yvplatform::makeTempFolder(yvplatform::tempDirectory(), prefix, &path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Whether the command line holds flag; it is taken out, so that Google Benchmark does not
// see it.
inline bool takeFlag(int& argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int k = i; k < argc - 1; ++k) argv[k] = argv[k + 1];
    --argc;
    return true;
  }
  return false;
}

using Bytes = std::vector<unsigned char>;

inline Bytes text(std::size_t size, std::uint32_t seed) {
  static const char* kWords[] = {"scan ", "point ", "cloud ", "registration ", "laser ", "mesh ",
                                 "grid ", "\n",     "0.125 ", "-3.5 ",         "view ",  "target "};
  Bytes out;
  out.reserve(size);
  std::uint32_t x = seed * 2654435761U + 1;
  while (out.size() < size) {
    x = x * 1103515245U + 12345U;
    for (const char* p = kWords[(x >> 16) % 12]; *p && out.size() < size; ++p)
      out.push_back(static_cast<unsigned char>(*p));
  }
  return out;
}

inline Bytes noise(std::size_t size, std::uint64_t seed) {
  Bytes out(size);
  std::uint64_t x = 0x9E3779B97F4A7C15ULL * (seed + 1);
  for (auto& b : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<unsigned char>(x >> 32);
  }
  return out;
}

inline Bytes records(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < size; i += 16) {
    x = x * 1664525U + 1013904223U;
    for (std::size_t k = 0; k < 16 && i + k < size; ++k)
      out[i + k] = static_cast<unsigned char>(k < 12 ? (i >> 8) + k : x >> (k * 2));
  }
  return out;
}

}  // namespace benchdata
