#pragma once
// The reader's lower layers: a stream over a file handle or a memory block, the central
// directory (end-record search, walk, record and local-header reading) and the reading
// of one entry's content (stored or inflated, decrypted, CRC-checked).
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zip/zipinternal.h"

namespace yvzip::detail {

// Reads at absolute positions (file positions for a handle, offsets into a block).
class ZipStream {
 public:
  static std::unique_ptr<ZipStream> fromHandle(yvplatform::FileHandle* handle,
                                               std::unique_ptr<yvplatform::FileHandle> owned);
  static std::unique_ptr<ZipStream> fromMemory(const unsigned char* block, std::uint64_t length);

  // Where the archive starts (the handle's position when the stream was made) and ends.
  std::uint64_t start() const { return start_; }
  std::uint64_t end() const { return end_; }
  // Reads up to n bytes at position; *got may fall short at the end. False on an error.
  bool readAt(std::uint64_t position, void* data, std::size_t n, std::size_t* got);
  bool readExactly(std::uint64_t position, void* data, std::size_t n) {
    std::size_t got = 0;
    return readAt(position, data, n, &got) && got == n;
  }

 private:
  ZipStream() = default;
  yvplatform::FileHandle* handle_ = nullptr;
  std::unique_ptr<yvplatform::FileHandle> owned_;
  const unsigned char* memory_ = nullptr;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
};

struct CentralRecord {
  std::uint16_t versionMadeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t dosStamp = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localHeaderOffset = 0;
  const unsigned char* name = nullptr;  // nameLength bytes inside the directory, no NUL
  // Where the entry's local header and data must end (absolute): the next entry's local
  // header or the central directory. At its own start when another entry shares it.
  std::uint64_t limit = 0;
};

struct LocalHeader {
  std::uint64_t contentOffset = 0;  // absolute
  std::uint64_t extraOffset = 0;    // absolute
  std::uint16_t extraLength = 0;
};

class CentralDirectory {
 public:
  // Finds the end record whose central directory parses whole and loads that directory.
  // False when no candidate fits.
  bool open(ZipStream& stream);

  std::uint32_t count() const { return count_; }

  // The record of entry index; false when index is out of range.
  bool record(std::uint32_t index, CentralRecord* out) const;
  // Checks the entry's local header against its central record (name bytes included) and
  // that its header and data stay clear of other entries and of the directory.
  bool checkLocalHeader(ZipStream& stream, const CentralRecord& r, LocalHeader* out) const;

 private:
  void findLimits(std::uint64_t directoryStart);

  std::uint32_t count_ = 0;
  std::uint64_t bytesBefore_ = 0;
  std::vector<unsigned char> directory_;
  std::vector<std::size_t> recordOffsets_;  // in directory_, one per entry
  std::vector<std::uint64_t> limits_;       // one per entry
};

// How a piece of content reading ended.
enum class ReadStatus {
  More,       // the request was filled and content remains
  End,        // the content is complete and its CRC matched
  Password,   // the check byte of the encryption header did not match
  Corrupt,    // the data ended before the declared size, or the CRC differs
  ReadError,  // the archive could not be read (also: it ends before the entry's data)
  Flate,      // inflate failed
};

class EntryReader {
 public:
  EntryReader() = default;
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader();

  // Prepares reading an entry whose local header has been checked.
  bool open(ZipStream& stream, const CentralRecord& r, const LocalHeader& local, const char* password);
  // Delivers up to length bytes; *delivered receives the count.
  ReadStatus read(unsigned char* out, std::size_t length, std::size_t* delivered);

 private:
  bool fill();
  ReadStatus finish();

  ZipStream* stream_ = nullptr;
  std::vector<unsigned char> input_;
  std::size_t inputPos_ = 0;
  std::size_t inputLen_ = 0;
  std::uint64_t readPos_ = 0;
  std::uint64_t compressedLeft_ = 0;
  std::uint64_t uncompressedLeft_ = 0;
  std::uint32_t crc_ = 0;
  std::uint32_t expectedCrc_ = 0;
  std::uint16_t method_ = 0;
  z_stream inflate_{};
  bool inflateReady_ = false;
  bool streamEnded_ = false;
  bool encrypted_ = false;
  ZipKeys keys_;
  std::size_t headerLeft_ = 0;
  unsigned char checkByte_ = 0;
  bool finished_ = false;
};

}  // namespace yvzip::detail
