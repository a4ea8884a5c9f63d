#include "zip/zipdirectory.h"

#include <algorithm>

namespace yvzip::detail {

// --- ZipStream ---

std::unique_ptr<ZipStream> ZipStream::fromHandle(yvplatform::FileHandle* handle,
                                                 std::unique_ptr<yvplatform::FileHandle> owned) {
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  if (handle == nullptr || !handle->position(&position) || !handle->size(&size)) return nullptr;
  std::unique_ptr<ZipStream> s(new ZipStream());
  s->handle_ = handle;
  s->owned_ = std::move(owned);
  s->start_ = position;
  s->end_ = std::max(size, position);
  return s;
}

std::unique_ptr<ZipStream> ZipStream::fromMemory(const unsigned char* block, std::uint64_t length) {
  std::unique_ptr<ZipStream> s(new ZipStream());
  s->memory_ = block;
  s->end_ = block != nullptr ? length : 0;
  return s;
}

bool ZipStream::readAt(std::uint64_t position, void* data, std::size_t n, std::size_t* got) {
  *got = 0;
  if (n == 0) return true;
  if (memory_ != nullptr) {
    if (position >= end_) return true;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(end_ - position, n));
    std::memcpy(data, memory_ + position, take);
    *got = take;
    return true;
  }
  if (handle_ == nullptr) return false;
  return handle_->readAt(position, data, n, got);
}

// --- CentralDirectory ---

namespace {

// The record at offset of a directory block of size bytes.
bool parseRecord(const unsigned char* directory, std::size_t size, std::size_t offset, CentralRecord* r,
                 std::size_t* next) {
  if (offset > size || size - offset < kCentralHeaderSize) return false;
  const unsigned char* p = directory + offset;
  if (get32(p) != kCentralHeaderSignature) return false;
  constexpr const HeaderFields& f = kCentralFields;
  r->versionMadeBy = get16(p + kCentralVersionMadeBy);
  r->flags = get16(p + f.flags);
  r->method = get16(p + f.method);
  r->dosStamp = get32(p + f.dosStamp);
  r->crc = get32(p + f.crc);
  r->compressedSize = get32(p + f.compressedSize);
  r->uncompressedSize = get32(p + f.uncompressedSize);
  r->nameLength = get16(p + f.nameLength);
  r->extraLength = get16(p + f.extraLength);
  r->commentLength = get16(p + kCentralCommentLength);
  r->externalAttributes = get32(p + kCentralExternalAttributes);
  r->localHeaderOffset = get32(p + kCentralLocalHeaderOffset);
  const std::size_t total = kCentralHeaderSize + r->nameLength + r->extraLength + r->commentLength;
  if (size - offset < total) return false;
  r->name = p + kCentralHeaderSize;
  r->limit = 0;
  *next = offset + total;
  return true;
}

// The offsets of exactly count records that fill the block to its end; false otherwise.
bool walkDirectory(const unsigned char* directory, std::size_t size, std::uint32_t count,
                   std::vector<std::size_t>* offsets) {
  offsets->clear();
  offsets->reserve(count);
  std::size_t at = 0;
  CentralRecord r;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t next = 0;
    if (!parseRecord(directory, size, at, &r, &next)) return false;
    offsets->push_back(at);
    at = next;
  }
  return at == size;
}

}  // namespace

bool CentralDirectory::open(ZipStream& stream) {
  const std::uint64_t start = stream.start();
  const std::uint64_t end = stream.end();
  const std::uint64_t size = end - start;
  if (size < kEndRecordSize) return false;
  // The end record is followed by at most a 65,535-byte comment.
  const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(size, 0xFFFF + kEndRecordSize));
  std::vector<unsigned char> tail(span);
  const std::uint64_t tailStart = end - span;
  if (!stream.readExactly(tailStart, tail.data(), span)) return false;

  // Candidates nearest the end come first. The first record's signature sorts most out
  // before any directory is read: a comment can hold thousands of candidates that each
  // claim most of the archive.
  struct Candidate {
    std::uint64_t directoryStart, directorySize, bytesBefore;
    std::uint16_t entries;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = span - kEndRecordSize + 1; i-- > 0;) {
    const unsigned char* e = tail.data() + i;
    if (get32(e) != kEndRecordSignature) continue;
    const std::uint16_t disk = get16(e + kEndDisk);
    const std::uint16_t directoryDisk = get16(e + kEndDirectoryDisk);
    const std::uint16_t entriesHere = get16(e + kEndEntriesHere);
    const std::uint16_t entries = get16(e + kEndEntries);
    const std::uint64_t directorySize = get32(e + kEndDirectorySize);
    const std::uint64_t directoryOffset = get32(e + kEndDirectoryOffset);
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) continue;
    const std::uint64_t position = tailStart + i;

    // A streaming writer may put a ZIP64 end record and its locator between the central
    // directory and the end record, without needing them.
    std::uint64_t directoryEnd = position;
    if (position - start >= kZip64EndRecordSize + kZip64LocatorSize) {
      unsigned char z[kZip64EndRecordSize + kZip64LocatorSize];
      if (stream.readExactly(position - sizeof z, z, sizeof z) && get32(z) == kZip64EndRecordSignature &&
          get32(z + kZip64EndRecordSize) == kZip64LocatorSignature)
        directoryEnd = position - sizeof z;
    }
    if (directorySize > directoryEnd - start || directoryOffset > directoryEnd - start - directorySize) continue;
    const std::uint64_t directoryStart = directoryEnd - directorySize;
    if (entries > 0) {
      if (directorySize < kCentralHeaderSize) continue;
      unsigned char signature[4];
      if (!stream.readExactly(directoryStart, signature, sizeof signature)) return false;
      if (get32(signature) != kCentralHeaderSignature) continue;
    }
    candidates.push_back({directoryStart, directorySize, directoryStart - directoryOffset, entries});
  }
  if (candidates.empty()) return false;

  // The first candidate whose directory parses whole wins, so end records planted in a
  // comment neither hide the real one nor pass for it. One read covers all directories.
  std::uint64_t low = end, high = start;
  for (const Candidate& c : candidates) {
    low = std::min(low, c.directoryStart);
    high = std::max(high, c.directoryStart + c.directorySize);
  }
  std::vector<unsigned char> block(static_cast<std::size_t>(high - low));
  if (!stream.readExactly(low, block.data(), block.size())) return false;
  std::vector<std::size_t> offsets;
  for (const Candidate& c : candidates) {
    const unsigned char* directory = block.data() + (c.directoryStart - low);
    const auto size = static_cast<std::size_t>(c.directorySize);
    if (!walkDirectory(directory, size, c.entries, &offsets)) continue;
    directory_.assign(directory, directory + size);
    count_ = c.entries;
    bytesBefore_ = c.bytesBefore;
    recordOffsets_ = std::move(offsets);
    findLimits(c.directoryStart);
    return true;
  }
  return false;
}

// Each entry's local header and data must end before the next entry's local header (in
// file order) and before the directory; entries that share a local header get no room at
// all. So no byte of the archive is delivered twice.
void CentralDirectory::findLimits(std::uint64_t directoryStart) {
  std::vector<std::uint64_t> starts(count_);
  CentralRecord r;
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < count_; ++i) {
    parseRecord(directory_.data(), directory_.size(), recordOffsets_[i], &r, &next);
    starts[i] = r.localHeaderOffset + bytesBefore_;
  }
  std::vector<std::uint64_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  limits_.resize(count_);
  for (std::uint32_t i = 0; i < count_; ++i) {
    const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), starts[i]);
    const std::uint64_t following = last == sorted.end() ? directoryStart : std::min(*last, directoryStart);
    limits_[i] = last - first > 1 ? starts[i] : following;
  }
}

bool CentralDirectory::record(std::uint32_t index, CentralRecord* out) const {
  if (index >= count_) return false;
  std::size_t next = 0;
  if (!parseRecord(directory_.data(), directory_.size(), recordOffsets_[index], out, &next)) return false;
  out->limit = limits_[index];
  return true;
}

bool CentralDirectory::checkLocalHeader(ZipStream& stream, const CentralRecord& r, LocalHeader* out) const {
  const std::uint64_t position = static_cast<std::uint64_t>(r.localHeaderOffset) + bytesBefore_;
  std::vector<unsigned char> header(kLocalHeaderSize + r.nameLength);
  if (!stream.readExactly(position, header.data(), header.size())) return false;
  const unsigned char* h = header.data();
  constexpr const HeaderFields& f = kLocalFields;
  if (get32(h) != kLocalHeaderSignature) return false;
  const std::uint16_t flags = get16(h + f.flags);
  const std::uint16_t method = get16(h + f.method);
  if (method != r.method || (method != kMethodStored && method != kMethodDeflated)) return false;
  if ((flags & kFlagDescriptor) == 0) {
    // Streaming writers mark ZIP64 sizes with all ones; the central record has the real ones.
    const std::uint32_t compressed = get32(h + f.compressedSize);
    const std::uint32_t uncompressed = get32(h + f.uncompressedSize);
    if (get32(h + f.crc) != r.crc) return false;
    if (compressed != r.compressedSize && compressed != kAllOnesSize) return false;
    if (uncompressed != r.uncompressedSize && uncompressed != kAllOnesSize) return false;
  }
  if (get16(h + f.nameLength) != r.nameLength || std::memcmp(h + kLocalHeaderSize, r.name, r.nameLength) != 0)
    return false;
  out->extraLength = get16(h + f.extraLength);
  out->extraOffset = position + kLocalHeaderSize + r.nameLength;
  out->contentOffset = out->extraOffset + out->extraLength;
  return out->contentOffset + r.compressedSize <= r.limit;
}

// --- EntryReader ---

EntryReader::~EntryReader() {
  if (inflateReady_) inflateEnd(&inflate_);
}

bool EntryReader::open(ZipStream& stream, const CentralRecord& r, const LocalHeader& local, const char* password) {
  stream_ = &stream;
  input_.resize(kBufferSize);
  inputPos_ = inputLen_ = 0;
  readPos_ = local.contentOffset;
  compressedLeft_ = r.compressedSize;
  uncompressedLeft_ = r.uncompressedSize;
  crc_ = 0;
  expectedCrc_ = r.crc;
  method_ = r.method;
  if (method_ == kMethodDeflated) {
    if (inflateInit2(&inflate_, -MAX_WBITS) != Z_OK) return false;
    inflateReady_ = true;
  }
  encrypted_ = (r.flags & kFlagEncrypted) != 0;
  headerLeft_ = encrypted_ ? kEncryptionHeaderSize : 0;
  checkByte_ = (r.flags & kFlagDescriptor) ? static_cast<unsigned char>((r.dosStamp >> 8) & 0xFF)
                                           : static_cast<unsigned char>((r.crc >> 24) & 0xFF);
  keys_.init(password);
  finished_ = false;
  streamEnded_ = false;
  return true;
}

// Refills the input buffer when it is empty and stored bytes remain. False on a read
// error or when the archive ends before the entry's stored bytes do.
bool EntryReader::fill() {
  if (inputPos_ < inputLen_ || compressedLeft_ == 0) return true;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(compressedLeft_, kBufferSize));
  std::size_t got = 0;
  if (!stream_->readAt(readPos_, input_.data(), n, &got) || got != n) return false;
  readPos_ += n;
  compressedLeft_ -= n;
  if (encrypted_)
    for (std::size_t i = 0; i < n; ++i) input_[i] = keys_.decrypt(input_[i]);
  inputPos_ = 0;
  inputLen_ = n;
  return true;
}

ReadStatus EntryReader::finish() {
  finished_ = true;
  return crc_ == expectedCrc_ ? ReadStatus::End : ReadStatus::Corrupt;
}

ReadStatus EntryReader::read(unsigned char* out, std::size_t length, std::size_t* delivered) {
  *delivered = 0;
  if (finished_) return ReadStatus::End;
  // The encryption header comes first, also for an empty entry: a wrong password is
  // found whatever the caller asks for.
  while (headerLeft_ > 0) {
    if (!fill()) return ReadStatus::ReadError;
    if (inputPos_ == inputLen_) return ReadStatus::Corrupt;
    const std::size_t take = std::min(headerLeft_, inputLen_ - inputPos_);
    inputPos_ += take;
    headerLeft_ -= take;
    if (headerLeft_ == 0 && input_[inputPos_ - 1] != checkByte_) return ReadStatus::Password;
  }
  if (uncompressedLeft_ == 0) return finish();
  if (length == 0) return ReadStatus::More;
  const std::size_t request = static_cast<std::size_t>(std::min<std::uint64_t>(length, uncompressedLeft_));
  std::size_t done = 0;
  ReadStatus status = ReadStatus::More;
  while (done < request) {
    if (!fill()) {
      status = ReadStatus::ReadError;
      break;
    }
    const std::size_t avail = inputLen_ - inputPos_;
    if (method_ == kMethodStored) {
      if (avail == 0) {  // the stored data ends before the declared size
        status = ReadStatus::Corrupt;
        break;
      }
      const std::size_t n = std::min(request - done, avail);
      std::memcpy(out + done, input_.data() + inputPos_, n);
      inputPos_ += n;
      done += n;
      continue;
    }
    if (streamEnded_) {  // the deflate stream ended before the declared size
      status = ReadStatus::Corrupt;
      break;
    }
    const std::size_t room = std::min<std::size_t>(request - done, 0x40000000);
    inflate_.next_in = input_.data() + inputPos_;
    inflate_.avail_in = static_cast<uInt>(avail);
    inflate_.next_out = out + done;
    inflate_.avail_out = static_cast<uInt>(room);
    const int ret = inflate(&inflate_, Z_SYNC_FLUSH);
    const std::size_t consumed = avail - inflate_.avail_in;
    const std::size_t produced = room - inflate_.avail_out;
    inputPos_ += consumed;
    done += produced;
    if (ret == Z_STREAM_END) {
      streamEnded_ = true;
    } else if (ret == Z_BUF_ERROR || (ret == Z_OK && consumed == 0 && produced == 0)) {
      // No progress: the input is used up before the stream's end.
      status = ReadStatus::Corrupt;
      break;
    } else if (ret != Z_OK) {
      status = ReadStatus::Flate;
      break;
    }
  }
  crc_ = static_cast<std::uint32_t>(crc32(crc_, out, static_cast<uInt>(done)));
  uncompressedLeft_ -= done;
  *delivered = done;
  if (status != ReadStatus::More) return status;
  if (uncompressedLeft_ == 0) return finish();
  return ReadStatus::More;
}

}  // namespace yvzip::detail
