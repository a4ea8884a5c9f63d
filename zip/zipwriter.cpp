#include "zip/zipwriter.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/utf8.h"
#include "zip/zipoutput.h"

namespace yvzip {
namespace {

using namespace detail;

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

// The stored name: "/" separators, a folder's trailing "/"; refused when it does not fit
// the record rather than cut (its UTF-8 bytes are never fewer than its UTF-16 units).
ZipResult storedName(const wchar_t* name, bool folder, std::string* out) {
  if (name == nullptr || name[0] == L'\0') return ZR_ARGS;
  std::wstring wide(name);
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  std::string utf8 = yvplatform::toUtf8(wide);
  if (folder && utf8.back() != '/') utf8.push_back('/');
  if (utf8.size() > kMaxNameBytes) return ZR_ARGS;
  *out = std::move(utf8);
  return ZR_OK;
}

// Writes an archive in one pass: each entry's local header, its content (stored or
// deflated, optionally encrypted), then its final sizes (in the rewritten local header
// where the output can seek, else in a data descriptor); the directory at the end.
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
  void describeEntry(bool encrypted, EntryRecord* rec) const;
  bool writeContent(unsigned char* encryptionHeader, EntryRecord* rec);
  bool prepareDeflate();
  bool writeStored(std::uint64_t* dataBytes);
  bool writeDeflated(std::uint64_t* dataBytes);
  bool finishEntry(bool encrypted, std::uint32_t headerCompressedSize, EntryRecord* rec);

  std::string password_;  // empty: no encryption
  ZipSink sink_;
  ZipRecordWriter records_{sink_};
  ZipEntrySource source_;
  std::vector<EntryRecord> entries_;
  bool ended_ = false;
  ZipResult endResult_ = ZR_OK;
  z_stream deflate_{};
  bool deflateReady_ = false;
  std::vector<unsigned char> buffer_;
  std::vector<unsigned char> outBuffer_;
};

ZipResult ZipArchiveWriter::create(void* target, std::uint32_t length, ZipSourceKind kind, const char* password) {
  if (password != nullptr) password_ = password;
  if (!password_.empty()) sink_.prepareEncryption();
  return sink_.open(target, length, kind);
}

ZipResult ZipArchiveWriter::add(const wchar_t* name, const void* source, std::uint32_t length, ZipSourceKind kind) {
  if (sink_.error() != ZR_OK) return ZR_FAILED;
  if (ended_) return ZR_ENDED;
  const bool folder = kind == ZIP_FOLDER;
  EntryRecord rec;
  ZipResult r = storedName(name, folder, &rec.name);
  if (r != ZR_OK) return r;
  if (entries_.size() >= kMaxEntries) return ZR_WRITE;  // the end record counts 16 bits
  rec.method = (folder || storedExtension(rec.name)) ? kMethodStored : kMethodDeflated;
  // What the entry needs is allocated before its first byte is written, so that running
  // out of memory leaves no trace.
  if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(16, 2 * entries_.size()));
  if (rec.method == kMethodDeflated && !prepareDeflate()) return ZR_NOALLOC;

  // Refusals up to here leave no trace.
  const bool encrypted = !password_.empty() && !folder;
  unsigned char encryptionHeader[kEncryptionHeaderSize];
  r = source_.open(source, length, kind);
  if (r == ZR_OK && encrypted && !yvplatform::randomBytes(encryptionHeader, kEncryptionHeaderSize - 1))
    r = ZR_NOTINITED;
  if (r != ZR_OK) {
    source_.close();
    return r;
  }
  describeEntry(encrypted, &rec);
  const std::uint32_t headerCompressedSize = rec.compressedSize;

  // From the local header on, any failure leaves bytes in the output: it poisons the writer.
  bool ok = records_.localHeader(rec) && writeContent(encrypted ? encryptionHeader : nullptr, &rec);
  source_.close();
  ok = ok && finishEntry(encrypted, headerCompressedSize, &rec);
  if (!ok) sink_.fail(ZR_WRITE);
  if (sink_.error() != ZR_OK) return sink_.error();
  entries_.push_back(std::move(rec));
  return ZR_OK;
}

// The record as the local header first gives it: sizes known beforehand, a data
// descriptor announced until the header can be rewritten.
void ZipArchiveWriter::describeEntry(bool encrypted, EntryRecord* rec) const {
  const SourceInfo& in = source_.info();
  const std::uint32_t headerLength = encrypted ? kEncryptionHeaderSize : 0;
  rec->flags = rec->localFlags = encrypted ? (kFlagEncrypted | kFlagDescriptor) : kFlagDescriptor;
  rec->dosStamp = in.dosStamp;
  const bool sizeKnown = in.declaredSize != kAllOnesSize;
  // An unknown size is written as 0 rather than all ones, which readers take for a ZIP64 mark.
  rec->compressedSize = (rec->method == kMethodStored && sizeKnown) ? in.declaredSize + headerLength : 0;
  rec->uncompressedSize = sizeKnown ? in.declaredSize : 0;
  rec->externalAttributes = in.attributes;
  rec->localHeaderOffset = static_cast<std::uint32_t>(sink_.nextOffset());
  rec->mtime = in.mtime;
  rec->atime = in.atime;
  rec->ctime = in.ctime;
}

// The encryption header (when given) and the content; fills in the CRC and the sizes.
bool ZipArchiveWriter::writeContent(unsigned char* encryptionHeader, EntryRecord* rec) {
  std::uint32_t headerLength = 0;
  if (encryptionHeader != nullptr) {
    // Check byte: high byte of the DOS time, as data descriptors are always used.
    encryptionHeader[kEncryptionHeaderSize - 1] = static_cast<unsigned char>((rec->dosStamp >> 8) & 0xFF);
    sink_.startEncryption(password_);
    headerLength = kEncryptionHeaderSize;
    if (!sink_.write(encryptionHeader, kEncryptionHeaderSize)) {
      sink_.stopEncryption();
      return false;
    }
  }
  std::uint64_t dataBytes = 0;
  bool ok = true;
  if (!source_.isFolder()) {
    if (rec->method == kMethodStored) {
      ok = writeStored(&dataBytes);
    } else {
      ok = writeDeflated(&dataBytes);
      if (ok) rec->flags |= kFlagMaximum;
    }
  }
  sink_.stopEncryption();
  const std::uint64_t bytesRead = source_.bytesRead();
  if (!ok || dataBytes + headerLength > kMaxEntrySize || bytesRead > kMaxEntrySize) return false;
  rec->crc = source_.crc();
  rec->compressedSize = static_cast<std::uint32_t>(dataBytes + headerLength);
  rec->uncompressedSize = static_cast<std::uint32_t>(bytesRead);
  return true;
}

bool ZipArchiveWriter::writeStored(std::uint64_t* dataBytes) {
  while (true) {
    std::size_t got = 0;
    if (!source_.read(buffer_.data(), kBufferSize, &got)) return false;
    if (got == 0) return true;
    if (!sink_.write(buffer_.data(), got)) return false;
    *dataBytes += got;
    if (got < kBufferSize) return true;
  }
}

// A deflate stream at level 8, made once and reset for each entry.
bool ZipArchiveWriter::prepareDeflate() {
  if (deflateReady_) return deflateReset(&deflate_) == Z_OK;
  deflateReady_ = deflateInit2(&deflate_, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  return deflateReady_;
}

bool ZipArchiveWriter::writeDeflated(std::uint64_t* dataBytes) {
  int flush = Z_NO_FLUSH;
  do {
    std::size_t got = 0;
    if (!source_.read(buffer_.data(), kBufferSize, &got)) return false;
    flush = got < kBufferSize ? Z_FINISH : Z_NO_FLUSH;
    deflate_.next_in = buffer_.data();
    deflate_.avail_in = static_cast<uInt>(got);
    do {
      deflate_.next_out = outBuffer_.data();
      deflate_.avail_out = static_cast<uInt>(kBufferSize);
      const int ret = deflate(&deflate_, flush);
      if (ret == Z_STREAM_ERROR) return false;
      const std::size_t have = kBufferSize - deflate_.avail_out;
      if (!sink_.write(outBuffer_.data(), have)) return false;
      *dataBytes += have;
      if (*dataBytes + kEncryptionHeaderSize > kMaxEntrySize) return false;
    } while (deflate_.avail_out == 0);
  } while (flush != Z_FINISH);
  return true;
}

// The final sizes: the local header rewritten where the output can seek (and the entry is
// not encrypted, whose check byte was taken from the time), else a data descriptor.
bool ZipArchiveWriter::finishEntry(bool encrypted, std::uint32_t headerCompressedSize, EntryRecord* rec) {
  if (sink_.canSeek() && !encrypted) {
    rec->flags &= static_cast<std::uint16_t>(~kFlagDescriptor);
    rec->localFlags = rec->flags;
    return records_.rewriteLocalHeader(*rec);
  }
  // A stored entry's data must be found without its sizes: the header's must be right.
  if (rec->method == kMethodStored && rec->compressedSize != headerCompressedSize) {
    sink_.fail(ZR_NOCHANGE);
    return false;
  }
  rec->flags = rec->localFlags;
  return records_.dataDescriptor(*rec);
}

ZipResult ZipArchiveWriter::end() {
  if (ended_) return endResult_;
  ended_ = true;
  // A writer that failed has no consistent archive to finish.
  if (sink_.error() != ZR_OK) {
    endResult_ = sink_.error();
    entries_.clear();
    return endResult_;
  }
  const bool ok = records_.directory(entries_);
  entries_.clear();
  if (!ok) sink_.fail(ZR_WRITE);
  endResult_ = ok ? ZR_OK : sink_.error();
  return endResult_;
}

ZipResult ZipArchiveWriter::getMemory(void** block, std::uint32_t* length) {
  const ZipResult r = end();
  if (sink_.memory() == nullptr) {
    if (block) *block = nullptr;
    if (length) *length = 0;
    return ZR_NOTMMAP;
  }
  if (block) *block = sink_.memory();
  if (length) *length = static_cast<std::uint32_t>(sink_.length());
  return r;
}

ZipResult ZipArchiveWriter::close() {
  ZipResult r = end();
  if (!sink_.close() && r == ZR_OK) r = ZR_WRITE;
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

// Runs body on the handle's writer, guarded; the result becomes the last writer result.
template <typename Body>
ZipResult onWriter(ZipArchiveHandle* handle, Body body) {
  ZipResult r = ZR_OK;
  ZipArchiveWriter* w = writerOf(handle, &r);
  if (w != nullptr) r = guarded([&] { return body(*w); });
  return finish(r);
}

}  // namespace

namespace writer {

ZipArchiveHandle* createArchiveFrom(void* target, std::uint32_t length, ZipSourceKind kind, const char* password) {
  ZipArchiveHandle* handle = nullptr;
  finish(guarded([&] {
    auto w = std::make_unique<ZipArchiveWriter>();
    // On a refusal the writer goes without close: that would end an archive on the target.
    const ZipResult r = w->create(target, length, kind, password);
    if (r != ZR_OK) return r;
    handle = new ZipArchiveHandle{kZipWriterHandle, w.get()};
    static_cast<void>(w.release());  // the handle owns the writer now
    return ZR_OK;
  }));
  return handle;
}

ZipArchiveHandle* createArchive(const wchar_t* fileName, const char* password) {
  return createArchiveFrom(const_cast<wchar_t*>(fileName), 0, ZIP_FILENAME, password);
}

ZipResult addEntry(ZipArchiveHandle* handle, const wchar_t* name, const void* source, std::uint32_t length,
                   ZipSourceKind kind) {
  return onWriter(handle, [&](ZipArchiveWriter& w) { return w.add(name, source, length, kind); });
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
  if (block) *block = nullptr;
  if (length) *length = 0;
  return onWriter(handle, [&](ZipArchiveWriter& w) { return w.getMemory(block, length); });
}

ZipResult closeArchive(ZipArchiveHandle* handle) {
  return onWriter(handle, [&](ZipArchiveWriter& w) {
    const ZipResult r = w.close();
    delete &w;
    delete handle;
    return r;
  });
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
