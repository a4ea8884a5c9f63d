// Fuzzes the ZIP reader over a memory block: open, count, describe, ask whether the name is
// stored as described, find by name and extract every entry to memory in pieces. Encrypted
// entries are tried with the password of the encrypted seeds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zip/zipreader.h"

using namespace yvzip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > UINT32_MAX) return 0;
  ZipArchiveHandle* h = reader::openArchiveFrom(data, static_cast<std::uint32_t>(size), ZIP_MEMORY, "fuzz");
  if (h == nullptr) return 0;
  ZipEntryInfo info;
  if (reader::getEntry(h, -1, &info) == ZR_OK) {
    const int count = info.index;
    std::vector<unsigned char> piece(4096);
    // Deflate can expand about a thousandfold: bound the work per input.
    std::uint64_t budget = 64U << 20;
    for (int i = 0; i < count; ++i) {
      bool stored = false;
      reader::isNameStored(h, i, &stored);
      if (reader::getEntry(h, i, &info) != ZR_OK) continue;
      int found = -1;
      reader::findEntry(h, info.name, (i & 1) != 0, &found, nullptr);
      ZipResult r = ZR_MORE;
      while (r == ZR_MORE && budget >= piece.size()) {
        r = reader::extractToMemory(h, i, piece.data(), static_cast<std::uint32_t>(piece.size()));
        budget -= piece.size();
      }
    }
    reader::getEntry(h, count, &info);
  }
  reader::closeArchive(h);
  return 0;
}
