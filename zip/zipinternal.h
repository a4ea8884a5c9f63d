#pragma once
// Pieces shared by the writer and the reader inside the ZIP code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/littleendian.h"
#include "zip/ziparchive.h"

namespace yvzip::detail {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;
inline constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr std::uint16_t kExtendedTimestampId = 0x5455;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kDataDescriptorSize = 16;
inline constexpr std::size_t kZip64EndRecordSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kEncryptionHeaderSize = 12;
inline constexpr std::size_t kBufferSize = 16384;

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagMaximum = 0x0002;  // deflated at the highest levels
inline constexpr std::uint16_t kFlagDescriptor = 0x0008;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
// A 32-bit size of all ones: in a local header the mark of a ZIP64 size in the extra
// field (streaming writers); the writer's own mark of a source without a size, never
// written as such.
inline constexpr std::uint32_t kAllOnesSize = 0xFFFFFFFF;

// Where the fields that the local and the central header share sit in each.
struct HeaderFields {
  std::size_t versionNeeded, flags, method, dosStamp, crc, compressedSize, uncompressedSize, nameLength, extraLength;
  std::size_t size;  // the fixed part; the name follows
};
inline constexpr HeaderFields kLocalFields{4, 6, 8, 10, 14, 18, 22, 26, 28, kLocalHeaderSize};
inline constexpr HeaderFields kCentralFields{6, 8, 10, 12, 16, 20, 24, 28, 30, kCentralHeaderSize};
// Fields of the central header only.
inline constexpr std::size_t kCentralVersionMadeBy = 4;
inline constexpr std::size_t kCentralCommentLength = 32;
inline constexpr std::size_t kCentralDiskStart = 34;
inline constexpr std::size_t kCentralInternalAttributes = 36;
inline constexpr std::size_t kCentralExternalAttributes = 38;
inline constexpr std::size_t kCentralLocalHeaderOffset = 42;
// Fields of the end record.
inline constexpr std::size_t kEndDisk = 4;
inline constexpr std::size_t kEndDirectoryDisk = 6;
inline constexpr std::size_t kEndEntriesHere = 8;
inline constexpr std::size_t kEndEntries = 10;
inline constexpr std::size_t kEndDirectorySize = 12;
inline constexpr std::size_t kEndDirectoryOffset = 16;
inline constexpr std::size_t kEndCommentLength = 20;
// Fields of the data descriptor (with its signature).
inline constexpr std::size_t kDescriptorCrc = 4;
inline constexpr std::size_t kDescriptorCompressedSize = 8;
inline constexpr std::size_t kDescriptorUncompressedSize = 12;

// Largest entry size (stored or content) and name length we accept on either side.
inline constexpr std::uint64_t kMaxEntrySize = 0x7FFFFFFF;
inline constexpr std::uint64_t kMaxArchiveOffset = 0xFFFFFFFF;
inline constexpr std::size_t kMaxEntries = 0xFFFF;
inline constexpr std::size_t kMaxNameBytes = 259;

// The Windows attribute bits an entry carries (in the low byte of its external attributes).
inline constexpr std::uint32_t kDosAttributeBits =
    kZipAttrReadOnly | kZipAttrHidden | kZipAttrSystem | kZipAttrFolder | kZipAttrArchive;

inline std::uint16_t get16(const unsigned char* p) { return yvplatform::readLe16(p); }
inline std::uint32_t get32(const unsigned char* p) { return yvplatform::readLe32(p); }
inline void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Runs the body of an API call: a failed allocation anywhere below it becomes ZR_NOALLOC
// rather than an exception through the C-style API. Each entry point runs through here.
template <typename Body>
ZipResult guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ZR_NOALLOC;
  }
}

void setWriterResult(ZipResult r);
void setReaderResult(ZipResult r);

// Runs body on the object of a handle of that kind (T, kind kZipReaderHandle or
// kZipWriterHandle), guarded: ZR_ARGS without a handle, ZR_ZMODE for a handle of the other
// kind. The result goes to record (the last reader or writer result) and is returned.
template <typename T, typename Body>
ZipResult onHandle(ZipArchiveHandle* handle, std::uint32_t kind, void (*record)(ZipResult), Body&& body) {
  ZipResult r = ZR_ARGS;
  if (handle != nullptr) {
    r = ZR_ZMODE;
    if (handle->kind == kind && handle->object != nullptr)
      r = guarded([&] { return body(*static_cast<T*>(handle->object)); });
  }
  record(r);
  return r;
}

// Message text of a code; writerSide leaves out the reader-only text of ZR_PASSWORD.
const char* messageText(ZipResult code, bool writerSide);

// The traditional PKWARE stream cipher.
struct ZipKeys {
  std::uint32_t key0 = 0;
  std::uint32_t key1 = 0;
  std::uint32_t key2 = 0;

  // Keys from a password (null or empty adds nothing to the initial keys).
  void init(const char* password);
  void update(unsigned char c);
  unsigned char streamByte() const {
    const std::uint32_t t = (key2 | 2) & 0xFFFF;
    return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xFF);
  }
  unsigned char encrypt(unsigned char p) {
    const unsigned char c = static_cast<unsigned char>(p ^ streamByte());
    update(p);
    return c;
  }
  unsigned char decrypt(unsigned char c) {
    const unsigned char p = static_cast<unsigned char>(c ^ streamByte());
    update(p);
    return p;
  }
};

}  // namespace yvzip::detail
