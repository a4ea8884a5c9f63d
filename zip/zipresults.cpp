// Result codes, their texts, the two last results and the traditional cipher.
#include <atomic>

#include "zip/zipinternal.h"

namespace yvzip {
namespace {

// Shared by every handle of a side; atomic so that calls on different threads do not race.
std::atomic<ZipResult> gWriterResult{ZR_OK};
std::atomic<ZipResult> gReaderResult{ZR_OK};

struct Message {
  ZipResult code;
  const char* text;
};

// messageText searches this table linearly by code, so the order of rows is free. ZR_RECENT has no
// row: it stands for the last result and must be replaced by that before the lookup.
constexpr Message kMessages[] = {
    {ZR_OK, "Success"},
    {ZR_NODUPH, "Culdn't duplicate handle"},
    {ZR_NOFILE, "Couldn't create/open file"},
    {ZR_NOALLOC, "Failed to allocate memory"},
    {ZR_WRITE, "Error writing to file"},
    {ZR_NOTFOUND, "File not found in the zipfile"},
    {ZR_MORE, "Still more data to unzip"},
    {ZR_CORRUPT, "Zipfile is corrupt or not a zipfile"},
    {ZR_READ, "Error reading file"},
    {ZR_PASSWORD, "Correct password required"},
    {ZR_ARGS, "Caller: faulty arguments"},
    {ZR_NOTMMAP, "Caller: can only get memory of a memory zipfile"},
    {ZR_MEMSIZE, "Caller: not enough space allocated for memory zipfile"},
    {ZR_FAILED, "Caller: there was a previous error"},
    {ZR_ENDED, "Caller: additions to the zip have already been ended"},
    {ZR_MISSIZE, "Zip-bug: the anticipated size turned out wrong"},
    {ZR_PARTIALUNZ, "Caller: the file had already been partially unzipped"},
    {ZR_ZMODE, "Caller: mixing creation and opening of zip"},
    {ZR_NOTINITED, "Zip-bug: internal initialisation not completed"},
    {ZR_SEEK, "Zip-bug: trying to seek the unseekable"},
    {ZR_NOCHANGE, "Zip-bug: tried to change mind, but not allowed"},
    {ZR_FLATE, "Zip-bug: an internal error during flation"},
};

constexpr const char* kUnknown = "unknown zip result code";

// CRC-32 byte step table (reflected 0xEDB88320).
struct CrcTable {
  std::uint32_t entry[256];
  constexpr CrcTable() : entry() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // Eight shifts, one per bit, low bit first. For n = 128 seven shifts bring c down to 1, and
      // the eighth finds the low bit set, so entry[128] is 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};
// Built at compile time, so it needs no initialisation order or locking.
constexpr CrcTable kCrcTable;

// The bare step, without the inversions a full CRC-32 applies before and after; the cipher keys
// need it in this form.
std::uint32_t crcStep(std::uint32_t crc, unsigned char b) { return kCrcTable.entry[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

// Relaxed order suffices because the value stands alone and publishes no other data. With several
// threads, it may come from another thread's call.
ZipResult lastWriterResult() { return gWriterResult.load(std::memory_order_relaxed); }
ZipResult lastReaderResult() { return gReaderResult.load(std::memory_order_relaxed); }

namespace detail {

void setWriterResult(ZipResult r) { gWriterResult.store(r, std::memory_order_relaxed); }
void setReaderResult(ZipResult r) { gReaderResult.store(r, std::memory_order_relaxed); }

// Never returns null, and the text is a literal that callers need not free.
const char* messageText(ZipResult code, bool writerSide) {
  if (writerSide && code == ZR_PASSWORD) return kUnknown;
  for (const Message& m : kMessages)
    if (m.code == code) return m.text;
  return kUnknown;
}

// Restarts the key state, dropping whatever earlier bytes did to it. A null or empty password
// leaves just the three constants.
void ZipKeys::init(const char* password) {
  key0 = 0x12345678;
  key1 = 0x23456789;
  key2 = 0x34567890;
  if (password == nullptr) return;
  for (const char* p = password; *p != '\0'; ++p) update(static_cast<unsigned char>(*p));
}

// The order matters: key1 takes the low byte of the new key0, and key2 the top byte of the new
// key1. The arithmetic wraps modulo 2^32, as the cipher requires.
void ZipKeys::update(unsigned char c) {
  key0 = crcStep(key0, c);
  key1 = (key1 + (key0 & 0xFF)) * 134775813U + 1;
  key2 = crcStep(key2, static_cast<unsigned char>(key1 >> 24));
}

}  // namespace detail
}  // namespace yvzip
