#include "apps/packagearchive.h"

#include <string>
#include <string_view>
#include <unordered_set>

#include "apps/appnames.h"
#include "apps/apppackage.h"
#include "core/module_globals.h"
#include "platform/utf8.h"
#include "uzlib/models.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0::packagefile {

ArchiveReader::ArchiveReader(const std::string& path)
    : handle_(yvzip::reader::openArchive(yvplatform::fromUtf8(path).c_str(), nullptr)) {}

ArchiveReader::~ArchiveReader() {
  if (handle_ && yvzip::reader::isReaderHandle(handle_)) yvzip::reader::closeArchive(handle_);
}

namespace {

// Other unpackers tell a folder by its closing "/" alone: an entry marked a folder by its
// attributes but named as a file would become a folder here and lose its bytes.
bool namedAsFolder(const wchar_t* name) {
  const std::wstring_view text(name);
  return !text.empty() && (text.back() == L'/' || text.back() == L'\\');
}

}  // namespace

bool checkEntries(yvzip::ZipArchiveHandle* archive, EntryTotals* totals) {
  yvzip::ZipEntryInfo info;
  if (yvzip::reader::getEntry(archive, -1, &info) != yvzip::ZR_OK) return false;
  *totals = EntryTotals{info.index, 0};
  if (totals->count > AppPackage::MaxEntries) return false;
  const std::uint64_t limit = AppPackage::maxUnpackedBytes();
  std::unordered_set<std::wstring> names;  // built once: each lookup is constant time
  names.reserve(static_cast<std::size_t>(totals->count));
  for (int i = 0; i < totals->count; ++i) {
    bool stored = false;
    if (yvzip::reader::getEntry(archive, i, &info) != yvzip::ZR_OK ||
        yvzip::reader::isNameStored(archive, i, &stored) != yvzip::ZR_OK || !stored)
      return false;
    const bool folder = (info.attributes & yvzip::kZipAttrFolder) != 0;
    if (!isSafeRelativePath(String(info.name), folder) || !names.emplace(info.name).second) return false;
    if (folder && !namedAsFolder(info.name)) return false;
    // Sizes are below 2 GiB each (the reader refuses more); the sum of 10,000 cannot wrap.
    totals->bytes += static_cast<std::uint64_t>(info.uncompressedSize);
    if (totals->bytes > limit) {
      YV_1_1::theModels()->appendLogMsgExt(String(L"Package refused: its entries declare more than ") +
                                               String(std::to_string(limit)) + String(L" bytes."),
                                           Models::kLogLevelInfo, "packagearchive", __LINE__, nullptr);
      return false;
    }
  }
  return true;
}

}  // namespace uZv7m5p1i3199t0::packagefile
