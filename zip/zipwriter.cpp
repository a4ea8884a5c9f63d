#include "zip/zipwriter.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/utf8.h"
#include "zip/zipinternal.h"

namespace yvzip {
namespace {

using namespace detail;
using yvplatform::FileHandle;

constexpr std::uint16_t kVersionMadeBy = 0x0B17;  // host 11, version 2.3
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagMaximum = 0x0002;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr std::uint32_t kUnseekableAttributes = 0x80000000;
constexpr std::uint32_t kFolderAttributes = 0x41C00010;
constexpr std::size_t kLocalExtraSize = 17;
constexpr std::size_t kCentralExtraSize = 9;

struct EntryRecord {
  std::uint16_t flags = 0;
  std::uint16_t localFlags = 0;
  std::uint16_t method = 0;
  std::uint32_t dosStamp = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localHeaderOffset = 0;
  std::int32_t mtime = 0;
  std::int32_t atime = 0;
  std::int32_t ctime = 0;
  std::string name;  // UTF-8, "/" separators
};

// The entry being added.
struct Input {
  std::uint32_t attributes = 0;
  std::int32_t atime = 0;
  std::int32_t mtime = 0;
  std::int32_t ctime = 0;
  std::uint32_t dosStamp = 0;
  std::uint32_t declaredSize = 0;  // kUnknownSize when the source gives none
  std::uint64_t bytesRead = 0;
  std::uint32_t crc = 0;
  FileHandle* handle = nullptr;
  std::unique_ptr<FileHandle> owned;
  const unsigned char* memory = nullptr;
  std::uint64_t memoryLength = 0;
  std::uint64_t memoryPosition = 0;
};

std::int32_t unixSeconds32(const yvplatform::FILETIME& t) {
  const std::int64_t s = yvplatform::ticksToUnix(yvplatform::toTicks(t));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
}

// DOS stamp (time low, date high) of a UTC time, in local calendar time: the DOS field
// has no time zone, and every reader takes it as local time.
std::uint32_t dosStampOf(const yvplatform::FILETIME& utc) {
  yvplatform::FILETIME local;
  yvplatform::SYSTEMTIME st;
  if (!yvplatform::fileTimeToLocalFileTime(utc, &local) || !yvplatform::fileTimeToSystemTime(local, &st)) {
    st = yvplatform::SYSTEMTIME{};
    st.wYear = 1980, st.wMonth = 1, st.wDay = 1;
  }
  WORD date = 0, time = 0;
  yvplatform::toDosDateTime(st, &date, &time);
  return static_cast<std::uint32_t>(date) << 16 | time;
}

bool storedExtension(const std::string& name) {
  static constexpr const char* kStored[] = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const char* s : kStored)
    if (ext == s) return true;
  return false;
}

// An MZ header whose new-header offset leads to an MZ, NE, LE or PE signature.
bool isWindowsExecutable(const FileHandle& file, std::uint64_t size) {
  unsigned char b[4];
  auto readAt = [&](std::uint64_t at, std::size_t n) {
    std::size_t got = 0;
    return file.readAt(at, b, n, &got) && got == n;
  };
  if (size <= 40 || !readAt(0, 2) || get16(b) != 0x5A4D || !readAt(60, 4)) return false;
  const std::uint64_t at = get32(b);
  if (at + 52 >= size || !readAt(at, 4)) return false;
  const std::uint32_t sig = get32(b);
  return sig == 0x5A4D || sig == 0x454E || sig == 0x454C || sig == 0x4550;
}

class ZipArchiveWriter {
 public:
  ZipArchiveWriter() : buffer_(kBufferSize), outBuffer_(kBufferSize) {}
  ~ZipArchiveWriter() {
    if (deflateReady_) deflateEnd(&deflate_);
  }

  ZipResult create(void* target, std::uint32_t length, ZipSourceKind kind, const char* password);
  ZipResult add(const wchar_t* name, const void* source, std::uint32_t length, ZipSourceKind kind);
  ZipResult end();
  ZipResult getMemory(void** block, std::uint32_t* length);
  ZipResult close();

 private:
  // Output: every byte of the archive passes here. A failure records the writer's error.
  bool output(const unsigned char* data, std::size_t n);
  bool seekOutput(std::uint64_t position);  // position within the archive
  void record(ZipResult r) {
    if (error_ == ZR_OK) error_ = r;
  }
  std::uint64_t archivePosition() const { return startOffset_ + written_; }

  ZipResult openSource(const void* source, std::uint32_t length, ZipSourceKind kind);
  ZipResult readFileInformation(const yvplatform::FileInfo& info);
  void useCurrentTime();
  bool readInput(unsigned char* data, std::size_t n, std::size_t* got);
  bool writeLocalHeader(const EntryRecord& r);
  bool writeStored(std::uint64_t* dataBytes);
  bool writeDeflated(std::uint64_t* dataBytes);
  bool writeCentralHeader(const EntryRecord& r);
  void closeInput() { in_ = Input{}; }

  std::string password_;  // empty: no encryption
  FileHandle* out_ = nullptr;
  std::unique_ptr<FileHandle> ownedOut_;
  std::unique_ptr<yvplatform::FileMapping> mapping_;
  std::uint64_t startOffset_ = 0;
  ZipResult error_ = ZR_OK;
  std::uint64_t written_ = 0;   // the archive's length so far: the furthest byte written
  std::uint64_t position_ = 0;  // where the next output byte goes, within the archive
  bool canSeek_ = false;
  unsigned char* memory_ = nullptr;
  std::uint64_t memorySize_ = 0;
  bool ended_ = false;
  ZipResult endResult_ = ZR_OK;
  bool encrypting_ = false;
  ZipKeys keys_;
  std::vector<unsigned char> encryptionBuffer_;
  std::vector<EntryRecord> entries_;
  z_stream deflate_{};
  bool deflateReady_ = false;
  Input in_;
  std::vector<unsigned char> buffer_;
  std::vector<unsigned char> outBuffer_;
};

ZipResult ZipArchiveWriter::create(void* target, std::uint32_t length, ZipSourceKind kind, const char* password) {
  if (password != nullptr) password_ = password;
  switch (kind) {
    case ZIP_HANDLE: {
      auto* h = static_cast<FileHandle*>(target);
      if (h == nullptr || !h->isOpen()) return ZR_ARGS;
      out_ = h;
      std::uint64_t pos = 0;
      canSeek_ = h->position(&pos);
      startOffset_ = canSeek_ ? pos : 0;
      if (startOffset_ > kMaxArchiveOffset) return ZR_ARGS;  // no offset of the archive would fit
      return ZR_OK;
    }
    case ZIP_FILENAME: {
      const auto* name = static_cast<const wchar_t*>(target);
      if (name == nullptr) return ZR_ARGS;
      ownedOut_ = FileHandle::create(yvplatform::toUtf8(name));
      if (!ownedOut_) return ZR_NOFILE;
      out_ = ownedOut_.get();
      canSeek_ = true;
      startOffset_ = 0;
      return ZR_OK;
    }
    case ZIP_MEMORY:
      if (length == 0) return ZR_MEMSIZE;
      if (target != nullptr) {
        memory_ = static_cast<unsigned char*>(target);
      } else {
        mapping_ = yvplatform::FileMapping::anonymous(length);
        if (!mapping_) return ZR_NOALLOC;
        memory_ = mapping_->writableData();
      }
      memorySize_ = length;
      canSeek_ = true;
      return ZR_OK;
    default:
      return ZR_ARGS;
  }
}

bool ZipArchiveWriter::output(const unsigned char* data, std::size_t n) {
  if (n == 0) return true;
  if (startOffset_ + position_ + n > kMaxArchiveOffset + 1) {  // no ZIP64: the archive stays below 4 GiB
    record(ZR_WRITE);
    return false;
  }
  if (encrypting_) {
    if (encryptionBuffer_.size() < n) encryptionBuffer_.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) encryptionBuffer_[i] = keys_.encrypt(data[i]);
    data = encryptionBuffer_.data();
  }
  if (memory_ != nullptr) {
    if (position_ + n > memorySize_) {
      record(ZR_MEMSIZE);
      return false;
    }
    std::memcpy(memory_ + position_, data, n);
  } else if (out_ == nullptr) {
    record(ZR_NOTINITED);
    return false;
  } else if (!out_->write(data, n)) {
    record(ZR_WRITE);
    return false;
  }
  position_ += n;
  written_ = std::max(written_, position_);
  return true;
}

bool ZipArchiveWriter::seekOutput(std::uint64_t position) {
  if (!canSeek_) {
    record(ZR_SEEK);
    return false;
  }
  if (memory_ != nullptr) {
    if (position > memorySize_) {
      record(ZR_MEMSIZE);
      return false;
    }
    position_ = position;
    return true;
  }
  if (out_ == nullptr || !out_->seek(static_cast<std::int64_t>(startOffset_ + position), FileHandle::Whence::Begin)) {
    record(ZR_SEEK);
    return false;
  }
  position_ = position;
  return true;
}

void ZipArchiveWriter::useCurrentTime() {
  const yvplatform::FILETIME now = yvplatform::currentFileTime();
  in_.atime = in_.mtime = in_.ctime = unixSeconds32(now);
  in_.dosStamp = dosStampOf(now);
}

ZipResult ZipArchiveWriter::readFileInformation(const yvplatform::FileInfo& info) {
  const std::uint64_t size = info.size;
  std::uint32_t mode = (info.attributes & kZipAttrFolder) ? 0x4000 : 0x8000;
  mode |= 0x0100;
  if ((info.attributes & kZipAttrReadOnly) == 0) mode |= 0x0080;
  if (isWindowsExecutable(*in_.handle, size)) mode |= 0x0040;  // keeps its owner-execute bit
  in_.attributes = mode << 16 | (info.attributes & kDosAttributeBits);
  if (size > kMaxEntrySize) return ZR_WRITE;  // does not fit an entry without ZIP64
  in_.declaredSize = static_cast<std::uint32_t>(size);
  in_.atime = unixSeconds32(info.lastAccessTime);
  in_.mtime = unixSeconds32(info.lastWriteTime);
  in_.ctime = unixSeconds32(info.creationTime);
  in_.dosStamp = dosStampOf(info.lastWriteTime);
  return ZR_OK;
}

ZipResult ZipArchiveWriter::openSource(const void* source, std::uint32_t length, ZipSourceKind kind) {
  in_ = Input{};
  switch (kind) {
    case ZIP_FILENAME: {
      const auto* path = static_cast<const wchar_t*>(source);
      if (path == nullptr) return ZR_ARGS;
      in_.owned = FileHandle::openForRead(yvplatform::toUtf8(path));
      if (!in_.owned) return ZR_NOFILE;
      in_.handle = in_.owned.get();
      length = 0;
      [[fallthrough]];
    }
    case ZIP_HANDLE: {
      if (in_.handle == nullptr) in_.handle = static_cast<FileHandle*>(const_cast<void*>(source));
      if (in_.handle == nullptr || !in_.handle->isOpen()) return ZR_ARGS;
      yvplatform::FileInfo info;
      if (!in_.handle->info(&info)) return ZR_ARGS;
      if (info.isRegular && in_.handle->isSeekable()) {
        const ZipResult r = readFileInformation(info);
        if (r != ZR_OK) return r;
        if (!in_.handle->seek(0, FileHandle::Whence::Begin)) return ZR_NOFILE;
      } else if (S_ISFIFO(info.mode) || S_ISSOCK(info.mode)) {
        in_.attributes = kUnseekableAttributes;
        in_.declaredSize = length == 0 ? kUnknownSize : length;
        if (in_.declaredSize != kUnknownSize && in_.declaredSize > kMaxEntrySize) return ZR_WRITE;
        useCurrentTime();
      } else {
        return ZR_ARGS;  // folders and devices are no sources
      }
      return ZR_OK;
    }
    case ZIP_MEMORY:
      if (source == nullptr || length == 0) return ZR_ARGS;
      if (length > kMaxEntrySize) return ZR_WRITE;
      in_.memory = static_cast<const unsigned char*>(source);
      in_.memoryLength = length;
      in_.attributes = kUnseekableAttributes;
      in_.declaredSize = length;
      useCurrentTime();
      return ZR_OK;
    case ZIP_FOLDER:
      in_.attributes = kFolderAttributes;
      in_.declaredSize = 0;
      useCurrentTime();
      return ZR_OK;
    default:
      return ZR_ARGS;
  }
}

bool ZipArchiveWriter::readInput(unsigned char* data, std::size_t n, std::size_t* got) {
  *got = 0;
  if (in_.memory != nullptr) {
    const std::uint64_t left = in_.memoryLength - in_.memoryPosition;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, n));
    std::memcpy(data, in_.memory + in_.memoryPosition, take);
    in_.memoryPosition += take;
    *got = take;
  } else if (in_.handle != nullptr) {
    if (!in_.handle->read(data, n, got)) return false;
  }
  in_.crc = static_cast<std::uint32_t>(crc32(in_.crc, data, static_cast<uInt>(*got)));
  in_.bytesRead += *got;
  return in_.bytesRead <= kMaxEntrySize;  // larger content does not fit an entry
}

// The fields the local and the central header share, from version needed to the extra
// field's length; then the name at nameAt and the extended timestamp after it: all three
// times in the local header, the modification time alone in the central one.
void putEntryFields(unsigned char* p, unsigned char* nameAt, std::uint16_t flags, const EntryRecord& r, bool central) {
  const std::size_t extraSize = central ? kCentralExtraSize : kLocalExtraSize;
  put16(p, kVersionNeeded);
  put16(p + 2, flags);
  put16(p + 4, r.method);
  put32(p + 6, r.dosStamp);
  put32(p + 10, r.crc);
  put32(p + 14, r.compressedSize);
  put32(p + 18, r.uncompressedSize);
  put16(p + 22, static_cast<std::uint16_t>(r.name.size()));
  put16(p + 24, static_cast<std::uint16_t>(extraSize));
  std::memcpy(nameAt, r.name.data(), r.name.size());
  unsigned char* x = nameAt + r.name.size();
  put16(x, kExtendedTimestampId);
  put16(x + 2, static_cast<std::uint16_t>(extraSize - 4));
  x[4] = 7;  // the flags name all three times, also where only the first follows
  put32(x + 5, static_cast<std::uint32_t>(r.mtime));
  if (central) return;
  put32(x + 9, static_cast<std::uint32_t>(r.atime));
  put32(x + 13, static_cast<std::uint32_t>(r.ctime));
}

bool ZipArchiveWriter::writeLocalHeader(const EntryRecord& r) {
  unsigned char h[kLocalHeaderSize + kMaxNameBytes + kLocalExtraSize];
  put32(h, kLocalHeaderSignature);
  putEntryFields(h + 4, h + kLocalHeaderSize, r.localFlags, r, false);
  return output(h, kLocalHeaderSize + r.name.size() + kLocalExtraSize);
}

bool ZipArchiveWriter::writeCentralHeader(const EntryRecord& r) {
  unsigned char h[kCentralHeaderSize + kMaxNameBytes + kCentralExtraSize];
  put32(h, kCentralHeaderSignature);
  put16(h + 4, kVersionMadeBy);
  putEntryFields(h + 6, h + kCentralHeaderSize, r.flags, r, true);
  put16(h + 32, 0);  // comment
  put16(h + 34, 0);  // disk
  put16(h + 36, 0);  // internal attributes
  put32(h + 38, r.externalAttributes);
  put32(h + 42, r.localHeaderOffset);
  return output(h, kCentralHeaderSize + r.name.size() + kCentralExtraSize);
}

bool ZipArchiveWriter::writeStored(std::uint64_t* dataBytes) {
  while (true) {
    std::size_t got = 0;
    if (!readInput(buffer_.data(), kBufferSize, &got)) return false;
    if (got == 0) return true;
    if (!output(buffer_.data(), got)) return false;
    *dataBytes += got;
    if (got < kBufferSize) return true;
  }
}

bool ZipArchiveWriter::writeDeflated(std::uint64_t* dataBytes) {
  if (!deflateReady_) {
    if (deflateInit2(&deflate_, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    deflateReady_ = true;
  } else if (deflateReset(&deflate_) != Z_OK) {
    return false;
  }
  int flush = Z_NO_FLUSH;
  do {
    std::size_t got = 0;
    if (!readInput(buffer_.data(), kBufferSize, &got)) return false;
    flush = got < kBufferSize ? Z_FINISH : Z_NO_FLUSH;
    deflate_.next_in = buffer_.data();
    deflate_.avail_in = static_cast<uInt>(got);
    do {
      deflate_.next_out = outBuffer_.data();
      deflate_.avail_out = static_cast<uInt>(kBufferSize);
      const int ret = deflate(&deflate_, flush);
      if (ret == Z_STREAM_ERROR) return false;
      const std::size_t have = kBufferSize - deflate_.avail_out;
      if (!output(outBuffer_.data(), have)) return false;
      *dataBytes += have;
      if (*dataBytes + kEncryptionHeaderSize > kMaxEntrySize) return false;
    } while (deflate_.avail_out == 0);
  } while (flush != Z_FINISH);
  return true;
}

ZipResult ZipArchiveWriter::add(const wchar_t* name, const void* source, std::uint32_t length, ZipSourceKind kind) {
  if (error_ != ZR_OK) return ZR_FAILED;
  if (ended_) return ZR_ENDED;
  if (name == nullptr || name[0] == L'\0') return ZR_ARGS;
  const bool folder = kind == ZIP_FOLDER;
  const bool encrypted = !password_.empty() && !folder;
  const std::uint32_t headerLength = encrypted ? kEncryptionHeaderSize : 0;

  // The stored name: "/" separators, a folder's trailing "/"; refused when it does not
  // fit the record rather than cut (its UTF-8 bytes are never fewer than its UTF-16 units).
  std::wstring wide(name);
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  std::string utf8 = yvplatform::toUtf8(wide);
  if (folder && utf8.back() != '/') utf8.push_back('/');
  if (utf8.size() > kMaxNameBytes) return ZR_ARGS;
  const std::uint16_t method = (folder || storedExtension(utf8)) ? 0 : 8;
  if (entries_.size() >= kMaxEntries) return ZR_WRITE;  // the end record counts 16 bits

  ZipResult r = openSource(source, length, kind);
  if (r != ZR_OK) {
    closeInput();
    return r;
  }
  unsigned char encryptionHeader[kEncryptionHeaderSize];
  if (encrypted && !yvplatform::randomBytes(encryptionHeader, kEncryptionHeaderSize - 1)) {
    closeInput();
    return ZR_NOTINITED;
  }

  EntryRecord rec;
  rec.flags = rec.localFlags = encrypted ? (kFlagEncrypted | kFlagDescriptor) : kFlagDescriptor;
  rec.method = method;
  rec.dosStamp = in_.dosStamp;
  const bool sizeKnown = in_.declaredSize != kUnknownSize;
  // An unknown size is written as 0 rather than 0xFFFFFFFF, which readers take for a ZIP64 mark.
  rec.compressedSize = (method == 0 && sizeKnown) ? in_.declaredSize + headerLength : 0;
  rec.uncompressedSize = sizeKnown ? in_.declaredSize : 0;
  rec.externalAttributes = in_.attributes;
  rec.localHeaderOffset = static_cast<std::uint32_t>(archivePosition());
  rec.mtime = in_.mtime;
  rec.atime = in_.atime;
  rec.ctime = in_.ctime;
  rec.name = std::move(utf8);
  const std::uint32_t headerCompressedSize = rec.compressedSize;

  // From the local header on, any failure leaves bytes in the output: it poisons the writer.
  if (!writeLocalHeader(rec)) {
    closeInput();
    record(ZR_WRITE);
    return error_;
  }

  if (encrypted) {
    keys_.init(password_.c_str());
    // Check byte: high byte of the DOS time, as data descriptors are always used.
    encryptionHeader[11] = static_cast<unsigned char>((rec.dosStamp >> 8) & 0xFF);
    encrypting_ = true;
    const bool ok = output(encryptionHeader, kEncryptionHeaderSize);
    encrypting_ = false;
    if (!ok) {
      closeInput();
      return error_;
    }
  }

  std::uint64_t dataBytes = 0;
  bool ok = true;
  if (!folder) {
    encrypting_ = encrypted;
    if (method == 0) {
      ok = writeStored(&dataBytes);
    } else {
      ok = writeDeflated(&dataBytes);
      if (ok) rec.flags |= kFlagMaximum;
    }
    encrypting_ = false;
  }
  const std::uint64_t bytesRead = in_.bytesRead;
  const std::uint32_t crc = in_.crc;
  closeInput();
  if (!ok || dataBytes + headerLength > kMaxEntrySize || bytesRead > kMaxEntrySize) {
    record(ZR_WRITE);
    return error_;
  }

  rec.crc = crc;
  rec.compressedSize = static_cast<std::uint32_t>(dataBytes + headerLength);
  rec.uncompressedSize = static_cast<std::uint32_t>(bytesRead);
  const bool headerSizeRight = rec.compressedSize == headerCompressedSize;

  if (canSeek_ && !encrypted) {
    rec.flags &= static_cast<std::uint16_t>(~kFlagDescriptor);
    rec.localFlags = rec.flags;
    if (!seekOutput(rec.localHeaderOffset - startOffset_)) return error_;
    if (!writeLocalHeader(rec)) {
      record(ZR_WRITE);
      return error_;
    }
    if (!seekOutput(written_)) return error_;
  } else {
    if (method == 0 && !headerSizeRight) {
      record(ZR_NOCHANGE);
      return error_;
    }
    unsigned char d[kDataDescriptorSize];
    put32(d, kDataDescriptorSignature);
    put32(d + 4, rec.crc);
    put32(d + 8, rec.compressedSize);
    put32(d + 12, rec.uncompressedSize);
    if (!output(d, kDataDescriptorSize)) {
      record(ZR_WRITE);
      return error_;
    }
    rec.flags = rec.localFlags;
  }
  if (error_ != ZR_OK) return error_;
  entries_.push_back(std::move(rec));
  return ZR_OK;
}

ZipResult ZipArchiveWriter::end() {
  if (ended_) return endResult_;
  ended_ = true;
  // A writer that failed has no consistent archive to finish.
  if (error_ != ZR_OK) {
    endResult_ = error_;
    entries_.clear();
    return endResult_;
  }
  const std::uint64_t directoryOffset = archivePosition();
  bool ok = true;
  for (const EntryRecord& r : entries_) {
    if (!writeCentralHeader(r)) {
      ok = false;
      break;
    }
  }
  const std::uint64_t directorySize = archivePosition() - directoryOffset;
  if (ok) {
    unsigned char e[kEndRecordSize];
    put32(e, kEndRecordSignature);
    put16(e + 4, 0);
    put16(e + 6, 0);
    put16(e + 8, static_cast<std::uint16_t>(entries_.size()));
    put16(e + 10, static_cast<std::uint16_t>(entries_.size()));
    put32(e + 12, static_cast<std::uint32_t>(directorySize));
    put32(e + 16, static_cast<std::uint32_t>(directoryOffset));
    put16(e + 20, 0);
    ok = output(e, kEndRecordSize);
  }
  entries_.clear();
  if (!ok) record(ZR_WRITE);
  endResult_ = ok ? ZR_OK : error_;
  return endResult_;
}

ZipResult ZipArchiveWriter::getMemory(void** block, std::uint32_t* length) {
  const ZipResult r = end();
  if (memory_ == nullptr) {
    if (block) *block = nullptr;
    if (length) *length = 0;
    return ZR_NOTMMAP;
  }
  if (block) *block = memory_;
  if (length) *length = static_cast<std::uint32_t>(written_);
  return r;
}

ZipResult ZipArchiveWriter::close() {
  ZipResult r = end();
  mapping_.reset();
  memory_ = nullptr;
  if (ownedOut_ && !ownedOut_->close() && r == ZR_OK) r = ZR_WRITE;
  ownedOut_.reset();
  out_ = nullptr;
  return r;
}

ZipArchiveWriter* writerOf(ZipArchiveHandle* handle, ZipResult* r) {
  if (handle == nullptr) {
    *r = ZR_ARGS;
    return nullptr;
  }
  if (handle->kind != kZipWriterHandle || handle->object == nullptr) {
    *r = ZR_ZMODE;
    return nullptr;
  }
  return static_cast<ZipArchiveWriter*>(handle->object);
}

ZipResult finish(ZipResult r) {
  setWriterResult(r);
  return r;
}

}  // namespace

namespace writer {

ZipArchiveHandle* createArchiveFrom(void* target, std::uint32_t length, ZipSourceKind kind, const char* password) {
  auto* w = new (std::nothrow) ZipArchiveWriter();
  if (w == nullptr) {
    setWriterResult(ZR_NOALLOC);
    return nullptr;
  }
  ZipResult r = w->create(target, length, kind, password);
  ZipArchiveHandle* handle = nullptr;
  if (r == ZR_OK) {
    handle = new (std::nothrow) ZipArchiveHandle{kZipWriterHandle, w};
    if (handle == nullptr) r = ZR_NOALLOC;
  }
  if (r != ZR_OK) delete w;  // no close: that would end an archive on the target
  setWriterResult(r);
  return handle;
}

ZipArchiveHandle* createArchive(const wchar_t* fileName, const char* password) {
  return createArchiveFrom(const_cast<wchar_t*>(fileName), 0, ZIP_FILENAME, password);
}

ZipResult addEntry(ZipArchiveHandle* handle, const wchar_t* name, const void* source, std::uint32_t length,
                   ZipSourceKind kind) {
  ZipResult r = ZR_OK;
  ZipArchiveWriter* w = writerOf(handle, &r);
  if (w == nullptr) return finish(r);
  return finish(w->add(name, source, length, kind));
}

ZipResult addFile(ZipArchiveHandle* handle, const wchar_t* name, const wchar_t* sourcePath) {
  return addEntry(handle, name, sourcePath, 0, ZIP_FILENAME);
}

ZipResult addMemory(ZipArchiveHandle* handle, const wchar_t* name, const void* block, std::uint32_t length) {
  return addEntry(handle, name, block, length, ZIP_MEMORY);
}

ZipResult addFolder(ZipArchiveHandle* handle, const wchar_t* name) {
  return addEntry(handle, name, nullptr, 0, ZIP_FOLDER);
}

ZipResult addHandle(ZipArchiveHandle* handle, const wchar_t* name, HANDLE source) {
  return addEntry(handle, name, source, 0, ZIP_HANDLE);
}

ZipResult addHandle(ZipArchiveHandle* handle, const wchar_t* name, HANDLE source, std::uint32_t length) {
  return addEntry(handle, name, source, length, ZIP_HANDLE);
}

ZipResult getMemory(ZipArchiveHandle* handle, void** block, std::uint32_t* length) {
  ZipResult r = ZR_OK;
  ZipArchiveWriter* w = writerOf(handle, &r);
  if (w == nullptr) {
    if (block) *block = nullptr;
    if (length) *length = 0;
    return finish(r);
  }
  return finish(w->getMemory(block, length));
}

ZipResult closeArchive(ZipArchiveHandle* handle) {
  ZipResult r = ZR_OK;
  ZipArchiveWriter* w = writerOf(handle, &r);
  if (w == nullptr) return finish(r);
  r = w->close();
  delete w;
  delete handle;
  return finish(r);
}

bool isWriterHandle(const ZipArchiveHandle* handle) { return handle != nullptr && handle->kind == kZipWriterHandle; }

unsigned resultMessage(ZipResult code, char* buffer, unsigned length) {
  if (code == ZR_RECENT) code = lastWriterResult();
  const char* text = messageText(code, true);
  const auto n = static_cast<unsigned>(std::strlen(text));
  if (buffer != nullptr && length > 0) {
    const unsigned copy = std::min(n, length - 1);
    std::memcpy(buffer, text, copy);
    buffer[copy] = '\0';
  }
  return n;
}

}  // namespace writer
}  // namespace yvzip
