/*
 * Opens ZIP archives and hands out their entries' information and content through handles. The
 * functions at the end run one method of the reader behind a handle and record the result as the
 * last reader result. Opening builds a byte stream over the source and reads the central directory
 * from it; entries are then found by name or index and extracted to memory, a file or a handle. At
 * most one entry is open at a time: extraction to memory continues it from call to call, while
 * looking up entry information, a successful search or extraction to a file closes it.
 */
#include "zip/zipreader.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"
#include "zip/zipdirectory.h"

namespace yvzip {
namespace {

using namespace detail;
using yvplatform::FileHandle;

// Makes an entry name relative: drive letters, leading separators and climbing ".."
// prefixes go, repeatedly.
std::wstring guardName(std::wstring name) {
  static constexpr std::wstring_view kPatterns[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
  auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  while (true) {
    if (name.size() >= 2 && name[1] == L':') {
      name.erase(0, 2);
      continue;
    }
    if (!name.empty() && isSeparator(name[0])) {
      name.erase(0, 1);
      continue;
    }
    if (name.size() >= 3 && name[0] == L'.' && name[1] == L'.' && isSeparator(name[2])) {
      name.erase(0, 3);
      continue;
    }
    bool changed = false;
    for (std::wstring_view pattern : kPatterns) {
      const auto at = name.find(pattern);
      if (at != std::wstring::npos) {
        name.erase(0, at + pattern.size());
        changed = true;
        break;
      }
    }
    if (!changed) return name;
  }
}

yvplatform::FILETIME dosTime(std::uint32_t stamp) {
  yvplatform::SYSTEMTIME st;
  // A stamp that is no valid date counts as the first DOS moment.
  if (!yvplatform::fromDosDateTime(static_cast<WORD>(stamp >> 16), static_cast<WORD>(stamp & 0xFFFF), &st)) {
    st = yvplatform::SYSTEMTIME{};
    st.wYear = 1980, st.wMonth = 1, st.wDay = 1;
  }
  yvplatform::FILETIME local, utc;
  yvplatform::systemTimeToFileTime(st, &local);
  if (!yvplatform::localFileTimeToFileTime(local, &utc)) utc = local;
  return utc;
}

yvplatform::FILETIME unixTime(const unsigned char* p) {
  // The value is signed, so 0xFFFFFFFF means one second before 1970, not a date in 2106. Four
  // bytes must be readable at p.
  return yvplatform::fromTicks(yvplatform::unixToTicks(static_cast<std::int32_t>(get32(p))));
}

// Takes the times of an extended-timestamp record in a local extra field.
void readExtendedTimestamp(const std::vector<unsigned char>& extra, ZipEntryInfo* info) {
  if (extra.size() <= 4) return;
  std::size_t p = 0;
  // A record needs its 4-byte head and at least one byte more. p stays below the size here, so the
  // subtraction cannot wrap.
  while (extra.size() - p >= 5) {
    const std::uint16_t id = get16(extra.data() + p);
    const std::size_t size = get16(extra.data() + p + 2);
    if (id == kExtendedTimestampId) {
      const unsigned flags = extra[p + 4];
      // The size comes from the archive and may reach too far, so reading stops at the end of the
      // record or of the field, whichever comes first.
      const std::size_t end = std::min(extra.size(), p + 4 + size);
      std::size_t q = p + 5;
      yvplatform::FILETIME* slots[3] = {&info->mtime, &info->atime, &info->ctime};
      for (int bit = 0; bit < 3; ++bit) {
        // A time whose bit is clear takes no space: with flags 5 the modification time is at p + 5
        // and the creation time at p + 9.
        if ((flags & (1U << bit)) == 0) continue;
        // A record may name times it does not hold; those keep the value the caller set from the
        // DOS stamp.
        if (q + 4 > end) break;
        *slots[bit] = unixTime(extra.data() + q);
        q += 4;
      }
      return;
    }
    p += 4 + size;
    if (p >= extra.size()) return;
  }
}

ZipResult statusResult(ReadStatus s) {
  switch (s) {
    case ReadStatus::More:
      return ZR_MORE;
    case ReadStatus::End:
      return ZR_OK;
    case ReadStatus::Password:
      return ZR_PASSWORD;
    case ReadStatus::Corrupt:
      return ZR_CORRUPT;
    case ReadStatus::ReadError:
      return ZR_READ;
    case ReadStatus::Flate:
      return ZR_FLATE;
  }
  return ZR_FLATE;
}

// Holds one archive and at most one open entry. currentEntry_ names the entry extractToMemory left
// open in entry_ and is -1 otherwise; extractTo does not set it, as it finishes its entry within
// one call. stream_ is declared first so that it is destroyed after the entry reader that works on
// it.
class ZipArchiveReader {
 public:
  ZipResult open(const void* source, std::uint32_t length, ZipSourceKind kind, const char* password);
  ZipResult setBaseDirectory(const wchar_t* folder);
  ZipResult findEntry(const wchar_t* name, bool caseInsensitive, int* index, ZipEntryInfo* info);
  ZipResult getEntry(int index, ZipEntryInfo* info);
  ZipResult nameIsStored(int index, bool* stored) const;
  ZipResult extractToMemory(int index, void* buffer, std::uint32_t length);
  ZipResult extractTo(int index, const wchar_t* path, FileHandle* target);

 private:
  ZipResult entryInfo(int index, ZipEntryInfo* info);
  ZipResult openEntry(int index);
  void closeEntry() { entry_.reset(); }
  ZipResult resolvePath(const wchar_t* path, std::string* full) const;

  std::unique_ptr<ZipStream> stream_;
  std::unique_ptr<CentralDirectory> directory_;
  int currentEntry_ = -1;
  ZipEntryInfo cachedInfo_;
  int cachedIndex_ = -1;
  std::string password_;
  std::vector<unsigned char> extractBuffer_;
  std::string baseFolder_;  // UTF-8, ends with "/"
  std::unique_ptr<EntryReader> entry_;
};

ZipResult ZipArchiveReader::open(const void* source, std::uint32_t length, ZipSourceKind kind, const char* password) {
  if (password != nullptr) password_ = password;
  baseFolder_ = yvplatform::currentDirectory();
  if (baseFolder_.empty()) baseFolder_ = ".";
  if (baseFolder_.back() != '/') baseFolder_.push_back('/');
  switch (kind) {
    case ZIP_HANDLE: {
      auto* h = static_cast<FileHandle*>(const_cast<void*>(source));
      if (h == nullptr || !h->isOpen()) return ZR_ARGS;
      if (!h->isSeekable()) return ZR_SEEK;
      stream_ = ZipStream::fromHandle(h, nullptr);
      if (!stream_) return ZR_SEEK;
      break;
    }
    case ZIP_FILENAME: {
      const auto* name = static_cast<const wchar_t*>(source);
      if (name == nullptr) return ZR_ARGS;
      auto file = FileHandle::openForRead(yvplatform::toUtf8(name));
      if (!file) return ZR_NOFILE;
      // Taken before the move, because the order in which arguments are evaluated is not fixed and
      // file.get() might come after it.
      FileHandle* raw = file.get();
      stream_ = ZipStream::fromHandle(raw, std::move(file));
      if (!stream_) return ZR_NOFILE;
      break;
    }
    case ZIP_MEMORY:
      if (source == nullptr) return ZR_ARGS;
      stream_ = ZipStream::fromMemory(static_cast<const unsigned char*>(source), length);
      break;
    default:
      return ZR_ARGS;
  }
  auto directory = std::make_unique<CentralDirectory>();
  if (!directory->open(*stream_)) {
    stream_.reset();
    return ZR_NOFILE;
  }
  directory_ = std::move(directory);
  return ZR_OK;
}

ZipResult ZipArchiveReader::setBaseDirectory(const wchar_t* folder) {
  // An empty folder would turn every relative path into one below the root.
  if (folder == nullptr || folder[0] == L'\0') return ZR_ARGS;
  std::string base = yvplatform::toUtf8(folder);
  std::replace(base.begin(), base.end(), '\\', '/');
  if (base.back() != '/') base.push_back('/');
  baseFolder_ = std::move(base);
  return ZR_OK;
}

ZipResult ZipArchiveReader::entryInfo(int index, ZipEntryInfo* info) {
  const auto count = static_cast<std::int64_t>(directory_->count());
  if (index < -1 || index >= count) return ZR_ARGS;
  // A request with a valid index drops a partly read entry, so the next extractToMemory for it
  // starts again from its first byte.
  closeEntry();
  currentEntry_ = -1;
  if (index == -1) {
    *info = ZipEntryInfo{};
    info->index = static_cast<std::int32_t>(count);
    return ZR_OK;
  }
  // Cannot match before the first lookup: cachedIndex_ is then -1, and that index has been
  // answered above.
  if (index == cachedIndex_) {
    *info = cachedInfo_;
    return ZR_OK;
  }
  CentralRecord r;
  LocalHeader local;
  if (!directory_->record(static_cast<std::uint32_t>(index), &r) || !directory_->checkLocalHeader(*stream_, r, &local))
    return ZR_CORRUPT;
  // The local extra field is read rather than the central one, because it is the one that can hold
  // all three times.
  std::vector<unsigned char> extra(local.extraLength);
  if (!stream_->readExactly(local.extraOffset, extra.data(), extra.size())) return ZR_READ;

  // What ZipEntryInfo cannot hold is refused, not cut: names over 259 UTF-16 units,
  // sizes of 2 GiB and more.
  const std::wstring name =
      guardName(yvplatform::fromUtf8(std::string_view(reinterpret_cast<const char*>(r.name), r.nameLength)));
  // Both counts are checked because a character outside the basic plane is two UTF-16 units but a
  // single wchar_t where that has 32 bits. Reaching the limit is already too long, as the
  // terminator needs a place.
  if (yvplatform::utf16Length(name) >= static_cast<std::size_t>(kZipNameUnits) ||
      name.size() >= static_cast<std::size_t>(kZipNameUnits))
    return ZR_READ;
  if (r.compressedSize > kMaxEntrySize || r.uncompressedSize > kMaxEntrySize) return ZR_READ;

  ZipEntryInfo out;
  out.index = index;
  std::copy(name.begin(), name.end(), out.name);
  out.name[name.size()] = L'\0';
  // The upper byte names the system the attributes come from: 0x0B17 gives 11, one of the hosts
  // whose low attribute bits are taken as DOS bits.
  const unsigned host = r.versionMadeBy >> 8;
  if (host == 0 || host == 7 || host == 11 || host == 14) {
    out.attributes = r.externalAttributes & kDosAttributeBits;
  } else {
    // Other hosts are read as Unix, with the mode in the upper half: 0x41ED0000 has the directory
    // and owner-write bits and gives archive and folder; 0x81240000 lacks owner-write and gives
    // archive and read-only.
    out.attributes = kZipAttrArchive;
    if (r.externalAttributes & 0x40000000) out.attributes |= kZipAttrFolder;
    if ((r.externalAttributes & 0x00800000) == 0) out.attributes |= kZipAttrReadOnly;
  }
  // Folder entries of some writers carry no folder attribute; their names end in "/".
  if (r.nameLength > 0 && (r.name[r.nameLength - 1] == '/' || r.name[r.nameLength - 1] == '\\'))
    out.attributes |= kZipAttrFolder;
  out.compressedSize = static_cast<std::int32_t>(r.compressedSize);
  out.uncompressedSize = static_cast<std::int32_t>(r.uncompressedSize);
  out.atime = out.ctime = out.mtime = dosTime(r.dosStamp);
  // Runs after the DOS stamp has filled all three times, so the UTC values replace it just where
  // the record has them.
  readExtendedTimestamp(extra, &out);
  cachedInfo_ = out;
  cachedIndex_ = index;
  *info = out;
  return ZR_OK;
}

ZipResult ZipArchiveReader::getEntry(int index, ZipEntryInfo* info) {
  if (info == nullptr) return ZR_ARGS;
  // Cleared first, so a failed call does not leave an earlier entry's name and size behind.
  info->index = 0;
  info->name[0] = L'\0';
  info->uncompressedSize = 0;
  return entryInfo(index, info);
}

ZipResult ZipArchiveReader::nameIsStored(int index, bool* stored) const {
  CentralRecord r;
  if (stored == nullptr || index < 0) return ZR_ARGS;
  if (static_cast<std::int64_t>(index) >= static_cast<std::int64_t>(directory_->count())) return ZR_ARGS;
  if (!directory_->record(static_cast<std::uint32_t>(index), &r)) return ZR_CORRUPT;
  // The name counts as stored when it decodes without error and guardName would change nothing:
  // a/b.txt passes, /b.txt does not. The open entry is not touched, so a partial extraction can go
  // on.
  bool valid = true;
  const std::wstring name =
      yvplatform::fromUtf8(std::string_view(reinterpret_cast<const char*>(r.name), r.nameLength), &valid);
  *stored = valid && guardName(name) == name;
  return ZR_OK;
}

ZipResult ZipArchiveReader::findEntry(const wchar_t* name, bool caseInsensitive, int* index, ZipEntryInfo* info) {
  if (name == nullptr || name[0] == L'\0') return ZR_ARGS;
  const std::wstring wide(name);
  const std::string wanted = yvplatform::toUtf8(wide);
  // Only ASCII letters are folded, so accented letters must match exactly even in an insensitive
  // search. The comparison runs on the stored bytes, not on the guarded name getEntry reports: an
  // entry stored as /a.txt is not found as a.txt.
  auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c; };
  int found = -1;
  if (wanted.size() <= kMaxNameBytes) {
    CentralRecord r;
    // Goes in directory order, so the first of several equal names wins; a record that cannot be
    // read ends the search.
    for (std::uint32_t i = 0; i < directory_->count(); ++i) {
      if (!directory_->record(i, &r)) break;
      if (r.nameLength != wanted.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < wanted.size() && same; ++k) {
        const auto a = static_cast<unsigned char>(wanted[k]);
        const unsigned char b = r.name[k];
        same = caseInsensitive ? fold(a) == fold(b) : a == b;
      }
      if (same) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  // A failed search leaves the open entry alone; a successful one closes it, even when no info is
  // wanted.
  if (found < 0) {
    if (index) *index = -1;
    if (info) {
      *info = ZipEntryInfo{};
      info->index = -1;
    }
    return ZR_NOTFOUND;
  }
  closeEntry();
  currentEntry_ = -1;
  if (index) *index = found;
  if (info) return entryInfo(found, info);
  return ZR_OK;
}

ZipResult ZipArchiveReader::openEntry(int index) {
  // Callers have checked the index and closed the previous entry. entry_ is set only once the new
  // reader is open, so a failure leaves it empty.
  CentralRecord r;
  LocalHeader local;
  if (!directory_->record(static_cast<std::uint32_t>(index), &r) || !directory_->checkLocalHeader(*stream_, r, &local))
    return ZR_CORRUPT;
  auto entry = std::make_unique<EntryReader>();
  if (!entry->open(*stream_, r, local, password_.c_str())) return ZR_FLATE;
  entry_ = std::move(entry);
  return ZR_OK;
}

ZipResult ZipArchiveReader::extractToMemory(int index, void* buffer, std::uint32_t length) {
  // Refused before anything else: a negative index never names an open entry.
  if (index < 0 || (buffer == nullptr && length > 0)) return ZR_ARGS;
  // The same index again continues where the last call stopped, so a small buffer can take a large
  // entry piece by piece.
  if (index != currentEntry_ || !entry_) {
    closeEntry();
    currentEntry_ = -1;
    if (static_cast<std::int64_t>(index) >= static_cast<std::int64_t>(directory_->count())) return ZR_ARGS;
    const ZipResult r = openEntry(index);
    if (r != ZR_OK) return r;
    currentEntry_ = index;
  }
  std::size_t delivered = 0;
  const ReadStatus s = entry_->read(static_cast<unsigned char*>(buffer), length, &delivered);
  if (s == ReadStatus::More) return ZR_MORE;
  // The entry stays open after its final bytes. The next call, once it delivers nothing, closes
  // it, and a further one starts the entry over.
  if (s == ReadStatus::End && delivered > 0) return ZR_OK;
  closeEntry();
  currentEntry_ = -1;
  return statusResult(s);
}

ZipResult ZipArchiveReader::resolvePath(const wchar_t* path, std::string* full) const {
  if (path == nullptr || path[0] == L'\0') return ZR_ARGS;
  std::string p = yvplatform::toUtf8(path);
  // On this platform "\" separates folders too.
  std::replace(p.begin(), p.end(), '\\', '/');
  // Nothing is written above the target: a ".." component is refused.
  std::size_t pos = 0;
  // The test is for whole components, so a/..b passes while a/../b is refused. A path that starts
  // with a separator is then used as it is, without the base folder.
  while (pos <= p.size()) {
    std::size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    if (p.compare(pos, next - pos, "..") == 0 && next - pos == 2) return ZR_ARGS;
    pos = next + 1;
  }
  *full = p[0] == '/' ? p : baseFolder_ + p;
  return ZR_OK;
}

ZipResult ZipArchiveReader::extractTo(int index, const wchar_t* path, FileHandle* target) {
  closeEntry();
  currentEntry_ = -1;
  if (index < 0 || static_cast<std::int64_t>(index) >= static_cast<std::int64_t>(directory_->count())) return ZR_ARGS;
  ZipEntryInfo info;
  ZipResult r = entryInfo(index, &info);
  if (r != ZR_OK) return r;

  std::string full;
  std::size_t slash = std::string::npos;
  if (target == nullptr) {
    r = resolvePath(path, &full);
    if (r != ZR_OK) return r;
    if (info.attributes & kZipAttrFolder) return yvplatform::makeFolders(full) ? ZR_OK : ZR_NOFILE;
    slash = full.find_last_of('/');
    // A trailing separator is fine for a folder entry, handled above, but leaves no name to create
    // a file under.
    if (slash == full.size() - 1) return ZR_ARGS;  // no file name
  } else if (info.attributes & kZipAttrFolder) {
    return ZR_OK;
  }

  // What reading needs comes before anything is created: without it no empty file stays.
  r = openEntry(index);
  if (r != ZR_OK) return r;
  if (extractBuffer_.empty()) extractBuffer_.resize(kBufferSize);
  std::unique_ptr<FileHandle> created;
  if (target == nullptr) {
    if (slash != std::string::npos && slash > 0 && !yvplatform::makeFolders(full.substr(0, slash))) {
      closeEntry();
      return ZR_NOFILE;
    }
    created = FileHandle::create(full, (info.attributes & kZipAttrReadOnly) != 0);
    if (!created) {
      closeEntry();
      return ZR_NOFILE;
    }
    target = created.get();
  }
  ReadStatus s = ReadStatus::More;
  while (s == ReadStatus::More) {
    std::size_t delivered = 0;
    s = entry_->read(extractBuffer_.data(), kBufferSize, &delivered);
    // Written before the status is looked at, since the last bytes can come together with End.
    if (delivered > 0 && !target->write(extractBuffer_.data(), delivered)) {
      closeEntry();
      return ZR_WRITE;
    }
  }
  closeEntry();
  if (s != ReadStatus::End) return statusResult(s);
  // Set after the last write, which would change the modification time again, and before closing,
  // while the handle is still open.
  target->setTimes(&info.atime, &info.mtime);  // the creation time cannot be set here
  // Only a file made here is closed, and a failure then counts as a failed write; a caller's
  // handle stays open.
  if (created && !created->close()) return ZR_WRITE;
  return ZR_OK;
}

ZipResult finish(ZipResult r) {
  setReaderResult(r);
  return r;
}

// Runs body on the handle's reader, guarded; the result becomes the last reader result.
template <typename Body>
ZipResult onReader(ZipArchiveHandle* handle, Body body) {
  return onHandle<ZipArchiveReader>(handle, kZipReaderHandle, setReaderResult, body);
}

}  // namespace

namespace reader {

ZipArchiveHandle* openArchiveFrom(const void* source, std::uint32_t length, ZipSourceKind kind, const char* password) {
  // Stays null unless the archive could be opened; the reason is then found in the last reader
  // result.
  ZipArchiveHandle* handle = nullptr;
  finish(guarded([&] {
    auto rd = std::make_unique<ZipArchiveReader>();
    const ZipResult r = rd->open(source, length, kind, password);
    if (r != ZR_OK) return r;
    // The handle is allocated before the initialiser runs: when that fails, rd still owns.
    handle = new ZipArchiveHandle{kZipReaderHandle, rd.release()};
    return ZR_OK;
  }));
  return handle;
}

ZipArchiveHandle* openArchive(const wchar_t* fileName, const char* password) {
  return openArchiveFrom(fileName, 0, ZIP_FILENAME, password);
}

ZipResult setBaseDirectory(ZipArchiveHandle* handle, const wchar_t* folder) {
  return onReader(handle, [&](ZipArchiveReader& rd) { return rd.setBaseDirectory(folder); });
}

ZipResult findEntry(ZipArchiveHandle* handle, const wchar_t* name, bool caseInsensitive, int* index,
                    ZipEntryInfo* info) {
  return onReader(handle, [&](ZipArchiveReader& rd) { return rd.findEntry(name, caseInsensitive, index, info); });
}

ZipResult getEntry(ZipArchiveHandle* handle, int index, ZipEntryInfo* info) {
  return onReader(handle, [&](ZipArchiveReader& rd) { return rd.getEntry(index, info); });
}

ZipResult extractToMemory(ZipArchiveHandle* handle, int index, void* buffer, std::uint32_t length) {
  return onReader(handle, [&](ZipArchiveReader& rd) { return rd.extractToMemory(index, buffer, length); });
}

ZipResult extractToFile(ZipArchiveHandle* handle, int index, const wchar_t* path) {
  // A null path is turned down before extractTo would close a partly read entry.
  return onReader(handle,
                  [&](ZipArchiveReader& rd) { return path == nullptr ? ZR_ARGS : rd.extractTo(index, path, nullptr); });
}

ZipResult isNameStored(ZipArchiveHandle* handle, int index, bool* stored) {
  return onReader(handle, [&](ZipArchiveReader& rd) { return rd.nameIsStored(index, stored); });
}

ZipResult extractToHandle(ZipArchiveHandle* handle, int index, HANDLE target) {
  return onReader(handle, [&](ZipArchiveReader& rd) {
    // extractTo takes a null target to mean that a file is to be made at the path, so null has to
    // be stopped here.
    return target == nullptr || !target->isOpen() ? ZR_ARGS : rd.extractTo(index, nullptr, target);
  });
}

ZipResult extractEntry(ZipArchiveHandle* handle, int index, void* target, std::uint32_t length, ZipSourceKind kind) {
  switch (kind) {
    case ZIP_MEMORY:
      return extractToMemory(handle, index, target, length);
    case ZIP_FILENAME:
      return extractToFile(handle, index, static_cast<const wchar_t*>(target));
    case ZIP_HANDLE:
      return extractToHandle(handle, index, static_cast<HANDLE>(target));
    default: return onReader(handle, [](ZipArchiveReader&) { return ZR_ARGS; });
  }
}

ZipResult closeArchive(ZipArchiveHandle* handle) {
  return onReader(handle, [&](ZipArchiveReader& rd) {
    // Reader and handle are gone when the body returns, so whatever runs after it must not touch
    // them, and the caller must not use the handle again.
    delete &rd;
    delete handle;
    return ZR_OK;
  });
}

bool isReaderHandle(const ZipArchiveHandle* handle) { return handle != nullptr && handle->kind == kZipReaderHandle; }

unsigned resultMessage(ZipResult code, wchar_t* buffer, unsigned length) {
  if (code == ZR_RECENT) code = lastReaderResult();
  const char* text = messageText(code, false);
  const auto n = static_cast<unsigned>(std::strlen(text));
  // A text of 10 characters with length 5 gives 4 characters and the terminator. The return value
  // is 10 all the same, also without a buffer, so a caller can ask first and then provide n + 1
  // characters.
  if (buffer != nullptr && length > 0) {
    const unsigned copy = std::min(n, length - 1);
    for (unsigned i = 0; i < copy; ++i) buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    buffer[copy] = L'\0';
  }
  return n;
}

}  // namespace reader
}  // namespace yvzip
