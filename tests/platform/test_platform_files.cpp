// The platform's file, time and random primitives (the ZIP code stands on them).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/filetime.h"
#include "platform/random.h"
#include "tempfolder.h"
#include "testsupport.h"

using namespace yvplatform;

namespace {

using Bytes = std::vector<unsigned char>;

using yvtest::TempFolder;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Takes the fields as they stand, without applying a time zone, so LocalAndUtc can also use it to
// spell expected local times. Fields that cannot be converted fail the test, but the function
// still returns a value.
FILETIME utcTicks(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(y), st.wMonth = static_cast<WORD>(mo), st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h), st.wMinute = static_cast<WORD>(mi), st.wSecond = static_cast<WORD>(s);
  FILETIME ft;
  EXPECT_TRUE(systemTimeToFileTime(st, &ft));
  return ft;
}

// Counts for the whole process, so a test compares with a value it read beforehand. It is atomic
// because the replacement below can be called from any thread.
std::atomic<int> gTruncations{0};

}  // namespace

// Counts the process's truncations on the way to the C library's ftruncate.
extern "C" __attribute__((visibility("default"))) int ftruncate(int fd, off_t length) {
  using Truncate = int (*)(int, off_t);
  // RTLD_NEXT finds the next definition after this one, the C library's; an ordinary call by name
  // would come back to this function and recurse. The static limits the lookup to the first call.
  static const auto next = reinterpret_cast<Truncate>(dlsym(RTLD_NEXT, "ftruncate"));
  ++gTruncations;
  return next(fd, length);
}

// create truncates a file that exists and leaves a file it has just made alone (a second
// truncation costs nearly as much as the creation).
TEST(PlatformFile, CreateTruncatesOnlyExistingFiles) {
  TempFolder tmp;
  const std::string path = tmp / "f.txt";
  int before = gTruncations;
  auto made = FileHandle::create(path);
  ASSERT_TRUE(made);
  EXPECT_EQ(gTruncations, before);
  ASSERT_TRUE(made->write("old content", 11));
  ASSERT_TRUE(made->close());

  before = gTruncations;
  auto again = FileHandle::create(path, true);
  ASSERT_TRUE(again);
  EXPECT_EQ(gTruncations, before + 1);
  ASSERT_TRUE(again->write("new", 3));
  ASSERT_TRUE(again->close());
  // Without the truncation the shorter text would leave the old tail, and the file would read "new
  // content".
  EXPECT_EQ(readFile(path), bytesOf("new"));
}

TEST(PlatformFile, RefusesFoldersFifosAndDevicesAsSources) {
  TempFolder tmp;
  const std::string fifo = tmp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {tmp.path(), fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a plain
    // open would hang the test. The devices would open at once, so they have to be refused by
    // their type.
    EXPECT_EQ(FileHandle::openForRead(path), nullptr);  // must not block on the FIFO
  }
  // Nor does create truncate or block on them.
  EXPECT_EQ(FileHandle::create(fifo), nullptr);
  EXPECT_EQ(FileHandle::create("/dev/null"), nullptr);
  EXPECT_EQ(FileHandle::create(tmp.path()), nullptr);
}

TEST(PlatformFile, HandleReadsWritesSeeksAndProbesSeeking) {
  TempFolder tmp;
  const std::string path = tmp / "f.bin";
  auto out = FileHandle::create(path);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->isSeekable());
  ASSERT_TRUE(out->write("hello world", 11));
  std::uint64_t pos = 0;
  ASSERT_TRUE(out->seek(6, FileHandle::Whence::Begin, &pos));
  EXPECT_EQ(pos, 6U);
  ASSERT_TRUE(out->write("WORLD", 5));
  ASSERT_TRUE(out->close());

  auto in = FileHandle::openForRead(path);
  ASSERT_TRUE(in);
  std::uint64_t size = 0;
  ASSERT_TRUE(in->size(&size));
  EXPECT_EQ(size, 11U);
  char buf[32] = {};
  std::size_t got = 0;
  // Asks for 32 bytes where 11 - 6 = 5 are left: a short read at the end of the file is a success,
  // and got tells how much of the buffer is valid.
  ASSERT_TRUE(in->readAt(6, buf, sizeof buf, &got));
  EXPECT_EQ(got, 5U);
  EXPECT_EQ(std::string(buf, got), "WORLD");
  ASSERT_TRUE(in->position(&pos));
  EXPECT_EQ(pos, 0U);  // readAt leaves the position alone
  ASSERT_TRUE(in->read(buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "hello WORLD");

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto readEnd = FileHandle::adopt(fds[0], true);
  auto writeEnd = FileHandle::adopt(fds[1], true);
  EXPECT_FALSE(readEnd->isSeekable());
  EXPECT_FALSE(writeEnd->isSeekable());
  EXPECT_FALSE(writeEnd->position(&pos));
  // -1 is what open returns on failure; adopt answers it with null instead of a handle.
  EXPECT_EQ(FileHandle::adopt(-1, false), nullptr);
}

TEST(PlatformFile, InfoTimesAndAttributes) {
  TempFolder tmp;
  const std::string path = tmp / "t.txt";
  writeFile(path, bytesOf("x"));
  auto h = FileHandle::openForRead(path);
  ASSERT_TRUE(h);
  const FILETIME access = utcTicks(2020, 2, 29, 23, 59, 58);
  const FILETIME write = utcTicks(2021, 7, 1, 10, 20, 31);
  {
    // The times are set through a separate writable handle, and nothing reads the file between
    // this and statPath, since a read could move the access time.
    auto w = FileHandle::adopt(open(path.c_str(), O_WRONLY | O_CLOEXEC), true);
    ASSERT_TRUE(w->setTimes(&access, &write));
  }
  FileInfo info;
  ASSERT_TRUE(statPath(path, &info));
  EXPECT_EQ(toTicks(info.lastWriteTime), toTicks(write));
  EXPECT_EQ(toTicks(info.lastAccessTime), toTicks(access));
  EXPECT_EQ(info.size, 1U);
  EXPECT_TRUE(info.isRegular);
  EXPECT_EQ(info.attributes, kAttrArchive);
  chmod(path.c_str(), 0444);
  // h was opened before the chmod, so info has to ask for the file's present mode rather than one
  // remembered from the opening. A mode without write permission is reported as read-only.
  ASSERT_TRUE(h->info(&info));
  EXPECT_EQ(info.attributes, kAttrArchive | kAttrReadOnly);
  ASSERT_TRUE(statPath(tmp.path(), &info));
  EXPECT_TRUE(info.isFolder);
  EXPECT_EQ(info.attributes & kAttrFolder, kAttrFolder);
  EXPECT_FALSE(statPath(tmp / "missing", &info));
}

TEST(PlatformFile, FoldersMappingsAndTemporaryFiles) {
  TempFolder tmp;
  ASSERT_FALSE(tmp.path().empty());
  struct stat st {};
  ASSERT_EQ(stat(tmp.path().c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves the permission bits, and 0700 gives access
  // to the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700U);  // private

  EXPECT_TRUE(makeFolders(tmp / "a/b/c/"));
  EXPECT_TRUE(isFolder(tmp / "a/b/c"));
  EXPECT_TRUE(makeFolders(tmp / "a/b"));  // existing: fine
  writeFile(tmp / "file", bytesOf("data"));
  EXPECT_FALSE(makeFolders(tmp / "file/sub"));

  std::string path;
  auto t = makeTempFile(tmp.path(), "pre.", &path);
  ASSERT_TRUE(t);
  EXPECT_EQ(path.rfind(tmp / "pre.", 0), 0U);
  ASSERT_TRUE(t->write("mapped", 6));
  // The handle is still open, so the six bytes must have reached the file rather than wait in a
  // buffer, or the mapping would be too short.
  auto mapping = FileMapping::mapReadOnly(*t);
  ASSERT_TRUE(mapping);
  ASSERT_EQ(mapping->size(), 6U);
  EXPECT_EQ(std::memcmp(mapping->data(), "mapped", 6), 0);
  EXPECT_EQ(mapping->writableData(), nullptr);

  auto anon = FileMapping::anonymous(8192);
  ASSERT_TRUE(anon);
  ASSERT_NE(anon->writableData(), nullptr);
  // Anonymous memory starts out zeroed. Reading and then writing the last byte shows that the
  // whole requested range is usable.
  EXPECT_EQ(anon->data()[8191], 0);
  anon->writableData()[8191] = 1;
  EXPECT_EQ(FileMapping::anonymous(0), nullptr);
}

TEST(PlatformFile, ReplacingFileIsCompleteOrAbsent) {
  TempFolder tmp;
  const std::string target = tmp / "pkg.qpk";
  {
    auto f = ReplacingFile::create(target);
    ASSERT_TRUE(f);
    // The data is not under the target's name yet. Dropping f at this stage must also remove what
    // was written, which the empty folder shows below.
    ASSERT_TRUE(f->handle().write("half", 4));
    EXPECT_FALSE(pathExists(target));
  }  // dropped: nothing left behind
  EXPECT_FALSE(pathExists(target));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  ASSERT_TRUE(writeFileReplacing(target, "one", 3));
  EXPECT_EQ(readFile(target), bytesOf("one"));
  EXPECT_FALSE(writeFileReplacing(target, "two", 3, false));  // keeps the existing file
  EXPECT_EQ(readFile(target), bytesOf("one"));
  ASSERT_TRUE(writeFileReplacing(target, "three", 5));
  EXPECT_EQ(readFile(target), bytesOf("three"));
  // Only the target remains in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator()), 1);
}

TEST(PlatformFile, RenameAsideMovesAFolderWholeOrNothing) {
  TempFolder tmp;
  namespace fs = std::filesystem;
  ASSERT_TRUE(makeFolders(tmp / "app/res"));
  ASSERT_TRUE(writeFileReplacing(tmp / "app/res/a.txt", "a", 1));
  fs::create_symlink(tmp / "app", tmp / "link");
  ASSERT_TRUE(writeFileReplacing(tmp / "file", "f", 1));
  // Not a link, a file, a missing name, nor a folder into itself ("app/" reserves its new
  // name inside app): none moves, and none leaves its reserved name behind.
  std::string aside;
  for (const char* name : {"link", "file", "missing", "app/"})
    EXPECT_FALSE(renameAside(tmp / name, ".gone-", &aside)) << name;
  const auto count = [](const std::string& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  };
  // These are app, link and file; a reserved name left behind would make it four. In app only res
  // may remain.
  EXPECT_EQ(count(tmp.path()), 3);
  EXPECT_EQ(count(tmp / "app"), 1);

  ASSERT_TRUE(renameAside(tmp / "app", ".gone-", &aside));
  EXPECT_FALSE(pathExists(tmp / "app"));
  EXPECT_EQ(fs::path(aside).parent_path(), fs::path(tmp.path()));
  EXPECT_TRUE(fs::path(aside).filename().string().starts_with(".gone-")) << aside;
  EXPECT_EQ(readFile(aside + "/res/a.txt"), bytesOf("a"));
}

TEST(PlatformRandom, BytesDifferBetweenCalls) {
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_TRUE(randomBytes(a, sizeof a));
  ASSERT_TRUE(randomBytes(b, sizeof b));
  // Two runs of 32 random bytes are equal with a chance of 1 in 2^256, so equality means the
  // source repeats itself.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_TRUE(randomBytes(nullptr, 0));
}

TEST(PlatformTime, CalendarAndUnixConversions) {
  const FILETIME epoch = utcTicks(1970, 1, 1, 0, 0, 0);
  EXPECT_EQ(toTicks(epoch), kUnixEpochTicks);
  EXPECT_EQ(ticksToUnix(toTicks(utcTicks(2021, 7, 1, 10, 20, 31))), 1625134831);
  EXPECT_EQ(unixToTicks(1625134831), toTicks(utcTicks(2021, 7, 1, 10, 20, 31)));
  // One second before the Unix epoch: the difference has to be signed, or -1 would turn into a
  // huge positive number.
  EXPECT_EQ(ticksToUnix(toTicks(utcTicks(1969, 12, 31, 23, 59, 59))), -1);

  SYSTEMTIME st;
  ASSERT_TRUE(fileTimeToSystemTime(utcTicks(2024, 2, 29, 13, 14, 15), &st));
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(st.wHour, 13);

  FILETIME ft;
  // Each bad time is copied from a valid one, so the one changed field is the reason for the
  // refusal.
  SYSTEMTIME bad = st;
  bad.wYear = 2023;  // 29 February 2023 does not exist
  EXPECT_FALSE(systemTimeToFileTime(bad, &ft));
  bad = st;
  bad.wHour = 24;
  EXPECT_FALSE(systemTimeToFileTime(bad, &ft));
}

TEST(PlatformTime, DosDateTime) {
  SYSTEMTIME st;
  st.wYear = 2021, st.wMonth = 7, st.wDay = 1, st.wHour = 10, st.wMinute = 20, st.wSecond = 31;
  WORD date = 0, time = 0;
  toDosDateTime(st, &date, &time);
  // DOS time counts seconds in steps of two: 31 is stored as 15 and comes back as 30. The hour
  // starts at bit 11 and the minute at bit 5. The date counts years from 1980, so 2021 is 41.
  EXPECT_EQ(time, 10 << 11 | 20 << 5 | 15);
  EXPECT_EQ(date, (2021 - 1980) << 9 | 7 << 5 | 1);
  SYSTEMTIME back;
  ASSERT_TRUE(fromDosDateTime(date, time, &back));
  EXPECT_EQ(back.wSecond, 30);
  EXPECT_EQ(back.wHour, 10);

  st.wYear = 1975;  // before the DOS epoch: its first moment
  toDosDateTime(st, &date, &time);
  // Day and month count from 1, so 1 January 1980 is 33, not 0.
  EXPECT_EQ(date, 1 << 5 | 1);
  EXPECT_EQ(time, 0);

  EXPECT_FALSE(fromDosDateTime(0, 0, &back));                          // month 0
  EXPECT_FALSE(fromDosDateTime((41 << 9) | (2 << 5) | 30, 0, &back));  // 30 February
  // 0x21 is the valid date 1 January 1980, so hour 24 is what gets refused; the hour's five bits
  // could hold up to 31.
  EXPECT_FALSE(fromDosDateTime(0x21, 24 << 11, &back));
}

// Berlin is one hour ahead of UTC in winter, two in summer.
TEST(PlatformTime, LocalAndUtc) {
  // The local conversions depend on the time zone, so it must be set before the first of them and
  // stay set to the end of the test.
  const yvtest::ScopedTimeZone zone("Europe/Berlin");
  const FILETIME summerUtc = utcTicks(2021, 7, 1, 10, 20, 31);
  FILETIME local, back;
  ASSERT_TRUE(fileTimeToLocalFileTime(summerUtc, &local));
  EXPECT_EQ(toTicks(local), toTicks(utcTicks(2021, 7, 1, 12, 20, 31)));
  ASSERT_TRUE(localFileTimeToFileTime(local, &back));
  EXPECT_EQ(toTicks(back), toTicks(summerUtc));

  const FILETIME winterUtc = utcTicks(2021, 1, 15, 23, 30, 0);
  ASSERT_TRUE(fileTimeToLocalFileTime(winterUtc, &local));
  // The added hour crosses midnight: 23:30 on the 15th becomes 00:30 on the 16th.
  EXPECT_EQ(toTicks(local), toTicks(utcTicks(2021, 1, 16, 0, 30, 0)));
  ASSERT_TRUE(localFileTimeToFileTime(local, &back));
  EXPECT_EQ(toTicks(back), toTicks(winterUtc));

  // The current local and UTC calendar times are the zone's offset apart.
  SYSTEMTIME nowLocal, nowUtc;
  getLocalTime(&nowLocal);
  getSystemTime(&nowUtc);
  FILETIME a, b;
  nowLocal.wMilliseconds = nowUtc.wMilliseconds = 0;
  ASSERT_TRUE(systemTimeToFileTime(nowLocal, &a));
  ASSERT_TRUE(systemTimeToFileTime(nowUtc, &b));
  const std::int64_t diff = ticksToUnix(toTicks(a)) - ticksToUnix(toTicks(b));
  // One or two hours, depending on the season of the run. The clocks are read one after the other,
  // so a second may tick over in between and give 7199 instead of 7200; hence the tolerance.
  EXPECT_TRUE(std::llabs(diff - 3600) <= 2 || std::llabs(diff - 7200) <= 2) << diff;
  EXPECT_LE(std::llabs(ticksToUnix(toTicks(currentFileTime())) - static_cast<std::int64_t>(std::time(nullptr))), 2);
}
