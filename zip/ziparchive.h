#pragma once
// What the ZIP writer and reader share: archive handles, source kinds, result codes and
// the entry description. The writer is zipwriter.h, the reader zipreader.h.
//
// Limits (no ZIP64): at most 65,535 entries; every entry's stored and content size below
// 2 GiB (ZipEntryInfo holds them as signed 32-bit values); archives below 4 GiB. Entry
// names are at most 259 bytes in UTF-8 as stored (so at most 259 UTF-16 units).
#include <cstdint>

#include "platform/file.h"
#include "platform/filetime.h"

namespace yvzip {

using ZipResult = std::uint32_t;

inline constexpr ZipResult ZR_RECENT = 0x00000001;      // stands for the side's last result
inline constexpr ZipResult ZR_OK = 0x00000000;
inline constexpr ZipResult ZR_NODUPH = 0x00000100;
inline constexpr ZipResult ZR_NOFILE = 0x00000200;
inline constexpr ZipResult ZR_NOALLOC = 0x00000300;
inline constexpr ZipResult ZR_WRITE = 0x00000400;
inline constexpr ZipResult ZR_NOTFOUND = 0x00000500;
inline constexpr ZipResult ZR_MORE = 0x00000600;
inline constexpr ZipResult ZR_CORRUPT = 0x00000700;
inline constexpr ZipResult ZR_READ = 0x00000800;
inline constexpr ZipResult ZR_PASSWORD = 0x00001000;
inline constexpr ZipResult ZR_ARGS = 0x00010000;
inline constexpr ZipResult ZR_NOTMMAP = 0x00020000;
inline constexpr ZipResult ZR_MEMSIZE = 0x00030000;
inline constexpr ZipResult ZR_FAILED = 0x00040000;
inline constexpr ZipResult ZR_ENDED = 0x00050000;
inline constexpr ZipResult ZR_MISSIZE = 0x00060000;
inline constexpr ZipResult ZR_PARTIALUNZ = 0x00070000;
inline constexpr ZipResult ZR_ZMODE = 0x00080000;
inline constexpr ZipResult ZR_NOTINITED = 0x01000000;
inline constexpr ZipResult ZR_SEEK = 0x02000000;
inline constexpr ZipResult ZR_NOCHANGE = 0x04000000;
inline constexpr ZipResult ZR_FLATE = 0x05000000;

// What a call reads from or writes to.
using ZipSourceKind = std::uint32_t;
inline constexpr ZipSourceKind ZIP_HANDLE = 1;    // an open file handle the caller keeps owning
inline constexpr ZipSourceKind ZIP_FILENAME = 2;  // a wide file name
inline constexpr ZipSourceKind ZIP_MEMORY = 3;    // a memory block and its length
inline constexpr ZipSourceKind ZIP_FOLDER = 4;    // a folder entry (adding only)

// An open file handle on this platform.
using HANDLE = yvplatform::FileHandle*;

inline constexpr std::uint32_t kZipReaderHandle = 1;
inline constexpr std::uint32_t kZipWriterHandle = 2;

// Owned by the caller from the create/open call to closeArchive.
struct ZipArchiveHandle {
  std::uint32_t kind = 0;
  void* object = nullptr;
};

// Windows attribute bits of ZipEntryInfo::attributes.
inline constexpr std::uint32_t kZipAttrReadOnly = 0x01;
inline constexpr std::uint32_t kZipAttrHidden = 0x02;
inline constexpr std::uint32_t kZipAttrSystem = 0x04;
inline constexpr std::uint32_t kZipAttrFolder = 0x10;
inline constexpr std::uint32_t kZipAttrArchive = 0x20;

inline constexpr int kZipNameUnits = 260;

struct ZipEntryInfo {
  std::int32_t index = 0;       // position in the central directory; the count for index -1
  wchar_t name[kZipNameUnits] = {};  // guarded relative name, NUL-terminated
  std::uint32_t attributes = 0;
  yvplatform::FILETIME atime;  // UTC
  yvplatform::FILETIME ctime;
  yvplatform::FILETIME mtime;
  std::int32_t compressedSize = 0;  // stored bytes, encryption header included
  std::int32_t uncompressedSize = 0;
};

// The process-wide last results of the two sides.
ZipResult lastWriterResult();
ZipResult lastReaderResult();

}  // namespace yvzip
