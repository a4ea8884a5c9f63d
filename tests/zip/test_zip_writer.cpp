// The writer: record fields, names, methods, outputs, limits and its error rules.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <thread>

#include "platform/filetime.h"
#include "ziptest.h"

using namespace yvzip;
using namespace ziptest;

namespace {

// Takes the fields as UTC, whatever time zone a test has set, so the expected UT times don't move
// with the zone.
yvplatform::FILETIME utc(int y, int mo, int d, int h, int mi, int s) {
  yvplatform::SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(mo), st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h), st.wMinute = static_cast<WORD>(mi), st.wSecond = static_cast<WORD>(s);
  yvplatform::FILETIME ft;
  yvplatform::systemTimeToFileTime(st, &ft);
  return ft;
}

// Call this once the content is written, because a later write would move the write time again.
// The ASSERT macros return from this helper only, so after a failure the calling test still runs
// on.
void setTimes(const std::string& path, const yvplatform::FILETIME& access, const yvplatform::FILETIME& write) {
  // Read access is enough: changing the times needs ownership of the file, not a writable
  // descriptor. That is why this also works on a file with mode 0444.
  auto h = yvplatform::FileHandle::adopt(open(path.c_str(), O_RDONLY | O_CLOEXEC), true);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->setTimes(&access, &write));
}

// The decoded timestamp extra field: its flag byte, and the times in stored order as signed Unix
// seconds.
struct UtField {
  unsigned flags = 0;
  std::vector<std::int32_t> times;
};

// Looks only at the first extra field. The layout is a two-byte id, a two-byte data size, one flag
// byte, then four-byte times. The result stays empty, with flags 0, if the id differs or fewer
// than 5 bytes exist.
UtField utField(const Bytes& extra) {
  UtField f;
  if (extra.size() < 5 || get16(extra, 0) != 0x5455) return f;
  f.flags = extra[4];
  // The count of times comes from the size field, not from the flags. A data size of 13 ends the
  // field at 4 + 13 = 17, so p runs through 5, 9 and 13 and yields three times; a size of 5 ends
  // it at 9 and yields one.
  for (std::size_t p = 5; p + 4 <= 4U + get16(extra, 2); p += 4) f.times.push_back(static_cast<std::int32_t>(get32(extra, p)));
  return f;
}

// The read end of a pipe as a handle; a thread writes the content into the other end
// and closes it.
struct PipeSource {
  // The content is captured by reference and must outlive this object. Writing happens on a thread
  // because a pipe holds a limited amount, so a large write blocks until somebody reads; on the
  // test's own thread that would be a deadlock.
  explicit PipeSource(const Bytes& content) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    readEnd = yvplatform::FileHandle::adopt(fds[0], true);
    feeder = std::thread([fd = fds[1], &content] {
      const ssize_t w = write(fd, content.data(), content.size());
      EXPECT_EQ(w, static_cast<ssize_t>(content.size()));
      // Closing the last write end is what gives the reader its end of file; without it the reader
      // would wait for more data forever.
      close(fd);
    });
  }
  // The join returns only when the feeder has written everything, so the content must be read from
  // the pipe or fit into its buffer. The read end is still open here, as members are destroyed
  // after this body.
  ~PipeSource() { feeder.join(); }
  std::unique_ptr<yvplatform::FileHandle> readEnd;
  std::thread feeder;
};

// The seconds of the clock the writer stamps with: std::time lags clock_gettime by up to a
// few milliseconds after each second, so it cannot bracket the writer's stamp.
std::int64_t realTimeSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

}  // namespace

// On a file output every local header gets the final CRC and sizes; no descriptors.
TEST(ZipWriter, FileOutputRecords) {
  // The DOS stamps are local time, so the zone must be fixed for their expected values to hold on
  // every machine.
  const yvtest::ScopedTimeZone zone("Europe/Berlin");
  TempFolder tmp;
  const Bytes text = sampleText(50000);
  writeFile(tmp / "text.txt", text);
  writeFile(tmp / "inner.zip", sampleNoise(3000));
  writeFile(tmp / "empty.dat", {});
  writeFile(tmp / "ro.txt", bytesOf("read only"));
  // The mode is changed after the content is written, since 0444 would keep an ordinary user from
  // opening the file for writing again.
  chmod((tmp / "ro.txt").c_str(), 0444);
  const auto access = utc(2020, 1, 2, 3, 4, 6);
  const auto write = utc(2021, 7, 1, 10, 20, 31);  // 12:20:31 in Berlin
  for (const char* f : {"text.txt", "inner.zip", "empty.dat", "ro.txt"}) setTimes(tmp / f, access, write);

  const std::string archive = tmp / "out.zip";
  ZipArchiveHandle* h = writer::createArchive(W(archive).c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(writer::isWriterHandle(h));
  EXPECT_FALSE(reader::isReaderHandle(h));
  EXPECT_EQ(writer::addFile(h, L"text.txt", W(tmp / "text.txt").c_str()), ZR_OK);
  EXPECT_EQ(writer::addFile(h, L"inner.zip", W(tmp / "inner.zip").c_str()), ZR_OK);
  EXPECT_EQ(writer::addFile(h, L"empty.dat", W(tmp / "empty.dat").c_str()), ZR_OK);
  EXPECT_EQ(writer::addFile(h, L"ro.txt", W(tmp / "ro.txt").c_str()), ZR_OK);
  EXPECT_EQ(writer::addFolder(h, L"docs"), ZR_OK);
  EXPECT_EQ(writer::closeArchive(h), ZR_OK);

  const Bytes b = readFile(archive);
  const auto entries = parseArchive(b);
  ASSERT_EQ(entries.size(), 5U);
  // DOS time keeps seconds in steps of two, so the odd second 31 is stored as 31 / 2 = 15. The
  // test thereby also pins down that the writer rounds down.
  const std::uint32_t dosTime = 12 << 11 | 20 << 5 | 15;
  // The year is counted from 1980: 2021 gives 41 in the bits from 9 up, the month sits in bits 5
  // to 8 and the day in the low five.
  const std::uint32_t dosDate = (2021 - 1980) << 9 | 7 << 5 | 1;
  // One row per entry, in the order of the add calls. The deflated rows, even the empty file,
  // carry flag value 2 and the stored ones 0. The mode 0444 file differs from its neighbours in
  // the attributes: the owner write bit 0x00800000 is gone and the read-only bit 0x01 is set.
  struct Expect {
    const char* name;
    std::uint16_t method, flags;
    std::uint32_t attributes, size;
  } expect[] = {
      {"text.txt", 8, 2, 0x81800020, static_cast<std::uint32_t>(text.size())},
      {"inner.zip", 0, 0, 0x81800020, 3000},
      {"empty.dat", 8, 2, 0x81800020, 0},
      {"ro.txt", 8, 2, 0x81000021, 9},
      {"docs/", 0, 0, 0x41C00010, 0},
  };
  // The offset at which the next local header has to begin. Each pass moves it to the end of the
  // entry's data, so a gap of even one byte between entries fails the check.
  std::size_t next = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ParsedEntry& e = entries[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.name, expect[i].name);
    EXPECT_EQ(e.localOffset, next);  // no data descriptor between entries
    EXPECT_EQ(e.versionMadeBy, 0x0B17);
    EXPECT_EQ(e.versionNeeded, 20);
    EXPECT_EQ(e.method, expect[i].method);
    EXPECT_EQ(e.flags, expect[i].flags);
    EXPECT_EQ(e.localFlags, expect[i].flags);
    EXPECT_EQ(e.localCrc, e.crc);
    EXPECT_EQ(e.localCompressedSize, e.compressedSize);
    EXPECT_EQ(e.localUncompressedSize, e.uncompressedSize);
    EXPECT_EQ(e.uncompressedSize, expect[i].size);
    EXPECT_EQ(e.externalAttributes, expect[i].attributes);
    // Both sizes follow from the field layout: 4 bytes of id and size, 1 flag byte, then three
    // times (17 in all) in the local header but one time (9) in the central record.
    ASSERT_EQ(e.localExtra.size(), 17U);
    ASSERT_EQ(e.centralExtra.size(), 9U);
    const UtField local = utField(e.localExtra), central = utField(e.centralExtra);
    EXPECT_EQ(local.flags, 7U);
    // The central flags announce three times although only one follows: they describe what the
    // local header holds. Code that reads the central field must therefore go by its size.
    EXPECT_EQ(central.flags, 7U);
    ASSERT_EQ(local.times.size(), 3U);
    ASSERT_EQ(central.times.size(), 1U);
    EXPECT_EQ(central.times[0], local.times[0]);
    // Entry 4 is the folder, which has no source file with set times, so its stamps can't be
    // compared with fixed values.
    if (i < 4) {
      // The DOS field holds local calendar time, the UT field real UTC.
      EXPECT_EQ(e.dosStamp & 0xFFFF, dosTime);
      EXPECT_EQ(e.dosStamp >> 16, dosDate);
      // 2021-07-01 10:20:31 UTC in Unix seconds, with the odd second kept. The write time comes
      // first and the access time second.
      EXPECT_EQ(local.times[0], 1625134831);
      EXPECT_EQ(local.times[1], yvplatform::ticksToUnix(yvplatform::toTicks(access)));
    }
    next = e.dataOffset + e.compressedSize;
  }
  EXPECT_EQ(crcOf(text), entries[0].crc);
  EXPECT_LT(entries[0].compressedSize, text.size() / 2);
  // A stored entry must hold the source bytes unchanged, so the data range is compared directly
  // with the file.
  EXPECT_EQ(Bytes(b.begin() + static_cast<long>(entries[1].dataOffset),
                  b.begin() + static_cast<long>(entries[1].dataOffset + 3000)),
            readFile(tmp / "inner.zip"));
}

// Backslashes are stored as slashes. The extension picks the method without regard to case, and
// only at the end of the whole name: "a.zip/readme" is deflated, as is "archive.tar".
TEST(ZipWriter, NamesAndMethods) {
  struct Case {
    std::wstring name;
    std::string stored;
    std::uint16_t method;
  } cases[] = {
      {L"docs\\readme.txt", "docs/readme.txt", 8}, {L"data.ZIP", "data.ZIP", 0}, {L"a.gz", "a.gz", 0},
      {L"b.z", "b.z", 0},      {L"c.TGZ", "c.TGZ", 0},       {L"d.arj", "d.arj", 0},
      {L"archive.tar", "archive.tar", 8}, {L"noext", "noext", 8}, {L"a.zip/readme", "a.zip/readme", 8},
      {L"\u00e9t\u00e9/\u6587.txt", "\xc3\xa9t\xc3\xa9/\xe6\x96\x87.txt", 8},
  };
  MemoryArchive a;
  const Bytes data = bytesOf("content");
  for (const Case& c : cases)
    ASSERT_EQ(writer::addMemory(a.handle, c.name.c_str(), data.data(), static_cast<std::uint32_t>(data.size())), ZR_OK);
  const auto entries = parseArchive(a.bytes());
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, cases[i].stored);
    EXPECT_EQ(entries[i].method, cases[i].method) << cases[i].stored;
    EXPECT_EQ(entries[i].flags & 0x0800, 0) << "never the UTF-8 flag";
  }
}

// Names that do not fit the record are refused, never cut; a refusal leaves no trace.
TEST(ZipWriter, NameLimits) {
  MemoryArchive a;
  const Bytes data = bytesOf("x");
  // The limit of 259 applies to the stored UTF-8 bytes, not to the wide characters passed in.
  auto add = [&](const std::wstring& n) {
    return writer::addMemory(a.handle, n.c_str(), data.data(), 1);
  };
  EXPECT_EQ(add(std::wstring(259, L'n')), ZR_OK);
  EXPECT_EQ(add(std::wstring(260, L'n')), ZR_ARGS);
  EXPECT_EQ(add(std::wstring(129, L'\u00e9')), ZR_OK);  // 258 bytes
  EXPECT_EQ(add(std::wstring(130, L'\u00e9')), ZR_ARGS);  // 260 bytes, 130 units
  EXPECT_EQ(writer::addFolder(a.handle, std::wstring(258, L'f').c_str()), ZR_OK);  // with "/": 259
  EXPECT_EQ(writer::addFolder(a.handle, std::wstring(259, L'f').c_str()), ZR_ARGS);
  EXPECT_EQ(add(L""), ZR_ARGS);
  EXPECT_EQ(writer::addMemory(a.handle, nullptr, data.data(), 1), ZR_ARGS);
  EXPECT_EQ(writer::addMemory(a.handle, L"m", nullptr, 1), ZR_ARGS);
  EXPECT_EQ(writer::addMemory(a.handle, L"m", data.data(), 0), ZR_ARGS);
  // 9 is not a kind of source that addEntry accepts, so it is refused like the other bad
  // arguments.
  EXPECT_EQ(writer::addEntry(a.handle, L"m", data.data(), 1, 9), ZR_ARGS);
  EXPECT_EQ(add(L"last"), ZR_OK);  // refusals record no error
  const auto entries = parseArchive(a.bytes());
  // The accepted names are the 259 letters, the 129 accented ones, the folder and "last". That
  // puts the folder at index 2.
  ASSERT_EQ(entries.size(), 4U);
  EXPECT_EQ(entries[0].name.size(), 259U);
  EXPECT_EQ(entries[2].name, std::string(258, 'f') + "/");
}

// A memory block can be filled exactly; a write past its end poisons the writer, and
// ending it reports the recorded error and the real length.
TEST(ZipWriter, MemoryBlockLimits) {
  unsigned char block[100];
  std::memset(block, 0xEE, sizeof block);
  ZipArchiveHandle* h = writer::createArchiveFrom(block, sizeof block, ZIP_MEMORY, nullptr);
  ASSERT_NE(h, nullptr);
  const Bytes data = bytesOf("0123456789");
  // 51 header bytes + 10 stored bytes: 61.
  ASSERT_EQ(writer::addMemory(h, L"a.gz", data.data(), 10), ZR_OK);
  // 51 more would reach byte 112: refused.
  EXPECT_EQ(writer::addMemory(h, L"b.gz", data.data(), 10), ZR_MEMSIZE);
  // After the recorded error, further adds return ZR_FAILED and leave the original code in place,
  // so getMemory and closeArchive can still report ZR_MEMSIZE.
  EXPECT_EQ(writer::addFolder(h, L"c"), ZR_FAILED);
  EXPECT_EQ(lastWriterResult(), ZR_FAILED);
  void* out = nullptr;
  // Starts with a wrong value so that the check below proves getMemory sets the length even when
  // it returns an error.
  std::uint32_t length = 12345;
  EXPECT_EQ(writer::getMemory(h, &out, &length), ZR_MEMSIZE);
  EXPECT_EQ(out, block);
  // Only the first entry counts, 51 + 10 bytes; the refused second one adds nothing to the length.
  EXPECT_EQ(length, 61U);
  EXPECT_EQ(writer::closeArchive(h), ZR_MEMSIZE);

  // Exactly full: 51 + 10 header and data, 46 + 4 + 9 central record, 22 end record = 142.
  unsigned char exact[142];
  h = writer::createArchiveFrom(exact, sizeof exact, ZIP_MEMORY, nullptr);
  ASSERT_EQ(writer::addMemory(h, L"a.gz", data.data(), 10), ZR_OK);
  EXPECT_EQ(writer::getMemory(h, &out, &length), ZR_OK);
  EXPECT_EQ(length, 142U);
  EXPECT_EQ(writer::closeArchive(h), ZR_OK);
  Reader r(Bytes(exact, exact + sizeof exact));
  EXPECT_EQ(r.count(), 1);

  // A block of length 0 yields no handle at all, and the reason can be read only from the last
  // writer result.
  EXPECT_EQ(writer::createArchiveFrom(exact, 0, ZIP_MEMORY, nullptr), nullptr);
  EXPECT_EQ(lastWriterResult(), ZR_MEMSIZE);
}

// The first getMemory call finishes the archive. After it, adds return ZR_ENDED, while a second
// getMemory and closeArchive succeed without writing anything more.
TEST(ZipWriter, GetMemoryEndsOnce) {
  unsigned char block[4096] = {};
  ZipArchiveHandle* h = writer::createArchiveFrom(block, sizeof block, ZIP_MEMORY, "");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(writer::addFolder(h, L"d"), ZR_OK);
  void* out = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(writer::getMemory(h, &out, &length), ZR_OK);
  // Copies the whole block, not just the first length bytes, so that anything written past the end
  // of the finished archive would show up in the comparison too.
  const Bytes first(block, block + sizeof block);
  EXPECT_EQ(writer::addFolder(h, L"e"), ZR_ENDED);
  EXPECT_EQ(writer::getMemory(h, &out, &length), ZR_OK);
  EXPECT_EQ(writer::closeArchive(h), ZR_OK);
  EXPECT_EQ(Bytes(block, block + sizeof block), first);  // no second central directory
  EXPECT_EQ(parseArchive(Bytes(block, block + length)).size(), 1U);
  EXPECT_EQ(parseArchive(Bytes(block, block + length))[0].flags & 1, 0);  // "" is no password

  TempFolder tmp;
  h = writer::createArchive(W(tmp / "f.zip").c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  // Both outputs start with values other than null and 0, so the checks prove that the failing
  // call clears them. The failure isn't recorded either, as closeArchive still returns ZR_OK.
  out = block;
  length = 7;
  EXPECT_EQ(writer::getMemory(h, &out, &length), ZR_NOTMMAP);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, 0U);
  EXPECT_EQ(writer::closeArchive(h), ZR_OK);
  EXPECT_EQ(writer::getMemory(nullptr, &out, &length), ZR_ARGS);
}

// On an output that cannot seek, each entry is followed by a data descriptor.
TEST(ZipWriter, UnseekableOutputUsesDescriptors) {
  PipeSink sink;
  ZipArchiveHandle* h = writer::createArchiveFrom(sink.writeEnd.get(), 0, ZIP_HANDLE, nullptr);
  ASSERT_NE(h, nullptr);
  const Bytes text = sampleText(40000), noise = sampleNoise(1000);
  ASSERT_EQ(writer::addMemory(h, L"text.txt", text.data(), static_cast<std::uint32_t>(text.size())), ZR_OK);
  ASSERT_EQ(writer::addMemory(h, L"noise.zip", noise.data(), static_cast<std::uint32_t>(noise.size())), ZR_OK);
  ASSERT_EQ(writer::addFolder(h, L"dir"), ZR_OK);
  ASSERT_EQ(writer::closeArchive(h), ZR_OK);
  const Bytes b = sink.finish();
  const auto entries = parseArchive(b);
  ASSERT_EQ(entries.size(), 3U);
  for (const ParsedEntry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.localFlags, 8);
    EXPECT_EQ(e.flags, 8);  // the deflate bit stays out of the central header here
    EXPECT_EQ(e.localCrc, 0U);
    // The size of stored data is known before it is written and can go into the local header. The
    // deflated size is known only afterwards, so the header has 0 and the descriptor brings the
    // value.
    EXPECT_EQ(e.localCompressedSize, e.method == 0 ? e.compressedSize : 0U);
    // The descriptor directly follows the data: a signature, the CRC, the compressed size and the
    // uncompressed size, four bytes each.
    const std::size_t d = e.dataOffset + e.compressedSize;
    EXPECT_EQ(get32(b, d), 0x08074B50U);
    EXPECT_EQ(get32(b, d + 4), e.crc);
    EXPECT_EQ(get32(b, d + 8), e.compressedSize);
    EXPECT_EQ(get32(b, d + 12), e.uncompressedSize);
  }
  Reader r(b);
  Bytes got;
  EXPECT_EQ(r.content(0, &got), ZR_OK);
  EXPECT_EQ(got, text);
  EXPECT_EQ(r.content(1, &got), ZR_OK);
  EXPECT_EQ(got, noise);
}

// An unseekable source gives no size: a seekable output fixes the header afterwards; an
// unseekable one cannot, which a stored entry cannot survive.
TEST(ZipWriter, UnseekableInput) {
  // More than the 64 KiB a Linux pipe holds by default, so the feeder can finish only while the
  // writer is reading.
  const Bytes text = sampleText(70000);
  TempFolder tmp;
  {
    PipeSource in(text);
    ZipArchiveHandle* h = writer::createArchive(W(tmp / "p.zip").c_str(), nullptr);
    EXPECT_EQ(writer::addHandle(h, L"piped.bin", in.readEnd.get()), ZR_OK);
    EXPECT_EQ(writer::closeArchive(h), ZR_OK);
    const auto entries = parseArchive(readFile(tmp / "p.zip"));
    ASSERT_EQ(entries.size(), 1U);
    // A pipe offers no file attributes to copy, so the entry gets the same value as one made from
    // memory.
    EXPECT_EQ(entries[0].externalAttributes, 0x80000000U);
    EXPECT_EQ(entries[0].localUncompressedSize, text.size());
    EXPECT_EQ(entries[0].flags, 2);
    Reader r(readFile(tmp / "p.zip"));
    Bytes got;
    EXPECT_EQ(r.content(0, &got), ZR_OK);
    EXPECT_EQ(got, text);
  }
  {
    PipeSource in(text);
    PipeSink sink;
    ZipArchiveHandle* h = writer::createArchiveFrom(sink.writeEnd.get(), 0, ZIP_HANDLE, nullptr);
    // The .zip name selects the stored method, and without a length the header can't give the size
    // in advance. The error is recorded, so the next add returns ZR_FAILED and closeArchive
    // repeats ZR_NOCHANGE.
    EXPECT_EQ(writer::addHandle(h, L"piped.zip", in.readEnd.get()), ZR_NOCHANGE);
    EXPECT_EQ(writer::addFolder(h, L"after"), ZR_FAILED);
    EXPECT_EQ(writer::closeArchive(h), ZR_NOCHANGE);
    sink.finish();
  }
  {
    // With its length given, a stored entry from a pipe goes through a pipe as well.
    PipeSource in(text);
    PipeSink sink;
    ZipArchiveHandle* h = writer::createArchiveFrom(sink.writeEnd.get(), 0, ZIP_HANDLE, nullptr);
    EXPECT_EQ(writer::addHandle(h, L"piped.zip", in.readEnd.get(), static_cast<std::uint32_t>(text.size())),
              ZR_OK);
    EXPECT_EQ(writer::closeArchive(h), ZR_OK);
    Reader r(sink.finish());
    Bytes got;
    EXPECT_EQ(r.content(0, &got), ZR_OK);
    EXPECT_EQ(got, text);
  }
}

// Folders, FIFOs and devices are no sources; a failing source leaves no trace.
TEST(ZipWriter, RefusedSources) {
  TempFolder tmp;
  const std::string fifo = tmp / "fifo";
  // An ordinary open of a FIFO for reading waits for a writer, and none exists here. The addFile
  // call below has to refuse it without such a wait, or the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  MemoryArchive a;
  for (const std::string& p : {tmp.path(), fifo, std::string("/dev/zero"), tmp / "missing"}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(writer::addFile(a.handle, L"x", W(p).c_str()), ZR_NOFILE);
  }
  EXPECT_EQ(writer::addFile(a.handle, L"x", nullptr), ZR_ARGS);
  auto folder = yvplatform::FileHandle::adopt(open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), true);
  auto zero = yvplatform::FileHandle::adopt(open("/dev/zero", O_RDONLY | O_CLOEXEC), true);
  // The same kinds of object give ZR_ARGS when passed as a handle, but ZR_NOFILE when named by a
  // path.
  EXPECT_EQ(writer::addHandle(a.handle, L"x", folder.get()), ZR_ARGS);
  EXPECT_EQ(writer::addHandle(a.handle, L"x", zero.get()), ZR_ARGS);
  EXPECT_EQ(writer::addHandle(a.handle, L"x", nullptr), ZR_ARGS);
  writeFile(tmp / "ok.txt", bytesOf("fine"));
  EXPECT_EQ(writer::addFile(a.handle, L"ok.txt", W(tmp / "ok.txt").c_str()), ZR_OK);
  Reader r(a.bytes());
  ASSERT_EQ(r.count(), 1);
  Bytes got;
  EXPECT_EQ(r.content(0, &got), ZR_OK);
  EXPECT_EQ(got, bytesOf("fine"));
}

// Without ZIP64 there is no room for 2 GiB entries, 65,536 entries or offsets past 4 GiB.
TEST(ZipWriter, SizeAndCountLimits) {
  TempFolder tmp;
  const std::string big = tmp / "big.bin";
  {
    auto f = yvplatform::FileHandle::create(big);
    // 3 GiB is over the 2 GiB limit for an entry, while the sparse file takes up almost no disk
    // space.
    ASSERT_EQ(ftruncate(f->fd(), 3LL << 30), 0);  // sparse
  }
  // Room for all the folders below: a five-digit name with its slash needs 30 + 6 + 17 bytes
  // locally and 46 + 6 + 9 in the directory, 114 in all. 65,535 of them come to about 7.5 million
  // bytes, under the 8,388,608 available.
  MemoryArchive a(nullptr, 8U << 20);
  EXPECT_EQ(writer::addFile(a.handle, L"big.bin", W(big).c_str()), ZR_WRITE);
  // 65,535 is the largest count the 16-bit field of the end record can hold. That these adds
  // succeed also shows that the refused big file left no error behind.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(writer::addFolder(a.handle, std::to_wstring(i).c_str()), ZR_OK) << i;
  EXPECT_EQ(writer::addFolder(a.handle, L"one-too-many"), ZR_WRITE);
  Reader r(a.bytes());
  EXPECT_EQ(r.count(), 65535);

  // An output whose position leaves no room for an entry below 4 GiB.
  auto out = yvplatform::FileHandle::create(tmp / "near4g.zip");
  // The entry would start below 4 GiB but not end there: it needs 51 header bytes and 200 data
  // bytes, and only 100 are left.
  ASSERT_TRUE(out->seek((4LL << 30) - 100, yvplatform::FileHandle::Whence::Begin));
  ZipArchiveHandle* h = writer::createArchiveFrom(out.get(), 0, ZIP_HANDLE, nullptr);
  ASSERT_NE(h, nullptr);
  const Bytes noise = sampleNoise(200);
  EXPECT_EQ(writer::addMemory(h, L"n.gz", noise.data(), 200), ZR_WRITE);
  EXPECT_EQ(writer::closeArchive(h), ZR_WRITE);
  // The handle still works after closeArchive, so it stays the caller's. At exactly 4 GiB even the
  // first offset no longer fits into 32 bits, and creation itself fails.
  ASSERT_TRUE(out->seek(4LL << 30, yvplatform::FileHandle::Whence::Begin));
  EXPECT_EQ(writer::createArchiveFrom(out.get(), 0, ZIP_HANDLE, nullptr), nullptr);
  EXPECT_EQ(lastWriterResult(), ZR_ARGS);
}

// Memory and folder entries get the current time: DOS in local time, UT in UTC.
TEST(ZipWriter, CurrentTimeStamps) {
  const yvtest::ScopedTimeZone zone("Europe/Berlin");
  const std::int64_t before = realTimeSeconds();
  MemoryArchive a;
  ASSERT_EQ(a.add("now.txt", bytesOf("now")), ZR_OK);
  const std::int64_t after = realTimeSeconds();
  const auto e = parseArchive(a.bytes()).at(0);
  const UtField ut = utField(e.localExtra);
  ASSERT_EQ(ut.times.size(), 3U);
  EXPECT_GE(ut.times[0], before);
  EXPECT_LE(ut.times[0], after);
  // The expected DOS fields are computed from the stamp in the entry, not from a new clock
  // reading, so a second that passes in between can't make the test fail.
  const time_t t = ut.times[0];
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(e.dosStamp >> 16, static_cast<std::uint32_t>((local.tm_year + 1900 - 1980) << 9 |
                                                          (local.tm_mon + 1) << 5 | local.tm_mday));
  EXPECT_EQ(e.dosStamp & 0xFFFF,
            static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2));
  EXPECT_EQ(e.externalAttributes, 0x80000000U);
}

TEST(ZipWriter, WindowsExecutablesKeepOwnerExecute) {
  TempFolder tmp;
  // The smallest header the writer takes for a Windows executable: "MZ" at the start, and at byte
  // 60 the offset 128, where "PE" stands.
  Bytes pe(256, 0);
  pe[0] = 'M', pe[1] = 'Z';
  set32(pe, 60, 128);
  pe[128] = 'P', pe[129] = 'E';
  writeFile(tmp / "app.dll", pe);
  // Differs from the first file in one signature byte only, so the name's extension can't be what
  // sets the execute bit.
  Bytes plain = pe;
  plain[129] = 'X';
  writeFile(tmp / "plain.dll", plain);
  MemoryArchive a;
  ASSERT_EQ(writer::addFile(a.handle, L"app.dll", W(tmp / "app.dll").c_str()), ZR_OK);
  ASSERT_EQ(writer::addFile(a.handle, L"plain.dll", W(tmp / "plain.dll").c_str()), ZR_OK);
  const auto entries = parseArchive(a.bytes());
  // The two values differ by 0x00400000, which is the owner execute bit of the Unix mode in the
  // upper half.
  EXPECT_EQ(entries[0].externalAttributes, 0x81C00020U);
  EXPECT_EQ(entries[1].externalAttributes, 0x81800020U);
}

TEST(ZipWriter, CreateFailures) {
  TempFolder tmp;
  EXPECT_EQ(writer::createArchive(W(tmp / "no/such/folder.zip").c_str(), nullptr), nullptr);
  EXPECT_EQ(lastWriterResult(), ZR_NOFILE);
  EXPECT_EQ(writer::createArchive(W(tmp.path()).c_str(), nullptr), nullptr);
  EXPECT_EQ(lastWriterResult(), ZR_NOFILE);
  EXPECT_EQ(writer::createArchiveFrom(nullptr, 0, ZIP_HANDLE, nullptr), nullptr);
  EXPECT_EQ(lastWriterResult(), ZR_ARGS);
  EXPECT_EQ(writer::createArchiveFrom(nullptr, 10, 4, nullptr), nullptr);
  EXPECT_EQ(lastWriterResult(), ZR_ARGS);
}

// On a handle that already holds data the archive starts at its position; recorded
// offsets count from the start of the file, so peers and our reader find the entries.
TEST(ZipWriter, HandleOutputAfterExistingData) {
  TempFolder tmp;
  const std::string path = tmp / "stub.zip";
  auto out = yvplatform::FileHandle::create(path);
  const Bytes stub(100, '#');
  // Leaves the position at 100, and the archive begins there because creating it doesn't rewind
  // the handle.
  ASSERT_TRUE(out->write(stub.data(), stub.size()));
  ZipArchiveHandle* h = writer::createArchiveFrom(out.get(), 0, ZIP_HANDLE, nullptr);
  ASSERT_NE(h, nullptr);
  const Bytes text = sampleText(30000);
  ASSERT_EQ(writer::addMemory(h, L"t.txt", text.data(), static_cast<std::uint32_t>(text.size())), ZR_OK);
  ASSERT_EQ(writer::addMemory(h, L"s.zip", text.data(), 500), ZR_OK);
  ASSERT_EQ(writer::closeArchive(h), ZR_OK);
  // closeArchive doesn't close a handle that was passed in, so the test does it before reading the
  // file by its path.
  out->close();
  const Bytes b = readFile(path);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 100), stub);
  const auto entries = parseArchive(b);
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].localOffset, 100U);
  EXPECT_EQ(entries[0].localCrc, crcOf(text));  // rewritten in place, after the stub
  Reader r(b);
  Bytes got;
  EXPECT_EQ(r.content(0, &got), ZR_OK);
  EXPECT_EQ(got, text);
  EXPECT_EQ(r.content(1, &got), ZR_OK);
  EXPECT_EQ(got, Bytes(text.begin(), text.begin() + 500));
}
