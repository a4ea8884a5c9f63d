// Result texts, the two last results and the handle checks every call makes.
#include <atomic>
#include <thread>

#include "ziptest.h"

using namespace yvzip;
using namespace ziptest;

TEST(ZipResults, MessageTexts) {
  char narrow[64];
  wchar_t wide[64];
  EXPECT_EQ(writer::resultMessage(ZR_NOTFOUND, narrow, 10), 29U);
  EXPECT_STREQ(narrow, "File not ");
  EXPECT_EQ(reader::resultMessage(ZR_NOTFOUND, wide, 10), 29U);
  EXPECT_STREQ(wide, L"File not ");
  EXPECT_EQ(writer::resultMessage(ZR_OK, narrow, sizeof narrow), 7U);
  EXPECT_STREQ(narrow, "Success");
  EXPECT_EQ(writer::resultMessage(ZR_NODUPH, narrow, sizeof narrow), 24U);
  EXPECT_STREQ(narrow, "Culdn't duplicate handle");
  // The password text exists on the reader side only.
  writer::resultMessage(ZR_PASSWORD, narrow, sizeof narrow);
  EXPECT_STREQ(narrow, "unknown zip result code");
  reader::resultMessage(ZR_PASSWORD, wide, 64);
  EXPECT_STREQ(wide, L"Correct password required");
  reader::resultMessage(0x12345, wide, 64);
  EXPECT_STREQ(wide, L"unknown zip result code");
  narrow[0] = 'x';
  EXPECT_EQ(writer::resultMessage(ZR_FLATE, narrow, 0), 41U);
  EXPECT_EQ(narrow[0], 'x');
  EXPECT_EQ(writer::resultMessage(ZR_FLATE, nullptr, 64), 41U);
  EXPECT_EQ(writer::resultMessage(ZR_FLATE, narrow, 1), 41U);
  EXPECT_STREQ(narrow, "");
}

TEST(ZipResults, LastResultsAndHandleChecks) {
  EXPECT_FALSE(reader::isReaderHandle(nullptr));
  EXPECT_FALSE(writer::isWriterHandle(nullptr));
  EXPECT_EQ(writer::addFolder(nullptr, L"x"), ZR_ARGS);
  EXPECT_EQ(lastWriterResult(), ZR_ARGS);
  // 1 stands for the side's last result.
  EXPECT_EQ(writer::resultMessage(ZR_RECENT, nullptr, 0), 24U);  // "Caller: faulty arguments"

  MemoryArchive a;
  ASSERT_EQ(a.folder("d"), ZR_OK);
  EXPECT_EQ(lastWriterResult(), ZR_OK);
  Reader r(a.bytes());
  ASSERT_NE(r.handle, nullptr);
  EXPECT_TRUE(reader::isReaderHandle(r.handle));
  EXPECT_FALSE(writer::isWriterHandle(r.handle));

  ZipEntryInfo info;
  Bytes buf(10);
  EXPECT_EQ(reader::getEntry(a.handle, 0, &info), ZR_ZMODE);  // a writer handle on the reader side
  EXPECT_EQ(lastReaderResult(), ZR_ZMODE);
  EXPECT_EQ(reader::extractToMemory(a.handle, 0, buf.data(), 10), ZR_ZMODE);
  EXPECT_EQ(reader::closeArchive(a.handle), ZR_ZMODE);  // and nothing freed
  EXPECT_EQ(writer::addFolder(r.handle, L"x"), ZR_ZMODE);
  EXPECT_EQ(lastWriterResult(), ZR_ZMODE);
  EXPECT_EQ(writer::closeArchive(r.handle), ZR_ZMODE);
  EXPECT_EQ(reader::getEntry(nullptr, 0, &info), ZR_ARGS);
  EXPECT_EQ(lastReaderResult(), ZR_ARGS);
  EXPECT_EQ(reader::extractEntry(nullptr, 0, buf.data(), 10, 9), ZR_ARGS);
  EXPECT_EQ(reader::extractEntry(a.handle, 0, buf.data(), 10, 9), ZR_ZMODE);
  wchar_t wide[64];
  reader::resultMessage(ZR_RECENT, wide, 64);
  EXPECT_STREQ(wide, L"Caller: mixing creation and opening of zip");
  EXPECT_EQ(reader::getEntry(r.handle, 0, &info), ZR_OK);
  EXPECT_EQ(lastReaderResult(), ZR_OK);
}

// Calls on many threads, each with its own handles, share the last results without a race.
TEST(ZipResults, LastResultsAcrossThreads) {
  // A zone that is set: without TZ the C library reads the zone file again on every local
  // time conversion, under a lock of its own that the thread sanitizer cannot see.
  const yvtest::ScopedTimeZone zone("Europe/Berlin");
  const Bytes archive = [] {
    MemoryArchive a;
    a.add("a.txt", sampleText(5000));
    return a.bytes();
  }();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Reader r(archive);
        Bytes got;
        if (r.content(0, &got) != ZR_OK) ++failures;
        MemoryArchive w;
        if (w.add("x" + std::to_string(t), got) != ZR_OK) ++failures;
        const ZipResult last = lastReaderResult();
        if (last != ZR_OK && last != ZR_MORE) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}
