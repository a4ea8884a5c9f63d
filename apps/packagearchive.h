#pragma once
// What read and unpack share about a package file: a reader handle closed on every path,
// and the check of its entries before anything is taken from it.
#include <cstdint>
#include <string>

#include "zip/zipreader.h"

namespace uZv7m5p1i3199t0::packagefile {

class ArchiveReader {
 public:
  explicit ArchiveReader(const std::string& path);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  yvzip::ZipArchiveHandle* handle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  yvzip::ZipArchiveHandle* handle_;
};

// What the check found: the number of entries and the bytes they declare, in all.
struct EntryTotals {
  int count = 0;
  std::uint64_t bytes = 0;
};

// True when the archive lists at most AppPackage::MaxEntries entries, declares at most
// AppPackage::maxUnpackedBytes() in all, and each stored name is a safe relative path (a
// folder's with its trailing "/") that the reader reports unchanged (its path guard quietly
// strips leading separators and ".." prefixes) and that no other entry has.
bool checkEntries(yvzip::ZipArchiveHandle* archive, EntryTotals* totals);

}  // namespace uZv7m5p1i3199t0::packagefile
