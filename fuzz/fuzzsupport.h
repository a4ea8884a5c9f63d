#pragma once
// What the harnesses share: a check that stops the run, the fuzzer's bytes taken piece by
// piece, and a private folder for the harnesses that read files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file.h"

namespace yvfuzz {

// A broken property is a crash for the fuzzer, in every build mode.
#define YV_FUZZ_CHECK(condition) \
  do { \
    if (!(condition)) __builtin_trap(); \
  } while (false)

using Bytes = std::vector<unsigned char>;

// Takes the fuzzer's bytes from the front; zeros once they run out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t word() {
    std::uint32_t w = byte();
    for (int i = 1; i < 4; ++i) w |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return w;
  }
  Bytes take(std::size_t n) {
    n = std::min(n, size_ - at_);
    Bytes out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }
  Bytes rest() { return take(size_ - at_); }
  std::string restAsText() {
    const Bytes r = rest();
    return {r.begin(), r.end()};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A private folder (mkdtemp under TMPDIR) for one run of a harness, removed at exit.
class RunFolder {
 public:
  RunFolder() { YV_FUZZ_CHECK(yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvfuzz.", &path_)); }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Removes everything in the folder, so that each input starts from an empty one.
  void clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
  }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  YV_FUZZ_CHECK(out.good());
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace yvfuzz
