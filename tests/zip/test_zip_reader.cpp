// The reader: opening, the walk, entry information, the path guard, extraction in
// pieces, to files and to handles, and hostile or broken input.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/filetime.h"
#include "ziptest.h"

using namespace yvzip;
using namespace ziptest;

namespace {

std::string nameOf(const ZipEntryInfo& info) { return yvplatform::toUtf8(info.name); }

std::int64_t unixOf(const yvplatform::FILETIME& t) { return yvplatform::ticksToUnix(yvplatform::toTicks(t)); }

Bytes utExtra(std::int32_t mtime, std::int32_t atime, std::int32_t ctime) {
  Bytes x;
  put16(x, 0x5455);
  put16(x, 13);
  x.push_back(7);
  put32(x, static_cast<std::uint32_t>(mtime));
  put32(x, static_cast<std::uint32_t>(atime));
  put32(x, static_cast<std::uint32_t>(ctime));
  return x;
}

RawEntry entry(const std::string& name, const std::string& content, std::uint16_t method = 0) {
  RawEntry e;
  e.name = name;
  e.content = bytesOf(content);
  e.method = method;
  return e;
}

// What this process has read with read(2) and pread(2) so far, as the kernel counts it.
std::uint64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

}  // namespace

TEST(ZipReader, PathGuard) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\..\\x.dll", "x.dll"},
      {"/abs/dir/f.txt", "abs/dir/f.txt"},
      {"a/b/../../../c", "c"},
      {"../up.txt", "up.txt"},
      {"..\\..\\w.txt", "w.txt"},
      {"a\\..\\b", "b"},
      {"//x", "x"},
      {"d:/y", "y"},
      {"ok/name.txt", "ok/name.txt"},
      {"x/..\\/..//z", "z"},
      {"a/..", "a/.."},
      {"..", ".."},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"caf\xe9", "caf\xef\xbf\xbd"},
  };
  std::vector<RawEntry> entries;
  for (const auto& c : cases) entries.push_back(entry(c.first, "data"));
  Reader r(rawArchive(entries));
  ASSERT_NE(r.handle, nullptr);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    ZipEntryInfo info;
    ASSERT_EQ(reader::getEntry(r.handle, i, &info), ZR_OK);
    EXPECT_EQ(nameOf(info), cases[i].second) << cases[i].first;
    // Whether the name described is the name stored: the guard left it and it is UTF-8.
    bool stored = false;
    ASSERT_EQ(reader::isNameStored(r.handle, i, &stored), ZR_OK);
    EXPECT_EQ(stored, cases[i].first == cases[i].second) << cases[i].first;
  }
  bool stored = false;
  EXPECT_EQ(reader::isNameStored(r.handle, -1, &stored), ZR_ARGS);
  EXPECT_EQ(reader::isNameStored(r.handle, static_cast<int>(std::size(cases)), &stored), ZR_ARGS);
  EXPECT_EQ(reader::isNameStored(r.handle, 0, nullptr), ZR_ARGS);
}

TEST(ZipReader, FindAndCount) {
  Reader r(rawArchive({entry("AppManifest.xml", "<m/>"), entry("app.dll", "MZ"), entry("res/", "")}));
  ZipEntryInfo info;
  int index = 99;
  EXPECT_EQ(reader::findEntry(r.handle, L"appmanifest.xml", true, &index, &info), ZR_OK);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(nameOf(info), "AppManifest.xml");
  EXPECT_EQ(info.uncompressedSize, 4);
  EXPECT_EQ(reader::findEntry(r.handle, L"appmanifest.xml", false, &index, &info), ZR_NOTFOUND);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(info.index, -1);
  EXPECT_EQ(lastReaderResult(), ZR_NOTFOUND);
  EXPECT_EQ(reader::findEntry(r.handle, L"app.dll", false, nullptr, nullptr), ZR_OK);
  EXPECT_EQ(reader::findEntry(r.handle, L"app.dl", false, &index, nullptr), ZR_NOTFOUND);
  EXPECT_EQ(reader::findEntry(r.handle, L"", false, &index, nullptr), ZR_ARGS);
  EXPECT_EQ(reader::findEntry(r.handle, std::wstring(300, L'a').c_str(), false, &index, nullptr), ZR_NOTFOUND);

  EXPECT_EQ(reader::getEntry(r.handle, -1, &info), ZR_OK);
  EXPECT_EQ(info.index, 3);
  EXPECT_EQ(reader::getEntry(r.handle, 3, &info), ZR_ARGS);
  EXPECT_EQ(reader::getEntry(r.handle, -2, &info), ZR_ARGS);
  EXPECT_EQ(reader::getEntry(r.handle, 2, &info), ZR_OK);
  EXPECT_EQ(info.attributes & kZipAttrFolder, kZipAttrFolder);

  Reader empty(rawArchive({}));
  ASSERT_NE(empty.handle, nullptr);
  EXPECT_EQ(empty.count(), 0);
  EXPECT_EQ(reader::findEntry(empty.handle, L"x", false, &index, nullptr), ZR_NOTFOUND);
}

TEST(ZipReader, AttributesByHost) {
  RawEntry dos = entry("dos.txt", "d");
  dos.versionMadeBy = 0x0B14;
  dos.externalAttributes = 0x81800027;  // archive, system, hidden, read-only
  RawEntry unixRo = entry("ro.txt", "r");
  unixRo.externalAttributes = 0x81240000;  // 0444
  RawEntry unixDir = entry("dir/", "");
  unixDir.externalAttributes = 0x41ED0000;
  Reader r(rawArchive({dos, unixRo, unixDir}));
  ZipEntryInfo info;
  ASSERT_EQ(reader::getEntry(r.handle, 0, &info), ZR_OK);
  EXPECT_EQ(info.attributes, 0x27U);
  ASSERT_EQ(reader::getEntry(r.handle, 1, &info), ZR_OK);
  EXPECT_EQ(info.attributes, kZipAttrArchive | kZipAttrReadOnly);
  ASSERT_EQ(reader::getEntry(r.handle, 2, &info), ZR_OK);
  EXPECT_EQ(info.attributes, kZipAttrArchive | kZipAttrFolder);
}

// The DOS field is local time; the UT field, when there, wins.
TEST(ZipReader, TimeStamps) {
  const yvtest::ScopedTimeZone zone("Europe/Berlin");
  RawEntry dosOnly = entry("dos.txt", "d");
  dosOnly.dosStamp = static_cast<std::uint32_t>((2021 - 1980) << 9 | 7 << 5 | 1) << 16 | (12 << 11 | 20 << 5 | 15);
  RawEntry withUt = dosOnly;
  withUt.name = "ut.txt";
  withUt.localExtra = utExtra(1625134831, 1600000000, 1500000000);
  RawEntry badDate = entry("bad.txt", "b");
  badDate.dosStamp = 0;  // month 0
  RawEntry shortUt = dosOnly;
  shortUt.name = "short.txt";
  shortUt.localExtra = {0x55, 0x54, 9, 0, 7, 1, 2, 3, 4, 5, 6, 7, 8};  // mtime and atime only
  Reader r(rawArchive({dosOnly, withUt, badDate, shortUt}));
  ZipEntryInfo info;
  ASSERT_EQ(reader::getEntry(r.handle, 0, &info), ZR_OK);
  EXPECT_EQ(unixOf(info.mtime), 1625134830);  // 12:20:30 CEST is 10:20:30 UTC
  EXPECT_EQ(unixOf(info.atime), 1625134830);
  EXPECT_EQ(unixOf(info.ctime), 1625134830);
  ASSERT_EQ(reader::getEntry(r.handle, 1, &info), ZR_OK);
  EXPECT_EQ(unixOf(info.mtime), 1625134831);
  EXPECT_EQ(unixOf(info.atime), 1600000000);
  EXPECT_EQ(unixOf(info.ctime), 1500000000);
  ASSERT_EQ(reader::getEntry(r.handle, 2, &info), ZR_OK);
  EXPECT_EQ(unixOf(info.mtime), 315529200);  // 1980-01-01 00:00 CET
  ASSERT_EQ(reader::getEntry(r.handle, 3, &info), ZR_OK);
  EXPECT_EQ(unixOf(info.mtime), 0x04030201);
  EXPECT_EQ(unixOf(info.atime), 0x08070605);
  EXPECT_EQ(unixOf(info.ctime), 1625134830);  // not in the field: the DOS time stays
}

TEST(ZipReader, CommentsAndPrefixes) {
  const std::vector<RawEntry> entries = {entry("a.txt", "alpha"), entry("b.txt", "beta beta", 8)};
  EXPECT_EQ(Reader(rawArchive(entries, std::string(1500, 'c'))).count(), 2);
  EXPECT_EQ(Reader(rawArchive(entries, std::string(65535, 'c'))).count(), 2);
  // A stray end-record signature inside the comment does not hide the real one.
  EXPECT_EQ(Reader(rawArchive(entries, std::string("PK\x05\x06", 4) + std::string(40, 'x'))).count(), 2);

  Bytes far = rawArchive(entries);
  far.insert(far.end(), 70000, 'z');
  Reader r1(far);
  EXPECT_EQ(r1.handle, nullptr);
  EXPECT_EQ(lastReaderResult(), ZR_NOFILE);

  const Bytes stub(1234, 0xAB);
  Reader r2(rawArchive(entries, "", stub));
  ASSERT_NE(r2.handle, nullptr);
  Bytes got;
  EXPECT_EQ(r2.content(1, &got), ZR_OK);
  EXPECT_EQ(got, bytesOf("beta beta"));

  // On a handle the archive starts at the handle's position.
  TempFolder tmp;
  Bytes file(777, 'p');
  const Bytes plain = rawArchive(entries);
  file.insert(file.end(), plain.begin(), plain.end());
  writeFile(tmp / "p.bin", file);
  auto h = yvplatform::FileHandle::openForRead(tmp / "p.bin");
  ASSERT_TRUE(h->seek(777, yvplatform::FileHandle::Whence::Begin));
  ZipArchiveHandle* z = reader::openArchiveFrom(h.get(), 0, ZIP_HANDLE, nullptr);
  ASSERT_NE(z, nullptr);
  Bytes buf(100);
  EXPECT_EQ(reader::extractToMemory(z, 0, buf.data(), 100), ZR_OK);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 5), bytesOf("alpha"));
  EXPECT_EQ(reader::closeArchive(z), ZR_OK);
}

TEST(ZipReader, OpenFailures) {
  TempFolder tmp;
  const std::string fifo = tmp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {tmp.path(), fifo, std::string("/dev/zero"), tmp / "missing.zip"}) {
    EXPECT_EQ(reader::openArchive(W(p).c_str(), nullptr), nullptr) << p;
    EXPECT_EQ(lastReaderResult(), ZR_NOFILE);
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto readEnd = yvplatform::FileHandle::adopt(fds[0], true);
  auto writeEnd = yvplatform::FileHandle::adopt(fds[1], true);
  EXPECT_EQ(reader::openArchiveFrom(readEnd.get(), 0, ZIP_HANDLE, nullptr), nullptr);
  EXPECT_EQ(lastReaderResult(), ZR_SEEK);
  EXPECT_EQ(reader::openArchiveFrom(nullptr, 0, ZIP_MEMORY, nullptr), nullptr);
  EXPECT_EQ(lastReaderResult(), ZR_ARGS);
  const Bytes junk = bytesOf("this is not a zip archive at all, just words");
  EXPECT_EQ(reader::openArchiveFrom(junk.data(), static_cast<std::uint32_t>(junk.size()), ZIP_MEMORY, nullptr),
            nullptr);
  EXPECT_EQ(lastReaderResult(), ZR_NOFILE);
}

TEST(ZipReader, ExtractionInPieces) {
  const Bytes text = sampleText(100000);
  MemoryArchive a;
  ASSERT_EQ(a.add("text.txt", text), ZR_OK);
  ASSERT_EQ(a.add("small.txt", bytesOf("small")), ZR_OK);
  ASSERT_EQ(a.add("empty.gz", {}), ZR_ARGS);  // memory sources need a length
  Reader r(a.bytes());
  ASSERT_NE(r.handle, nullptr);

  Bytes exact(text.size());
  EXPECT_EQ(reader::extractToMemory(r.handle, 0, exact.data(), static_cast<std::uint32_t>(exact.size())), ZR_OK);
  EXPECT_EQ(exact, text);
  EXPECT_EQ(reader::extractToMemory(r.handle, 0, exact.data(), 10), ZR_OK);  // complete: nothing more

  Bytes got;
  EXPECT_EQ(r.content(0, &got, 7777), ZR_OK);
  EXPECT_EQ(got, text);

  // Describing another entry between two pieces restarts the first.
  Bytes piece(1000);
  ZipEntryInfo info;
  ASSERT_EQ(reader::getEntry(r.handle, 1, &info), ZR_OK);
  ASSERT_EQ(reader::extractToMemory(r.handle, 0, piece.data(), 1000), ZR_MORE);
  ASSERT_EQ(reader::getEntry(r.handle, 1, &info), ZR_OK);
  ASSERT_EQ(reader::extractToMemory(r.handle, 0, piece.data(), 1000), ZR_MORE);
  EXPECT_EQ(Bytes(text.begin(), text.begin() + 1000), piece);

  // A negative index never reaches an entry that is not open.
  for (int bad : {-1, -2, -1000}) {
    EXPECT_EQ(reader::extractToMemory(r.handle, bad, piece.data(), 1000), ZR_ARGS);
    EXPECT_EQ(reader::extractToFile(r.handle, bad, L"x"), ZR_ARGS);
  }
  EXPECT_EQ(reader::extractToMemory(r.handle, 2, piece.data(), 1000), ZR_ARGS);
  EXPECT_EQ(reader::extractToMemory(r.handle, 0, nullptr, 1000), ZR_ARGS);
  EXPECT_EQ(reader::extractEntry(r.handle, 0, piece.data(), 1000, 7), ZR_ARGS);
}

// Broken content always ends with a result code, and 0 only ever means that exactly the
// declared bytes came.
TEST(ZipReader, BrokenContent) {
  const Bytes text = sampleText(60000);
  const std::string s(text.begin(), text.end());
  struct Case {
    const char* what;
    RawEntry e;
    ZipResult expected;
  };
  std::vector<Case> cases;
  {
    RawEntry e = entry("crc.txt", s);
    e.overrideCrc = true, e.crc = crcOf(text) ^ 1;
    cases.push_back({"wrong CRC, stored", e, ZR_CORRUPT});
    e.method = 8;
    cases.push_back({"wrong CRC, deflated", e, ZR_CORRUPT});
  }
  {
    RawEntry e = entry("flip.txt", s);
    e.stored = text;
    e.stored[30000] ^= 0x20;
    cases.push_back({"corrupted stored byte", e, ZR_CORRUPT});
  }
  {
    RawEntry e = entry("short.txt", s);  // declares more than it stores
    e.overrideSizes = true, e.compressedSize = 1000, e.uncompressedSize = 60000;
    e.stored = Bytes(text.begin(), text.begin() + 1000);
    cases.push_back({"stored data ends early", e, ZR_CORRUPT});
  }
  {
    RawEntry e = entry("early.txt", s.substr(0, 20000), 8);  // a complete stream of 20,000 bytes
    e.stored = rawDeflate(Bytes(text.begin(), text.begin() + 20000));
    e.overrideSizes = true, e.compressedSize = static_cast<std::uint32_t>(e.stored.size()), e.uncompressedSize = 60000;
    cases.push_back({"deflate stream ends early", e, ZR_CORRUPT});
  }
  {
    RawEntry e = entry("cut.txt", s, 8);  // the stream itself is cut off
    e.stored = rawDeflate(text);
    e.stored.resize(e.stored.size() / 2);
    cases.push_back({"deflate stream cut", e, ZR_CORRUPT});
  }
  {
    RawEntry e = entry("beyond.txt", s);  // the declared data runs over the next entry and the directory
    e.overrideSizes = true, e.compressedSize = e.uncompressedSize = 5000000;
    cases.push_back({"data overlapping what follows", e, ZR_CORRUPT});
  }
  {
    RawEntry e = entry("garbage.txt", s, 8);
    e.stored = Bytes(500, 0xFF);
    cases.push_back({"not a deflate stream", e, ZR_FLATE});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r(rawArchive({c.e, entry("next.txt", "next")}));
    ASSERT_NE(r.handle, nullptr);
    Bytes got;
    EXPECT_EQ(r.content(0, &got, 4096), c.expected);
    Bytes whole(70000);
    EXPECT_EQ(reader::extractToMemory(r.handle, 0, whole.data(), 70000), c.expected);
    TempFolder tmp;
    ASSERT_EQ(reader::setBaseDirectory(r.handle, W(tmp.path()).c_str()), ZR_OK);
    EXPECT_EQ(reader::extractToFile(r.handle, 0, L"out.txt"), c.expected);
    EXPECT_EQ(r.content(1, &got), ZR_OK);  // the next entry is unharmed
    EXPECT_EQ(got, bytesOf("next"));
  }
  // A corrupted byte in deflated data: never success, never a hang.
  const Bytes good = rawArchive({entry("d.txt", s, 8)});
  for (std::size_t at = 40; at < 40 + 2000; at += 97) {
    Bytes bad = good;
    bad[at] ^= 0x55;
    Reader r(bad);
    if (r.handle == nullptr) continue;
    Bytes got;
    EXPECT_NE(r.content(0, &got), ZR_OK) << at;
  }
}

TEST(ZipReader, BrokenArchives) {
  const Bytes good = rawArchive({entry("a.txt", "alpha alpha alpha"), entry("b.txt", "beta", 8)});
  // Truncated anywhere: no open, or a clear failure later.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    Reader r(cut);
    if (r.handle == nullptr) continue;
    Bytes got;
    EXPECT_NE(r.content(0, &got), ZR_OK) << n;
  }
  // End records pointing outside the file.
  const std::size_t end = good.size() - 22;
  for (std::uint32_t offset : {0xFFFFFFF0U, static_cast<std::uint32_t>(good.size())}) {
    Bytes bad = good;
    set32(bad, end + 16, offset);
    EXPECT_EQ(Reader(bad).handle, nullptr);
  }
  {
    Bytes bad = good;
    set32(bad, end + 12, 0xFFFFFF00U);  // directory size
    EXPECT_EQ(Reader(bad).handle, nullptr);
  }
  {
    Bytes bad = good;
    bad[end + 10] = 3;  // entry counts disagree
    EXPECT_EQ(Reader(bad).handle, nullptr);
  }
  {
    // A comment full of end records whose directories span the whole archive: each one is
    // refused at the directory's first bytes, not after reading all of it (which took
    // about 3,000 reads of 64 MB here).
    const Bytes prefix(64U << 20, 0);
    const std::size_t commentStart = prefix.size() + good.size();  // the same entries as good
    Bytes comment;
    for (int k = 0; k < 2900; ++k) {
      const std::size_t at = commentStart + comment.size();
      put32(comment, 0x06054B50);
      put16(comment, 0), put16(comment, 0), put16(comment, 1), put16(comment, 1);
      put32(comment, static_cast<std::uint32_t>(at - 1000));  // directory size: from byte 1000 on
      put32(comment, 0);                                      // directory offset
      put16(comment, 0);
    }
    Bytes big = rawArchive({entry("a.txt", "alpha alpha alpha"), entry("b.txt", "beta", 8)},
                           std::string(comment.begin(), comment.end()), prefix);
    ASSERT_EQ(big.size(), commentStart + comment.size());
    // Read from a file, the reader's work is what the kernel counts it reading, a bound that
    // holds however loaded the machine is: less than the archive once, where reading each
    // planted directory whole reads it 2,900 times.
    TempFolder tmp;
    writeFile(tmp / "big.zip", big);
    const std::uint64_t before = bytesReadSoFar();
    ZipArchiveHandle* h = reader::openArchive(W(tmp / "big.zip").c_str(), nullptr);
    const std::uint64_t readBytes = bytesReadSoFar() - before;
    ASSERT_NE(h, nullptr);
    EXPECT_LT(readBytes, big.size());
    reader::closeArchive(h);
    Reader r(std::move(big));
    ASSERT_NE(r.handle, nullptr);
    EXPECT_EQ(r.count(), 2);
  }
  {
    // A directory that does not hold exactly the records the end record claims, and no
    // other candidate: refused at open.
    Bytes more = good, fewer = good;
    more[end + 8] = more[end + 10] = 3;
    fewer[end + 8] = fewer[end + 10] = 1;
    for (const Bytes* bad : {&more, &fewer}) {
      Reader r(*bad);
      EXPECT_EQ(r.handle, nullptr);
      EXPECT_EQ(lastReaderResult(), ZR_NOFILE);
    }
  }
  {
    // A local header that disagrees with the central record, an unknown method.
    RawEntry e = entry("m.txt", "method");
    e.method = 12;
    e.stored = bytesOf("method");
    Reader r(rawArchive({e}));
    ZipEntryInfo info;
    EXPECT_EQ(reader::getEntry(r.handle, 0, &info), ZR_CORRUPT);
    Bytes bad = good;
    bad[0] = 'X';
    Reader r2(bad);
    EXPECT_EQ(reader::getEntry(r2.handle, 0, &info), ZR_CORRUPT);
    Bytes buf(10);
    EXPECT_EQ(reader::extractToMemory(r2.handle, 0, buf.data(), 10), ZR_CORRUPT);
  }
}

namespace {

// An archive of one entry (without comment) whose central record is repeated times times.
Bytes repeatRecord(const Bytes& archive, int times) {
  const std::size_t end = archive.size() - 22;
  const auto at = static_cast<long>(get32(archive, end + 16)), size = static_cast<long>(get32(archive, end + 12));
  Bytes out(archive.begin(), archive.begin() + at);
  for (int i = 0; i < times; ++i) out.insert(out.end(), archive.begin() + at, archive.begin() + at + size);
  Bytes record(archive.begin() + static_cast<long>(end), archive.end());
  record[8] = record[10] = static_cast<unsigned char>(times);
  record[9] = record[11] = static_cast<unsigned char>(times >> 8);
  set32(record, 12, static_cast<std::uint32_t>(size * times));
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

}  // namespace

// Central records that share a local header, or entries whose bytes run into the next
// entry or the directory, are refused: no byte of the archive is delivered twice.
TEST(ZipReader, OverlappingEntries) {
  RawEntry zeros;
  zeros.name = "zeros.bin";
  zeros.content = Bytes(1 << 20, 0);
  zeros.method = 8;
  const Bytes twoEntries = rawArchive({entry("a.txt", "alpha"), entry("b.txt", "beta")});
  Bytes otherLocalName = twoEntries;
  otherLocalName[30] = 'x';  // "x.txt" in the local header, "a.txt" in the central record
  RawEntry longA = entry("a.txt", "alpha"), longB = entry("b.txt", "beta");
  longA.overrideSizes = true, longA.compressedSize = longA.uncompressedSize = 5 + 10;
  longB.overrideSizes = true, longB.compressedSize = longB.uncompressedSize = 4 + 10;
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<ZipResult> expected;
  };
  const Case cases[] = {
      {"records sharing one local header", repeatRecord(rawArchive({zeros}), 200),
       std::vector<ZipResult>(200, ZR_CORRUPT)},
      {"local name other than the central one", otherLocalName, {ZR_CORRUPT, ZR_OK}},
      {"data into the next local header", rawArchive({longA, entry("b.txt", "beta")}), {ZR_CORRUPT, ZR_OK}},
      {"data into the directory", rawArchive({entry("a.txt", "alpha"), longB}), {ZR_OK, ZR_CORRUPT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r(c.archive);
    ASSERT_NE(r.handle, nullptr);
    ASSERT_EQ(r.count(), static_cast<int>(c.expected.size()));
    Bytes buffer(2 << 20);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const int index = static_cast<int>(i);
      ZipEntryInfo info;
      EXPECT_EQ(reader::getEntry(r.handle, index, &info), c.expected[i]) << i;
      EXPECT_EQ(reader::extractToMemory(r.handle, index, buffer.data(), static_cast<std::uint32_t>(buffer.size())),
                c.expected[i])
          << i;
    }
  }
}

// End records planted in the comment pass for the archive's only when their directory
// parses whole; else the next candidate is tried, and none fitting refuses the archive.
TEST(ZipReader, PlantedEndRecords) {
  const std::vector<RawEntry> entries = {entry("a.txt", "alpha")};
  const Bytes plain = rawArchive(entries);
  const std::uint32_t directoryOffset = get32(plain, plain.size() - 22 + 16);
  // Each fake claims 7 entries in a directory that starts at the real one and ends at the fake.
  Bytes comment;
  for (int k = 0; k < 6; ++k) {
    const std::size_t at = plain.size() + comment.size();
    put32(comment, 0x06054B50);
    put16(comment, 0), put16(comment, 0), put16(comment, 7), put16(comment, 7);
    put32(comment, static_cast<std::uint32_t>(at - directoryOffset));
    put32(comment, directoryOffset);
    put16(comment, 0);
  }
  const std::string text(comment.begin(), comment.end());
  Reader r(rawArchive(entries, text));
  ASSERT_NE(r.handle, nullptr);
  EXPECT_EQ(r.count(), 1);
  Bytes got;
  EXPECT_EQ(r.content(0, &got), ZR_OK);
  EXPECT_EQ(got, bytesOf("alpha"));

  Bytes broken = rawArchive(entries, text);
  broken[plain.size() - 22 + 8] = broken[plain.size() - 22 + 10] = 2;  // the real record claims 2
  EXPECT_EQ(Reader(broken).handle, nullptr);
  EXPECT_EQ(lastReaderResult(), ZR_NOFILE);
}

// What ZipEntryInfo cannot hold is refused, never cut.
TEST(ZipReader, NameAndSizeLimits) {
  const std::string fits(259, 'n'), tooLong(260, 'n');
  RawEntry big = entry("big.bin", "x");
  big.overrideSizes = true, big.compressedSize = 1, big.uncompressedSize = 0x80000000U;
  Reader r(rawArchive({entry(fits, "a"), entry(tooLong, "b"), entry("/" + tooLong, "c"), big,
                       entry(std::string(130, '\xc3') + std::string(), "d")}));
  ZipEntryInfo info;
  ASSERT_EQ(reader::getEntry(r.handle, 0, &info), ZR_OK);
  EXPECT_EQ(nameOf(info), fits);
  EXPECT_EQ(info.name[259], L'\0');
  EXPECT_EQ(reader::getEntry(r.handle, 1, &info), ZR_READ);
  EXPECT_EQ(reader::getEntry(r.handle, 2, &info), ZR_READ);  // still too long after the guard
  EXPECT_EQ(reader::getEntry(r.handle, 3, &info), ZR_READ);
  // Bytes that are no UTF-8 are decoded as UTF-8 all the same (with replacements).
  ASSERT_EQ(reader::getEntry(r.handle, 4, &info), ZR_OK);
  EXPECT_EQ(info.name[0], 0xFFFD);
  int index = -1;
  EXPECT_EQ(reader::findEntry(r.handle, W(tooLong).c_str(), false, &index, nullptr), ZR_NOTFOUND);
  EXPECT_EQ(reader::findEntry(r.handle, W(fits).c_str(), false, &index, nullptr), ZR_OK);
}

TEST(ZipReader, ExtractToFiles) {
  TempFolder tmp;
  const Bytes text = sampleText(50000);
  RawEntry deep = entry("sub/dir/f.txt", std::string(text.begin(), text.end()), 8);
  deep.localExtra = utExtra(1625134831, 1600000000, 1500000000);
  RawEntry folder = entry("empty/folder/", "");
  RawEntry empty = entry("e.txt", "");
  RawEntry back = entry("win\\style\\b.txt", "backslashes");
  RawEntry ro = entry("ro.txt", "read only");
  ro.externalAttributes = 0x81240000;
  Reader r(rawArchive({deep, folder, empty, back, ro}));
  const std::string base = tmp / "target";
  ASSERT_EQ(reader::setBaseDirectory(r.handle, W(base).c_str()), ZR_OK);

  ASSERT_EQ(reader::extractToFile(r.handle, 0, L"sub/dir/f.txt"), ZR_OK);
  yvplatform::FileInfo fi;
  ASSERT_TRUE(yvplatform::statPath(base + "/sub/dir/f.txt", &fi));
  EXPECT_EQ(unixOf(fi.lastWriteTime), 1625134831);
  EXPECT_EQ(unixOf(fi.lastAccessTime), 1600000000);
  EXPECT_EQ(readFile(base + "/sub/dir/f.txt"), text);

  ASSERT_EQ(reader::extractToFile(r.handle, 1, L"empty/folder/"), ZR_OK);
  EXPECT_TRUE(yvplatform::isFolder(base + "/empty/folder"));
  ASSERT_EQ(reader::extractToFile(r.handle, 1, W(tmp / "abs/a/b/c").c_str()), ZR_OK);  // absolute
  EXPECT_TRUE(yvplatform::isFolder(tmp / "abs/a/b/c"));
  ASSERT_EQ(reader::extractToFile(r.handle, 2, L"e.txt"), ZR_OK);
  EXPECT_TRUE(yvplatform::pathExists(base + "/e.txt"));
  EXPECT_TRUE(readFile(base + "/e.txt").empty());

  // "\" separates folders on this platform too.
  ZipEntryInfo info;
  ASSERT_EQ(reader::getEntry(r.handle, 3, &info), ZR_OK);
  ASSERT_EQ(reader::extractToFile(r.handle, 3, info.name), ZR_OK);
  EXPECT_EQ(readFile(base + "/win/style/b.txt"), bytesOf("backslashes"));

  ASSERT_EQ(reader::extractToFile(r.handle, 4, L"ro.txt"), ZR_OK);
  struct stat st {};
  ASSERT_EQ(stat((base + "/ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0U);

  // Existing files are overwritten; FIFOs and folders in the way are refused, not waited on.
  writeFile(base + "/e.txt", bytesOf("old"));
  ASSERT_EQ(reader::extractToFile(r.handle, 2, L"e.txt"), ZR_OK);
  EXPECT_TRUE(readFile(base + "/e.txt").empty());
  ASSERT_EQ(mkfifo((base + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(reader::extractToFile(r.handle, 2, L"fifo"), ZR_NOFILE);
  EXPECT_EQ(reader::extractToFile(r.handle, 2, L"sub"), ZR_NOFILE);
  EXPECT_EQ(reader::extractToFile(r.handle, 2, L"sub/"), ZR_ARGS);

  // To a handle: the content only, at the handle's position.
  auto out = yvplatform::FileHandle::create(tmp / "h.bin");
  ASSERT_TRUE(out->write("head:", 5));
  ASSERT_EQ(reader::extractToHandle(r.handle, 0, out.get()), ZR_OK);
  EXPECT_EQ(reader::extractToHandle(r.handle, 1, out.get()), ZR_OK);  // a folder: nothing
  EXPECT_EQ(reader::extractEntry(r.handle, 3, out.get(), 0, ZIP_HANDLE), ZR_OK);
  out->close();
  Bytes expected = bytesOf("head:");
  expected.insert(expected.end(), text.begin(), text.end());
  const Bytes bs = bytesOf("backslashes");
  expected.insert(expected.end(), bs.begin(), bs.end());
  EXPECT_EQ(readFile(tmp / "h.bin"), expected);
  EXPECT_EQ(reader::extractToHandle(r.handle, 0, nullptr), ZR_ARGS);
}

// Names that the guard leaves unsafe are refused: nothing lands outside the target.
TEST(ZipReader, ExtractionStaysInsideTarget) {
  TempFolder tmp;
  const std::string base = tmp / "target";
  ASSERT_TRUE(yvplatform::makeFolders(base));
  const char* names[] = {"../escape1.txt", "a/../../escape2.txt", "..\\escape3.txt", "/escape4.txt",
                         "C:\\escape5.txt", "a/..",  "..", "x/..\\..\\escape6.txt"};
  std::vector<RawEntry> entries;
  for (const char* n : names) entries.push_back(entry(n, "payload"));
  Reader r(rawArchive(entries));
  ASSERT_EQ(reader::setBaseDirectory(r.handle, W(base).c_str()), ZR_OK);
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
    ZipEntryInfo info;
    ASSERT_EQ(reader::getEntry(r.handle, i, &info), ZR_OK);
    const ZipResult res = reader::extractToFile(r.handle, i, info.name);
    EXPECT_TRUE(res == ZR_OK || res == ZR_ARGS) << names[i];
    if (nameOf(info).find("..") != std::string::npos) {
      EXPECT_EQ(res, ZR_ARGS) << names[i];
    }
  }
  // Everything that was written is below the target.
  for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path()))
    EXPECT_EQ(e.path().string().rfind(base, 0), 0U) << e.path();
  EXPECT_TRUE(yvplatform::pathExists(base + "/escape1.txt"));
  EXPECT_TRUE(yvplatform::pathExists(base + "/escape5.txt"));
  EXPECT_EQ(reader::setBaseDirectory(r.handle, L""), ZR_ARGS);
  EXPECT_EQ(reader::setBaseDirectory(r.handle, nullptr), ZR_ARGS);
}

// Paths have no fixed limit: a base folder far longer than 260 characters works.
TEST(ZipReader, LongPaths) {
  TempFolder tmp;
  std::string base = tmp.path();
  for (int i = 0; i < 12; ++i) base += "/" + std::string(40, static_cast<char>('a' + i));
  ASSERT_GT(base.size(), 500U);
  Reader r(rawArchive({entry("sub/file.txt", "deep"), entry(std::string(250, 'n'), "long name")}));
  ASSERT_EQ(reader::setBaseDirectory(r.handle, W(base).c_str()), ZR_OK);
  ZipEntryInfo info;
  ASSERT_EQ(reader::getEntry(r.handle, 0, &info), ZR_OK);
  ASSERT_EQ(reader::extractToFile(r.handle, 0, info.name), ZR_OK);
  EXPECT_EQ(readFile(base + "/sub/file.txt"), bytesOf("deep"));
  ASSERT_EQ(reader::getEntry(r.handle, 1, &info), ZR_OK);
  ASSERT_EQ(reader::extractToFile(r.handle, 1, info.name), ZR_OK);
  EXPECT_EQ(readFile(base + "/" + std::string(250, 'n')), bytesOf("long name"));
}
