#include "apps/packagearchive.h"

#include "apps/appnames.h"
#include "apps/apppackage.h"
#include "platform/utf8.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0::packagefile {

ArchiveReader::ArchiveReader(const std::string& path)
    : handle_(yvzip::reader::openArchive(yvplatform::fromUtf8(path).c_str(), nullptr)) {}

ArchiveReader::~ArchiveReader() {
  if (handle_ && yvzip::reader::isReaderHandle(handle_)) yvzip::reader::closeArchive(handle_);
}

bool entryNamesAreSafe(yvzip::ZipArchiveHandle* archive, int* count) {
  yvzip::ZipEntryInfo info;
  if (yvzip::reader::getEntry(archive, -1, &info) != yvzip::ZR_OK) return false;
  *count = info.index;
  if (*count > AppPackage::MaxEntries) return false;
  for (int i = 0; i < *count; ++i) {
    if (yvzip::reader::getEntry(archive, i, &info) != yvzip::ZR_OK) return false;
    const bool folder = (info.attributes & yvzip::kZipAttrFolder) != 0;
    if (!isSafeRelativePath(String(info.name), folder)) return false;
    int found = -1;
    if (yvzip::reader::findEntry(archive, info.name, false, &found, nullptr) != yvzip::ZR_OK || found != i)
      return false;
  }
  return true;
}

}  // namespace uZv7m5p1i3199t0::packagefile
