// Fuzzes the writer against the reader: entries with fuzzed names, contents, sizes,
// methods (by extension), sources (memory, an open file, a folder) and password are
// written to memory or to an open file, and everything written must read back equal.
// Any difference stops the run.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "platform/file.h"
#include "zip/zipreader.h"
#include "zip/zipwriter.h"

using namespace yvzip;
using yvfuzz::Bytes;
using yvfuzz::Input;

namespace {

// What one written entry must look like when read back; filled while writing and compared in
// checkArchive by position, so two entries may share a name.
struct Entry {
  std::wstring name;  // as the reader gives it back
  Bytes content;
  bool folder = false;
  bool stored = false;
};

// A name of one to three components of a small alphabet (with letters beyond ASCII) and
// an extension that decides the method; nothing the reader's path guard would change.
std::wstring makeName(Input& in) {
  static const std::wstring kAlphabet = L"abcdefghijklmnopqrstuvwxyz0123456789-_\u00e9\u00df\u0436";
  static const wchar_t* kExtensions[] = {L".txt", L".zip", L".GZ", L""};
  std::wstring name;
  const unsigned components = 1 + in.byte() % 3;
  for (unsigned c = 0; c < components; ++c) {
    if (c > 0) name += (in.byte() & 1) ? L'/' : L'\\';
    const unsigned length = 1 + in.byte() % 12;
    for (unsigned i = 0; i < length; ++i) name += kAlphabet[in.byte() % kAlphabet.size()];
  }
  return name + kExtensions[in.byte() % 4];
}

// Compares case-sensitively, which suffices for the two spellings makeName produces. The size test
// comes first because a name such as "a" is shorter than the extension and the subtraction would
// wrap.
bool storedByName(const std::wstring& name) {
  auto endsWith = [&](const std::wstring& ext) {
    return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  return endsWith(L".zip") || endsWith(L".GZ");
}

// A file in memory holding bytes, as an open handle.
std::unique_ptr<yvplatform::FileHandle> memoryFile(const Bytes& bytes) {
  const int fd = memfd_create("zipfuzz", MFD_CLOEXEC);
  YV_FUZZ_CHECK(fd >= 0);
  YV_FUZZ_CHECK(bytes.empty() || write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  // Writing leaves the offset at the end; without the rewind a reader of the handle would start
  // behind the content.
  YV_FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  return yvplatform::FileHandle::adopt(fd, true);
}

void checkArchive(ZipArchiveHandle* r, const std::vector<Entry>& entries, std::uint32_t headerLength) {
  ZipEntryInfo info;
  // Index -1 asks for the archive itself: info.index then holds the number of entries.
  YV_FUZZ_CHECK(reader::getEntry(r, -1, &info) == ZR_OK);
  YV_FUZZ_CHECK(info.index == static_cast<int>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const int index = static_cast<int>(i);
    YV_FUZZ_CHECK(reader::getEntry(r, index, &info) == ZR_OK);
    YV_FUZZ_CHECK(std::wstring(info.name) == e.name);
    // This flag concerns the name as recorded in the archive, whereas e.stored means content kept
    // uncompressed.
    bool stored = false;
    YV_FUZZ_CHECK(reader::isNameStored(r, index, &stored) == ZR_OK && stored);
    YV_FUZZ_CHECK(((info.attributes & kZipAttrFolder) != 0) == e.folder);
    YV_FUZZ_CHECK(info.uncompressedSize == static_cast<std::int32_t>(e.content.size()));
    // A stored file of 100 bytes must take 100 bytes without a password and 112 with one.
    if (e.stored && !e.folder)
      YV_FUZZ_CHECK(info.compressedSize == static_cast<std::int32_t>(e.content.size() + headerLength));
    // The spare byte keeps the buffer non-empty for folders and empty files, and larger than the
    // content, since a single call must finish with ZR_OK.
    Bytes back(e.content.size() + 1);
    const ZipResult got = reader::extractToMemory(r, index, back.data(), static_cast<std::uint32_t>(back.size()));
    YV_FUZZ_CHECK(got == ZR_OK);
    YV_FUZZ_CHECK(std::equal(e.content.begin(), e.content.end(), back.begin()));
  }
}

}  // namespace

// The input is consumed in a fixed order: flags, password, entry count, then kind, name and
// content for each entry. Changing that order gives saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const unsigned flags = in.byte();
  std::string password;
  if (flags & 1) {
    const unsigned length = 1 + in.byte() % 8;
    // Yields 0x21 to 0x7E, never a NUL, so c_str() passes the whole password.
    for (unsigned i = 0; i < length; ++i) password += static_cast<char>(0x21 + in.byte() % 94);
  }
  const bool toFile = (flags & 2) != 0;
  // Owned here because writer and reader both get the bare pointer; it must outlive them.
  std::unique_ptr<yvplatform::FileHandle> output = toFile ? memoryFile({}) : nullptr;
  ZipArchiveHandle* w = toFile ? writer::createArchiveFrom(output.get(), 0, ZIP_HANDLE, password.c_str())
                               : writer::createArchiveFrom(nullptr, 16U << 20, ZIP_MEMORY, password.c_str());
  YV_FUZZ_CHECK(w != nullptr);

  std::vector<Entry> entries;
  const unsigned count = 1 + in.byte() % 8;
  for (unsigned k = 0; k < count; ++k) {
    const unsigned kind = in.byte() % 3;
    Entry e;
    const std::wstring name = makeName(in);
    e.name = name;
    // The writer gets the name with its backslashes, but the reader is expected to return forward
    // slashes.
    std::replace(e.name.begin(), e.name.end(), L'\\', L'/');
    ZipResult r;
    if (kind == 2) {
      e.folder = e.stored = true;
      e.name += L'/';
      r = writer::addFolder(w, name.c_str());
    } else {
      // Content from the input, repeated to reach sizes beyond it.
      const unsigned low = in.byte();
      // The low byte is read in its own statement because the operands of | have no fixed order.
      // Bytes 0x34, 0x12 ask for 0x1234 = 4660 bytes.
      const Bytes piece = in.take(low | in.byte() << 8);
      const unsigned repeats = 1U << (2 * (in.byte() % 5));  // 1 to 256
      // The limit is tested before each copy, so the last one may pass it: a piece of 65535 bytes
      // with 16 repeats stops after five copies, at 327675 bytes.
      for (unsigned i = 0; i < repeats && e.content.size() < (256U << 10); ++i)
        e.content.insert(e.content.end(), piece.begin(), piece.end());
      e.stored = storedByName(name);
      // Empty content goes through a handle even for kind 0, so addMemory is never given an empty
      // block.
      if (kind == 0 && !e.content.empty()) {
        r = writer::addMemory(w, name.c_str(), e.content.data(), static_cast<std::uint32_t>(e.content.size()));
      } else {
        // The handle is gone at the end of this branch, so addHandle must have taken all the
        // content before it returns.
        auto source = memoryFile(e.content);
        r = writer::addHandle(w, name.c_str(), source.get());
      }
    }
    YV_FUZZ_CHECK(r == ZR_OK);
    entries.push_back(std::move(e));
  }

  const std::uint32_t headerLength = password.empty() ? 0 : 12;
  if (toFile) {
    // Closing comes first so that the archive is complete before it is read; the seek then returns
    // the shared handle to its start.
    YV_FUZZ_CHECK(writer::closeArchive(w) == ZR_OK);
    YV_FUZZ_CHECK(output->seek(0, yvplatform::FileHandle::Whence::Begin));
    ZipArchiveHandle* r = reader::openArchiveFrom(output.get(), 0, ZIP_HANDLE, password.c_str());
    YV_FUZZ_CHECK(r != nullptr);
    checkArchive(r, entries, headerLength);
    YV_FUZZ_CHECK(reader::closeArchive(r) == ZR_OK);
  } else {
    void* block = nullptr;
    std::uint32_t length = 0;
    // The block comes from the writer, so the writer is closed only after the reader has finished
    // with it.
    YV_FUZZ_CHECK(writer::getMemory(w, &block, &length) == ZR_OK);
    ZipArchiveHandle* r = reader::openArchiveFrom(block, length, ZIP_MEMORY, password.c_str());
    YV_FUZZ_CHECK(r != nullptr);
    checkArchive(r, entries, headerLength);
    YV_FUZZ_CHECK(reader::closeArchive(r) == ZR_OK);
    YV_FUZZ_CHECK(writer::closeArchive(w) == ZR_OK);
  }
  return 0;
}
