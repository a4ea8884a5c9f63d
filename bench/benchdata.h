#pragma once
// Generated contents of the benchmarks' folders: words (compress well), noise (does not
// compress) and point records (structured binary with small variations). The same seed
// gives the same bytes, so runs compare like with like.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchdata {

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
