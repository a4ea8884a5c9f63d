// Traditional encryption on both sides.
#include <set>

#include "ziptest.h"

using namespace yvzip;
using namespace ziptest;

// Entry 2 is the folder and has no content, so the reads use 0, 1 and 3: compressible text, noise
// and a single byte.
TEST(ZipCrypt, RoundTripAndWrongPasswords) {
  const Bytes text = sampleText(30000), noise = sampleNoise(5000);
  MemoryArchive a("s3cret");
  ASSERT_EQ(a.add("text.txt", text), ZR_OK);
  ASSERT_EQ(a.add("noise.zip", noise), ZR_OK);
  ASSERT_EQ(a.folder("dir"), ZR_OK);
  ASSERT_EQ(a.add("tiny.txt", bytesOf("x")), ZR_OK);
  const Bytes archive = a.bytes();

  Reader good(archive, "s3cret");
  Bytes got;
  EXPECT_EQ(good.content(0, &got), ZR_OK);
  EXPECT_EQ(got, text);
  EXPECT_EQ(good.content(1, &got), ZR_OK);
  EXPECT_EQ(got, noise);
  EXPECT_EQ(good.content(3, &got), ZR_OK);
  EXPECT_EQ(got, bytesOf("x"));

  // A wrong password is found by the check byte, or in 1 of 256 cases by the content.
  int refusedByCheck = 0;
  // Near misses of "s3cret" (other case, one character less, one more) stand beside no password
  // and an empty one.
  const char* passwords[] = {"wrong", "S3cret", "s3cre", "s3cret!", nullptr, ""};
  for (const char* pw : passwords) {
    Reader bad(archive, pw);
    for (int i : {0, 1, 3}) {
      const ZipResult r = bad.content(i, &got);
      EXPECT_NE(r, ZR_OK) << (pw ? pw : "(none)") << " " << i;
      refusedByCheck += r == ZR_PASSWORD;
    }
  }
  // Six passwords on three entries make 18 attempts. At least 11 must end in ZR_PASSWORD, which
  // leaves room for chance matches of the check byte.
  EXPECT_GT(refusedByCheck, 10);
}

TEST(ZipCrypt, RecordLayout) {
  const Bytes text = sampleText(20000), noise = sampleNoise(3000);
  TempFolder tmp;
  // A seekable file output: encrypted entries still use descriptors.
  const std::string plainPath = tmp / "plain.zip", lockedPath = tmp / "locked.zip";
  // The cast gives both pairs the type pair<string, const char*>; a bare nullptr would deduce
  // another type and the braced list would not compile.
  for (const auto& [path, pw] : {std::pair{plainPath, (const char*)nullptr}, std::pair{lockedPath, "pw"}}) {
    ZipArchiveHandle* h = writer::createArchive(W(path).c_str(), pw);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(writer::addMemory(h, L"t.txt", text.data(), static_cast<std::uint32_t>(text.size())), ZR_OK);
    ASSERT_EQ(writer::addMemory(h, L"n.gz", noise.data(), static_cast<std::uint32_t>(noise.size())), ZR_OK);
    ASSERT_EQ(writer::addFolder(h, L"d"), ZR_OK);
    ASSERT_EQ(writer::closeArchive(h), ZR_OK);
  }
  const Bytes lockedBytes = readFile(lockedPath);
  const auto plain = parseArchive(readFile(plainPath)), locked = parseArchive(lockedBytes);
  ASSERT_EQ(locked.size(), 3U);
  for (int i : {0, 1}) {
    SCOPED_TRACE(locked[i].name);
    // 9 is bit 0 (encrypted) plus bit 3 (sizes and CRC in a descriptor after the data).
    EXPECT_EQ(locked[i].flags, 9);
    EXPECT_EQ(locked[i].localFlags, 9);
    // The 12-byte encryption header counts as compressed data, while the uncompressed size and the
    // CRC describe the plain content.
    EXPECT_EQ(locked[i].compressedSize, plain[i].compressedSize + 12);
    EXPECT_EQ(locked[i].uncompressedSize, plain[i].uncompressedSize);
    EXPECT_EQ(locked[i].crc, plain[i].crc);
    EXPECT_EQ(get32(lockedBytes, locked[i].dataOffset + locked[i].compressedSize), 0x08074B50U);
  }
  EXPECT_EQ(locked[2].flags, 0);  // folders: no encryption, no header
  EXPECT_EQ(locked[2].compressedSize, 0U);

  // Encryption headers come from the operating system's generator: never the same twice.
  MemoryArchive a("pw");
  for (int i = 0; i < 8; ++i) ASSERT_EQ(a.add("e" + std::to_string(i) + ".gz", bytesOf("same content")), ZR_OK);
  const Bytes b = a.bytes();
  std::set<Bytes> headers;
  // Password and content are equal for all eight, so only random header bytes can tell them apart.
  // The twelfth byte is left out because it carries the check value.
  for (const auto& e : parseArchive(b))
    headers.insert(Bytes(b.begin() + static_cast<long>(e.dataOffset), b.begin() + static_cast<long>(e.dataOffset + 11)));
  EXPECT_EQ(headers.size(), 8U);
}

// An empty entry still carries the encryption header; a wrong password is refused there too.
TEST(ZipCrypt, EmptyEncryptedEntry) {
  TempFolder tmp;
  // The empty entry comes from a file because the writer refuses a memory source without a length.
  writeFile(tmp / "empty", {});
  MemoryArchive a("pw");
  ASSERT_EQ(writer::addFile(a.handle, L"empty.txt", W(tmp / "empty").c_str()), ZR_OK);
  const Bytes archive = a.bytes();
  // 12 bytes of header and 2 of deflate data make 14.
  EXPECT_EQ(parseArchive(archive)[0].compressedSize, 14U);  // header and an empty deflate stream
  Bytes got;
  EXPECT_EQ(Reader(archive, "pw").content(0, &got), ZR_OK);
  EXPECT_TRUE(got.empty());
  int refused = 0;
  // Any refusal counts, and one of the four passwords may pass by chance.
  for (const char* pw : {"a", "b", "c", "d"}) refused += Reader(archive, pw).content(0, &got) != ZR_OK;
  EXPECT_GE(refused, 3);
}
