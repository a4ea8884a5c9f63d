/*
 * Turns entry sources into the bytes of a ZIP archive. A source is opened first, which fixes the
 * attributes and times its records will carry, and then hands out its content while counting it
 * and running the CRC. Headers, descriptors and the central directory are laid out in stack
 * buffers and passed to the sink, which checks limits, encrypts when asked and writes to a handle
 * or to memory. Record offsets come from the sink's nextOffset, so a local header's offset has to
 * be taken before that header is written. The directory goes last, since it repeats those offsets
 * and the final sizes.
 */
#include "zip/zipoutput.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

#include "platform/utf8.h"

namespace yvzip::detail {
namespace {

using yvplatform::FileHandle;

constexpr std::uint16_t kVersionMadeBy = 0x0B17;  // host 11, version 2.3
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint32_t kUnseekableAttributes = 0x80000000;
constexpr std::uint32_t kFolderAttributes = 0x41C00010;
// Extra field sizes: 2 bytes of id, 2 of length and 1 of flags, then 4 for each time, so 5 + 3 * 4
// = 17 in the local header and 5 + 4 = 9 in the central one.
constexpr std::size_t kLocalExtraSize = 17;
constexpr std::size_t kCentralExtraSize = 9;

std::int32_t unixSeconds32(const yvplatform::FILETIME& t) {
  const std::int64_t s = yvplatform::ticksToUnix(yvplatform::toTicks(t));
  // Times outside the signed 32-bit range, roughly 1901 to 2038, stick to its nearer end instead
  // of wrapping round to a wrong date.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
}

// DOS stamp (time low, date high) of a UTC time, in local calendar time: the DOS field
// has no time zone, and every reader takes it as local time.
std::uint32_t dosStampOf(const yvplatform::FILETIME& utc) {
  yvplatform::FILETIME local;
  yvplatform::SYSTEMTIME st;
  // A time that cannot be converted becomes 1 January 1980, the first date a DOS stamp can hold,
  // which packs to 0x00210000.
  if (!yvplatform::fileTimeToLocalFileTime(utc, &local) || !yvplatform::fileTimeToSystemTime(local, &st)) {
    st = yvplatform::SYSTEMTIME{};
    st.wYear = 1980, st.wMonth = 1, st.wDay = 1;
  }
  WORD date = 0, time = 0;
  yvplatform::toDosDateTime(st, &date, &time);
  return static_cast<std::uint32_t>(date) << 16 | time;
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

// The fields the local and the central header share, then the name and the extended
// timestamp after it: all three times in the local header, the modification time alone
// in the central one. Returns the header's length.
std::size_t putEntryFields(unsigned char* h, bool central, std::uint16_t flags, const EntryRecord& r) {
  const HeaderFields& f = central ? kCentralFields : kLocalFields;
  const std::size_t extraSize = central ? kCentralExtraSize : kLocalExtraSize;
  put16(h + f.versionNeeded, kVersionNeeded);
  put16(h + f.flags, flags);
  put16(h + f.method, r.method);
  put32(h + f.dosStamp, r.dosStamp);
  put32(h + f.crc, r.crc);
  put32(h + f.compressedSize, r.compressedSize);
  put32(h + f.uncompressedSize, r.uncompressedSize);
  put16(h + f.nameLength, static_cast<std::uint16_t>(r.name.size()));
  put16(h + f.extraLength, static_cast<std::uint16_t>(extraSize));
  // The name is copied whole, so it must not exceed kMaxNameBytes, the room the callers' buffers
  // leave for it.
  std::memcpy(h + f.size, r.name.data(), r.name.size());
  unsigned char* x = h + f.size + r.name.size();
  put16(x, kExtendedTimestampId);
  // The record's length leaves out its own id and length fields: 13 in the local header, 5 in the
  // central one.
  put16(x + 2, static_cast<std::uint16_t>(extraSize - 4));
  x[4] = 7;  // the flags name all three times, also where only the first follows
  put32(x + 5, static_cast<std::uint32_t>(r.mtime));
  if (!central) {
    put32(x + 9, static_cast<std::uint32_t>(r.atime));
    put32(x + 13, static_cast<std::uint32_t>(r.ctime));
  }
  return f.size + r.name.size() + extraSize;
}

using LocalHeaderBytes = unsigned char[kLocalHeaderSize + kMaxNameBytes + kLocalExtraSize];

std::size_t putLocalHeader(LocalHeaderBytes& h, const EntryRecord& r) {
  put32(h, kLocalHeaderSignature);
  return putEntryFields(h, false, r.localFlags, r);
}

}  // namespace

// --- ZipSink ---

ZipResult ZipSink::open(void* target, std::uint32_t length, ZipSourceKind kind) {
  switch (kind) {
    case ZIP_HANDLE: {
      auto* h = static_cast<FileHandle*>(target);
      if (h == nullptr || !h->isOpen()) return ZR_ARGS;
      out_ = h;
      std::uint64_t pos = 0;
      // A handle that cannot tell its position counts as unseekable, and its offsets start at 0.
      // Otherwise the archive begins where the handle stands: at position 1000 the first local
      // header gets offset 1000.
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
    default: return ZR_ARGS;
  }
}

void ZipSink::startEncryption(const std::string& password) {
  keys_.init(password.c_str());
  encrypting_ = true;
}

bool ZipSink::write(const void* bytes, std::size_t n) {
  if (n == 0) return true;
  const auto* data = static_cast<const unsigned char*>(bytes);
  // Checked before encrypting, so a write refused here leaves the keys as they were. It counts
  // from position_, not written_, so a rewritten header is judged by where it lands.
  if (startOffset_ + position_ + n > kMaxArchiveOffset + 1) {  // no ZIP64: the archive stays below 4 GiB
    fail(ZR_WRITE);
    return false;
  }
  if (encrypting_) {
    // Encrypts into a copy, as the caller's bytes are const. Chunks within the size
    // prepareEncryption set aside need no allocation; a larger one grows the buffer to twice its
    // length.
    if (encryptionBuffer_.size() < n) encryptionBuffer_.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) encryptionBuffer_[i] = keys_.encrypt(data[i]);
    data = encryptionBuffer_.data();
  }
  if (memory_ != nullptr) {
    if (position_ + n > memorySize_) {
      fail(ZR_MEMSIZE);
      return false;
    }
    std::memcpy(memory_ + position_, data, n);
  } else if (out_ == nullptr) {
    fail(ZR_NOTINITED);
    return false;
  } else if (!out_->write(data, n)) {
    fail(ZR_WRITE);
    return false;
  }
  position_ += n;
  // Rewriting moves position_ back but must not shorten the archive: with written_ at 5000, 60
  // bytes rewritten at 0 leave position_ at 60 and written_ at 5000.
  written_ = std::max(written_, position_);
  return true;
}

bool ZipSink::seek(std::uint64_t position) {
  if (!canSeek_) {
    fail(ZR_SEEK);
    return false;
  }
  if (memory_ != nullptr) {
    // A position equal to the size is allowed, so rewriteAt can return to the end of a block that
    // is exactly full.
    if (position > memorySize_) {
      fail(ZR_MEMSIZE);
      return false;
    }
    position_ = position;
    return true;
  }
  if (out_ == nullptr || !out_->seek(static_cast<std::int64_t>(startOffset_ + position), FileHandle::Whence::Begin)) {
    fail(ZR_SEEK);
    return false;
  }
  position_ = position;
  return true;
}

bool ZipSink::rewriteAt(std::uint64_t offset, const void* data, std::size_t n) {
  // Takes an offset as the records hold it, at least startOffset_, and turns it into a position
  // within the archive. Encryption must be off, since write would apply it to these bytes too.
  // When a step fails, the rest is skipped and the sink may no longer stand at the end.
  return seek(offset - startOffset_) && write(data, n) && seek(written_);
}

bool ZipSink::close() {
  mapping_.reset();
  memory_ = nullptr;
  // Closing explicitly brings out failures that show only at this point; a destructor could not
  // return them.
  const bool ok = !ownedOut_ || ownedOut_->close();
  ownedOut_.reset();
  out_ = nullptr;
  return ok;
}

// --- ZipEntrySource ---

void ZipEntrySource::close() {
  // Counts, CRC and information go back to zero, so they have to be taken before closing. A
  // caller's handle is merely forgotten; owned_ holds only a file opened here.
  info_ = SourceInfo{};
  folder_ = false;
  handle_ = nullptr;
  owned_.reset();
  memory_ = nullptr;
  memoryLength_ = memoryPosition_ = bytesRead_ = 0;
  crc_ = 0;
}

void ZipEntrySource::useCurrentTime() {
  const yvplatform::FILETIME now = yvplatform::currentFileTime();
  info_.atime = info_.mtime = info_.ctime = unixSeconds32(now);
  info_.dosStamp = dosStampOf(now);
}

ZipResult ZipEntrySource::readFileInformation(const yvplatform::FileInfo& info) {
  const std::uint64_t size = info.size;
  // Builds a Unix mode for the upper half: a writable file gives 0x8000 + 0x0100 + 0x0080 =
  // 0x8180, and an executable one 0x81C0. The DOS bits go below it.
  std::uint32_t mode = (info.attributes & kZipAttrFolder) ? 0x4000 : 0x8000;
  mode |= 0x0100;
  if ((info.attributes & kZipAttrReadOnly) == 0) mode |= 0x0080;
  if (isWindowsExecutable(*handle_, size)) mode |= 0x0040;  // keeps its owner-execute bit
  info_.attributes = mode << 16 | (info.attributes & kDosAttributeBits);
  if (size > kMaxEntrySize) return ZR_WRITE;  // does not fit an entry without ZIP64
  info_.declaredSize = static_cast<std::uint32_t>(size);
  info_.atime = unixSeconds32(info.lastAccessTime);
  info_.mtime = unixSeconds32(info.lastWriteTime);
  info_.ctime = unixSeconds32(info.creationTime);
  info_.dosStamp = dosStampOf(info.lastWriteTime);
  return ZR_OK;
}

ZipResult ZipEntrySource::openHandle(std::uint32_t length) {
  if (handle_ == nullptr || !handle_->isOpen()) return ZR_ARGS;
  yvplatform::FileInfo info;
  if (!handle_->info(&info)) return ZR_ARGS;
  // A regular file is packed whole: its own size counts, not length, and reading starts at 0
  // wherever the handle stood.
  if (info.isRegular && handle_->isSeekable()) {
    const ZipResult r = readFileInformation(info);
    if (r != ZR_OK) return r;
    if (!handle_->seek(0, FileHandle::Whence::Begin)) return ZR_NOFILE;
  } else if (S_ISFIFO(info.mode) || S_ISSOCK(info.mode)) {
    info_.attributes = kUnseekableAttributes;
    // A stream's size may be unknown until it ends, so 0 is recorded as kAllOnesSize, which the
    // check below lets through; read enforces the limit later.
    info_.declaredSize = length == 0 ? kAllOnesSize : length;
    if (info_.declaredSize != kAllOnesSize && info_.declaredSize > kMaxEntrySize) return ZR_WRITE;
    useCurrentTime();
  } else {
    return ZR_ARGS;  // folders and devices are no sources
  }
  return ZR_OK;
}

ZipResult ZipEntrySource::open(const void* source, std::uint32_t length, ZipSourceKind kind) {
  close();
  ZipResult r = ZR_OK;
  switch (kind) {
    case ZIP_FILENAME: {
      const auto* path = static_cast<const wchar_t*>(source);
      if (path == nullptr) return ZR_ARGS;
      owned_ = FileHandle::openForRead(yvplatform::toUtf8(path));
      if (!owned_) return ZR_NOFILE;
      handle_ = owned_.get();
      r = openHandle(0);
      break;
    }
    case ZIP_HANDLE:
      handle_ = static_cast<FileHandle*>(const_cast<void*>(source));
      r = openHandle(length);
      break;
    case ZIP_MEMORY:
      if (source == nullptr || length == 0) return ZR_ARGS;
      if (length > kMaxEntrySize) return ZR_WRITE;
      memory_ = static_cast<const unsigned char*>(source);
      memoryLength_ = length;
      info_.attributes = kUnseekableAttributes;
      info_.declaredSize = length;
      useCurrentTime();
      break;
    case ZIP_FOLDER:
      folder_ = true;
      info_.attributes = kFolderAttributes;
      info_.declaredSize = 0;
      useCurrentTime();
      break;
    default: return ZR_ARGS;
  }
  // openHandle can fail with the file already open and info_ partly filled; the early returns
  // above happen before anything is kept.
  if (r != ZR_OK) close();
  return r;
}

bool ZipEntrySource::read(unsigned char* data, std::size_t n, std::size_t* got) {
  *got = 0;
  if (memory_ != nullptr) {
    const std::uint64_t left = memoryLength_ - memoryPosition_;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, n));
    std::memcpy(data, memory_ + memoryPosition_, take);
    memoryPosition_ += take;
    *got = take;
  } else if (handle_ != nullptr) {
    if (!handle_->read(data, n, got)) return false;
  }
  // Runs over the source's own bytes. The CRC carries on from the last call, so the chunk sizes do
  // not affect the result.
  crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(*got)));
  bytesRead_ += *got;
  return bytesRead_ <= kMaxEntrySize;  // larger content does not fit an entry
}

// --- ZipRecordWriter ---

bool ZipRecordWriter::localHeader(const EntryRecord& r) {
  LocalHeaderBytes h;
  return sink_.write(h, putLocalHeader(h, r));
}

bool ZipRecordWriter::rewriteLocalHeader(const EntryRecord& r) {
  LocalHeaderBytes h;
  // The name must be the one first written: the header then has the same length and does not run
  // into the content behind it.
  return sink_.rewriteAt(r.localHeaderOffset, h, putLocalHeader(h, r));
}

bool ZipRecordWriter::dataDescriptor(const EntryRecord& r) {
  // Goes out at the sink's current position, so it belongs directly behind the entry's content,
  // with encryption already stopped.
  unsigned char d[kDataDescriptorSize];
  put32(d, kDataDescriptorSignature);
  put32(d + kDescriptorCrc, r.crc);
  put32(d + kDescriptorCompressedSize, r.compressedSize);
  put32(d + kDescriptorUncompressedSize, r.uncompressedSize);
  return sink_.write(d, kDataDescriptorSize);
}

bool ZipRecordWriter::directory(const std::vector<EntryRecord>& entries) {
  const std::uint64_t directoryOffset = sink_.nextOffset();
  for (const EntryRecord& r : entries) {
    unsigned char h[kCentralHeaderSize + kMaxNameBytes + kCentralExtraSize];
    put32(h, kCentralHeaderSignature);
    put16(h + kCentralVersionMadeBy, kVersionMadeBy);
    const std::size_t n = putEntryFields(h, true, r.flags, r);
    put16(h + kCentralCommentLength, 0);
    put16(h + kCentralDiskStart, 0);
    put16(h + kCentralInternalAttributes, 0);
    put32(h + kCentralExternalAttributes, r.externalAttributes);
    put32(h + kCentralLocalHeaderOffset, r.localHeaderOffset);
    if (!sink_.write(h, n)) return false;
  }
  const std::uint64_t directorySize = sink_.nextOffset() - directoryOffset;
  unsigned char e[kEndRecordSize];
  put32(e, kEndRecordSignature);
  put16(e + kEndDisk, 0);
  put16(e + kEndDirectoryDisk, 0);
  put16(e + kEndEntriesHere, static_cast<std::uint16_t>(entries.size()));
  put16(e + kEndEntries, static_cast<std::uint16_t>(entries.size()));
  // Narrowing to 32 bits loses nothing in an archive that gets written, as the sink refuses bytes
  // past kMaxArchiveOffset.
  put32(e + kEndDirectorySize, static_cast<std::uint32_t>(directorySize));
  put32(e + kEndDirectoryOffset, static_cast<std::uint32_t>(directoryOffset));
  put16(e + kEndCommentLength, 0);
  return sink_.write(e, kEndRecordSize);
}

}  // namespace yvzip::detail
