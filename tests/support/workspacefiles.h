#pragma once
// Files of a saved workspace as tests see them: whole-file reads and writes, and the point
// file that a workspace file names (each save writes one under a name of its own).
#include <fstream>
#include <iterator>
#include <string>

namespace yvtest {

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The point file that a workspace file names (its "points" line), beside it.
inline std::string pointFileOf(const std::string& workspacePath) {
  const std::string text = readAll(workspacePath);
  const std::size_t at = text.find("points \"");
  if (at == std::string::npos) return {};
  const std::size_t begin = at + 8, end = text.find('"', begin);
  return workspacePath.substr(0, workspacePath.find_last_of('/') + 1) + text.substr(begin, end - begin);
}

}  // namespace yvtest
