// Running out of memory: every entry point gives ZR_NOALLOC or succeeds, never throws and
// leaks nothing (the asan preset checks the last). The allocation functions of this test
// program can be told to fail the Nth allocation of the calling thread; each call is run
// with N = 0, 1, ... until it gets through.
#include <cstdlib>
#include <new>

#include "ziptest.h"

using namespace yvzip;
using namespace ziptest;

namespace {

// Per thread, so arming one thread leaves the allocations of other threads alone. Both variables
// have constant initial values, so the operators below already work for allocations made before
// main.
thread_local bool tArmed = false;
thread_local long tLeft = 0;  // allocations that still succeed while armed

void* allocate(std::size_t size) {
  // The count drops only while armed and is tested before the decrement: with tLeft at 2, two
  // allocations succeed and the third throws. It then goes below zero, so later ones throw too
  // until the switch is off.
  if (tArmed && tLeft-- <= 0) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure here, while operator new must
  // return a non-null pointer even for size 0.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Goes through the same countdown, so code that uses the nothrow forms meets the same failure, as
// a null pointer instead of an exception.
void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
// All replaced forms of new get their memory from malloc, so each form of delete has to give it
// back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// While alive, the allocation after `successes` more on this thread fails, and all after it.
class FailingAllocations {
 public:
  explicit FailingAllocations(long successes) {
    tLeft = successes;
    tArmed = true;
  }
  // Only disarms; the next constructor sets the count anew. Because there is a single switch per
  // thread, holders must not be nested: the end of an inner one would disarm the outer.
  ~FailingAllocations() { tArmed = false; }
  // A copy's destructor would disarm while the first holder is still alive.
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// Runs call(n) for n = 0, 1, ... until it succeeds; every run before must give ZR_NOALLOC.
template <typename Call>
void untilItGetsThrough(const char* what, Call call) {
  // The call arms the failure itself, around just the code under test. The fatal assertions below
  // need a void function and leave only this one, so the caller goes on with its next case.
  SCOPED_TRACE(what);
  // The bound turns a call that keeps reporting ZR_NOALLOC into a test failure instead of an
  // endless loop.
  for (long n = 0; n < 100000; ++n) {
    const ZipResult r = call(n);
    if (r == ZR_OK) {
      // Success at n = 0 would mean that the call either allocated nothing or hid the failed
      // allocation.
      EXPECT_GT(n, 0) << "no allocation was made";
      return;
    }
    ASSERT_EQ(r, ZR_NOALLOC) << "with allocation " << n << " failing";
  }
  FAIL() << "never got through";
}

// Turns the result of a call that returns a handle into a ZipResult: a handle counts as success,
// and null is explained by the last result of the reader or writer.
ZipResult resultOf(ZipArchiveHandle* h, ZipResult last) { return h != nullptr ? ZR_OK : last; }

}  // namespace

TEST(ZipAllocation, WriterEntryPoints) {
  TempFolder tmp;
  const Bytes text = sampleText(40000);
  writeFile(tmp / "source.txt", text);
  const std::string archive = tmp / "out.zip";

  untilItGetsThrough("create in memory", [&](long n) {
    // Declared outside the inner block so that the handle can be examined and closed once
    // allocations work again.
    ZipArchiveHandle* h = nullptr;
    {
      FailingAllocations fail(n);
      h = writer::createArchiveFrom(nullptr, 1 << 16, ZIP_MEMORY, "secret");
    }
    const ZipResult r = resultOf(h, lastWriterResult());
    if (h) writer::closeArchive(h);
    return r;
  });
  // Converted up front: inside the armed block the string's own allocations would use up the count
  // and could throw out of the test.
  const std::wstring archiveName = W(archive);
  untilItGetsThrough("create a file", [&](long n) {
    ZipArchiveHandle* h = nullptr;
    {
      FailingAllocations fail(n);
      h = writer::createArchive(archiveName.c_str(), nullptr);
    }
    const ZipResult r = resultOf(h, lastWriterResult());
    if (h) writer::closeArchive(h);
    return r;
  });

  // An addition that runs out of memory leaves no trace: the archive still ends with the
  // entries added before.
  struct Addition {
    const char* what;
    const char* password;
    // A plain function pointer, which the lambdas without captures convert to, so the armed call
    // adds no allocation of its own.
    ZipResult (*add)(ZipArchiveHandle*, const std::wstring& source, const Bytes& text);
  };
  const Addition additions[] = {
      {"deflated memory", nullptr,
       [](ZipArchiveHandle* h, const std::wstring&, const Bytes& t) {
         return writer::addMemory(h, L"entry.txt", t.data(), static_cast<std::uint32_t>(t.size()));
       }},
      {"stored memory, encrypted", "secret",
       [](ZipArchiveHandle* h, const std::wstring&, const Bytes& t) {
         return writer::addMemory(h, L"entry.zip", t.data(), static_cast<std::uint32_t>(t.size()));
       }},
      {"file, encrypted", "secret",
       [](ZipArchiveHandle* h, const std::wstring& source, const Bytes&) {
         return writer::addFile(h, L"entry.txt", source.c_str());
       }},
      {"folder", nullptr,
       [](ZipArchiveHandle* h, const std::wstring&, const Bytes&) { return writer::addFolder(h, L"entry"); }},
  };
  const std::wstring source = W(tmp / "source.txt");
  for (const Addition& a : additions) {
    untilItGetsThrough(a.what, [&](long n) {
      ZipArchiveHandle* h = writer::createArchiveFrom(nullptr, 1 << 20, ZIP_MEMORY, a.password);
      // Added before the failure is armed, so this entry must be there whatever happens to the
      // second.
      EXPECT_EQ(writer::addMemory(h, L"first.txt", "first", 5), ZR_OK);
      ZipResult r;
      {
        FailingAllocations fail(n);
        r = a.add(h, source, text);
      }
      void* block = nullptr;
      std::uint32_t length = 0;
      EXPECT_EQ(writer::getMemory(h, &block, &length), ZR_OK);
      const auto* p = static_cast<const unsigned char*>(block);
      // Reads a copy of the archive block, taken before the writer is closed. After a failed
      // addition one entry is expected, after a successful one two.
      Reader back(Bytes(p, p + length), a.password);
      EXPECT_EQ(back.count(), r == ZR_OK ? 2 : 1);
      EXPECT_EQ(writer::closeArchive(h), ZR_OK);
      return r;
    });
  }
}

TEST(ZipAllocation, ReaderEntryPoints) {
  TempFolder tmp;
  const Bytes text = sampleText(40000);
  MemoryArchive a("secret");
  ASSERT_EQ(a.add("a.txt", text), ZR_OK);
  ASSERT_EQ(a.add("dir/b.txt", bytesOf("bee")), ZR_OK);
  const Bytes bytes = a.bytes();
  writeFile(tmp / "in.zip", bytes);

  const std::wstring archiveName = W(tmp / "in.zip");
  untilItGetsThrough("open a file", [&](long n) {
    ZipArchiveHandle* h = nullptr;
    {
      FailingAllocations fail(n);
      h = reader::openArchive(archiveName.c_str(), "secret");
    }
    const ZipResult r = resultOf(h, lastReaderResult());
    if (h) reader::closeArchive(h);
    return r;
  });
  untilItGetsThrough("open memory", [&](long n) {
    ZipArchiveHandle* h = nullptr;
    {
      FailingAllocations fail(n);
      h = reader::openArchiveFrom(bytes.data(), static_cast<std::uint32_t>(bytes.size()), ZIP_MEMORY, "secret");
    }
    const ZipResult r = resultOf(h, lastReaderResult());
    if (h) reader::closeArchive(h);
    return r;
  });

  // Everything a call takes is made before its allocations may fail.
  struct Arguments {
    std::wstring folder;
    std::wstring file;
    std::unique_ptr<yvplatform::FileHandle> out;
    // Larger than the 40000 bytes of a.txt, so the extraction to memory has room to spare.
    Bytes buffer;
  } args{W(tmp.path()), W(tmp / "x/b.txt"), nullptr, Bytes(50000)};
  struct Call {
    const char* what;
    ZipResult (*call)(ZipArchiveHandle*, Arguments&);
  };
  const Call calls[] = {
      {"getEntry",
       [](ZipArchiveHandle* h, Arguments&) {
         ZipEntryInfo info;
         return reader::getEntry(h, 1, &info);
       }},
      {"findEntry",
       [](ZipArchiveHandle* h, Arguments&) {
         ZipEntryInfo info;
         // The case differs from the stored dir/b.txt, so the loop gets through only if the lookup
         // ignores case.
         return reader::findEntry(h, L"DIR/B.TXT", true, nullptr, &info);
       }},
      {"setBaseDirectory",
       [](ZipArchiveHandle* h, Arguments& a) { return reader::setBaseDirectory(h, a.folder.c_str()); }},
      {"extractToMemory",
       [](ZipArchiveHandle* h, Arguments& a) {
         return reader::extractToMemory(h, 0, a.buffer.data(), static_cast<std::uint32_t>(a.buffer.size()));
       }},
      {"extractToFile", [](ZipArchiveHandle* h, Arguments& a) { return reader::extractToFile(h, 1, a.file.c_str()); }},
      {"extractToHandle", [](ZipArchiveHandle* h, Arguments& a) { return reader::extractToHandle(h, 0, a.out.get()); }},
  };
  for (const Call& c : calls) {
    untilItGetsThrough(c.what, [&](long n) {
      // A fresh reader for each run, so nothing a failed call left in the handle can help the next
      // attempt.
      Reader r(bytes, "secret");
      // Renewed before every run, also for calls that don't use it. extractToHandle is last in the
      // table, so no later run creates handle.txt again before its content is checked.
      args.out = yvplatform::FileHandle::create(tmp / "handle.txt");
      ZipResult result;
      {
        FailingAllocations fail(n);
        result = c.call(r.handle, args);
      }
      return result;
    });
  }
  // Lets go of the output handle before handle.txt is read back below.
  args.out.reset();
  const Bytes& got = args.buffer;
  // Only the first 40000 bytes of the 50000 byte buffer belong to the entry; the rest is not
  // compared.
  EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(text.size())), text);
  EXPECT_EQ(readFile(tmp / "x/b.txt"), bytesOf("bee"));
  EXPECT_EQ(readFile(tmp / "handle.txt"), text);
}
