#pragma once
// The writer's lower layers: the output sink (a file, a handle or a memory block), the
// source of one entry's content (a file, a handle, a memory block, or none for a folder)
// and the writing of the records.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zip/zipinternal.h"

namespace yvzip::detail {

// Every byte of the archive passes here: positions within the archive, the 4 GiB limit,
// encryption. The first failure is recorded and stays.
class ZipSink {
 public:
  // kind ZIP_HANDLE (a HANDLE, written from its position on), ZIP_FILENAME (a wide name)
  // or ZIP_MEMORY (a block of length bytes, or null for a block made here).
  ZipResult open(void* target, std::uint32_t length, ZipSourceKind kind);
  // Appends at the current position; false (and recorded) on a failure or past a limit.
  bool write(const void* data, std::size_t n);
  // Writes n bytes again at an offset the records gave, then returns to the end.
  bool rewriteAt(std::uint64_t offset, const void* data, std::size_t n);

  // The offset the records give the next byte: the archive's start within the handle
  // plus the archive's length so far.
  std::uint64_t nextOffset() const { return startOffset_ + written_; }
  std::uint64_t length() const { return written_; }
  bool canSeek() const { return canSeek_; }
  // The block of a memory archive, else null.
  unsigned char* memory() const { return memory_; }

  // Makes room for encrypting before the first entry: no write allocates.
  void prepareEncryption() { encryptionBuffer_.resize(kBufferSize); }
  // Encrypts what is written from here on with keys from password, until stopEncryption.
  void startEncryption(const std::string& password);
  void stopEncryption() { encrypting_ = false; }

  ZipResult error() const { return error_; }
  void fail(ZipResult r) {
    if (error_ == ZR_OK) error_ = r;
  }
  // Lets go of the output: a file made here is closed (false when that fails), a block
  // made here is freed.
  bool close();

 private:
  bool seek(std::uint64_t position);  // within the archive

  yvplatform::FileHandle* out_ = nullptr;
  std::unique_ptr<yvplatform::FileHandle> ownedOut_;
  std::unique_ptr<yvplatform::FileMapping> mapping_;
  unsigned char* memory_ = nullptr;
  std::uint64_t memorySize_ = 0;
  std::uint64_t startOffset_ = 0;
  std::uint64_t written_ = 0;   // the archive's length so far: the furthest byte written
  std::uint64_t position_ = 0;  // where the next byte goes, within the archive
  bool canSeek_ = false;
  bool encrypting_ = false;
  ZipKeys keys_;
  std::vector<unsigned char> encryptionBuffer_;
  ZipResult error_ = ZR_OK;
};

// What the records say of a source, known before its content is read.
struct SourceInfo {
  std::uint32_t attributes = 0;  // external attributes
  std::int32_t atime = 0;        // Unix seconds
  std::int32_t mtime = 0;
  std::int32_t ctime = 0;
  std::uint32_t dosStamp = 0;
  std::uint32_t declaredSize = 0;  // kAllOnesSize when the source gives none
};

// The content of the entry being added, counted and CRC-checked as it is read.
class ZipEntrySource {
 public:
  // kind ZIP_FILENAME (a wide path), ZIP_HANDLE (a HANDLE; length: the size of an
  // unseekable one when known, else 0), ZIP_MEMORY (a block of length bytes) or
  // ZIP_FOLDER (no content). Refusals leave nothing open.
  ZipResult open(const void* source, std::uint32_t length, ZipSourceKind kind);
  // Reads up to n bytes (*got 0 at the end); false on a read error or when the content
  // grows past what an entry can hold.
  bool read(unsigned char* data, std::size_t n, std::size_t* got);
  void close();

  const SourceInfo& info() const { return info_; }
  bool isFolder() const { return folder_; }
  std::uint64_t bytesRead() const { return bytesRead_; }
  std::uint32_t crc() const { return crc_; }

 private:
  ZipResult openHandle(std::uint32_t length);
  ZipResult readFileInformation(const yvplatform::FileInfo& info);
  void useCurrentTime();

  SourceInfo info_;
  bool folder_ = false;
  yvplatform::FileHandle* handle_ = nullptr;
  std::unique_ptr<yvplatform::FileHandle> owned_;
  const unsigned char* memory_ = nullptr;
  std::uint64_t memoryLength_ = 0;
  std::uint64_t memoryPosition_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::uint32_t crc_ = 0;
};

// One entry as its records describe it.
struct EntryRecord {
  std::uint16_t flags = 0;       // of the central header
  std::uint16_t localFlags = 0;  // of the local header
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
  std::string name;  // UTF-8, "/" separators, at most kMaxNameBytes
};

// Writes the records of entries to a sink.
class ZipRecordWriter {
 public:
  explicit ZipRecordWriter(ZipSink& sink) : sink_(sink) {}
  bool localHeader(const EntryRecord& r);
  // The local header once more, where it was written, with the final flags and sizes.
  bool rewriteLocalHeader(const EntryRecord& r);
  bool dataDescriptor(const EntryRecord& r);
  // The central directory of the entries and the end record.
  bool directory(const std::vector<EntryRecord>& entries);

 private:
  ZipSink& sink_;
};

}  // namespace yvzip::detail
