#pragma once
// What read and unpack share about a package file: a reader handle closed on every path,
// and the check that every entry's stored name is safe and given once.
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

// True when the archive lists at most AppPackage::MaxEntries entries and each stored name
// is a safe relative path (a folder's with its trailing "/") that the reader reports
// unchanged and that no earlier entry has. The reader's path guard quietly strips leading
// separators and ".." prefixes; a name it changed no longer finds its own entry, which
// tells it apart. Each lookup scans the directory, so the bound keeps the check short.
bool entryNamesAreSafe(yvzip::ZipArchiveHandle* archive, int* count);

}  // namespace uZv7m5p1i3199t0::packagefile
