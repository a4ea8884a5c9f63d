// Interoperability with the real peers on the machine: Info-ZIP zip, unzip and zipinfo,
// and Python's zipfile. Both directions, with and without encryption.
#include <map>
#include <sstream>

#include "childprocess.h"
#include "ziptest.h"

using namespace yvzip;
using namespace ziptest;

namespace {

// Lists an archive with Python and writes each entry's content to <out>/<index>.
// Names are printed as their raw bytes: our writer never sets the UTF-8 flag, so
// zipfile decodes them as CP437, which maps back to the same bytes.
const char* kPythonRead = R"(
import sys, os, zipfile
path, out, pwd = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(path) as z:
    if pwd:
        z.setpassword(pwd.encode())
    for i, info in enumerate(z.infolist()):
        raw = info.filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
        data = b'' if info.is_dir() else z.read(info)
        with open(os.path.join(out, str(i)), 'wb') as f:
            f.write(data)
        print(raw.hex(), info.flag_bits, info.compress_type, int(info.is_dir()))
)";

// Writes an archive with Python: kind, output, then name and path pairs.
const char* kPythonWrite = R"(
import sys, zipfile
kind, out, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
pairs = list(zip(rest[0::2], rest[1::2]))
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
if kind == 'descriptor':
    with open(out, 'wb') as raw:
        with zipfile.ZipFile(Unseekable(raw), 'w', zipfile.ZIP_DEFLATED) as z:
            for name, path in pairs:
                with z.open(name, 'w') as f, open(path, 'rb') as src:
                    f.write(src.read())
else:
    mode = 'w'
    if kind == 'prefix':
        with open(out, 'wb') as f:
            f.write(b'#!/bin/sh\necho a self-extracting stub\nexit 0\n' * 40)
        mode = 'a'
    method = zipfile.ZIP_STORED if kind == 'stored' else zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(out, mode, method) as z:
        for name, path in pairs:
            if name.endswith('/'):
                z.writestr(name, b'')
            else:
                z.write(path, arcname=name)
        z.comment = b'written by zipfile'
)";

struct SourceFile {
  std::string name;  // entry name, UTF-8
  Bytes content;
};

// Order matters: the tests match entries to this list by index, and WeReadInfoZipArchives takes
// files[0] as the text. The list mixes compressible text, noise, an empty file, nested folders and
// a name with a space and non-ASCII characters.
std::vector<SourceFile> sampleTree() {
  return {
      {"text.txt", sampleText(200000)},
      {"noise.bin", sampleNoise(50000)},
      {"inner.zip", sampleNoise(3000, 3)},
      {"empty.txt", {}},
      {"sub/deeper/nested.txt", sampleText(5000, 9)},
      {"caf\xc3\xa9/na\xc3\xafve \xe6\x96\x87.txt", sampleText(777, 4)},
  };
}

// Parents stand before their children. A folder added here is created on disk by writeTree and
// stored as an entry by addTree, so it also raises the entry counts the tests expect.
const char* kFolders[] = {"sub", "sub/deeper", "caf\xc3\xa9"};

// Folders are made first so that each file has a place to go. All of kFolders is created, even
// when the given files use none of them.
void writeTree(const std::string& root, const std::vector<SourceFile>& files) {
  for (const char* f : kFolders) std::filesystem::create_directories(root + "/" + f);
  for (const auto& f : files) writeFile(root + "/" + f.name, f.content);
}

// Adds the tree to a writer: files, then folder entries.
void addTree(ZipArchiveHandle* h, const std::string& root, const std::vector<SourceFile>& files) {
  // Files go in before folders, so entry i is files[i] and folder k is entry files.size() + k; the
  // Python checks index by this. A failed ASSERT leaves only this helper, and the calling test
  // goes on to its next statement.
  for (const auto& f : files)
    ASSERT_EQ(writer::addFile(h, W(f.name).c_str(), W(root + "/" + f.name).c_str()), ZR_OK) << f.name;
  for (const char* f : kFolders) ASSERT_EQ(writer::addFolder(h, W(f).c_str()), ZR_OK);
}

// One line printed by kPythonRead, together with the content file of the same index.
struct PythonEntry {
  std::string name;
  int flags = 0;
  int method = 0;
  bool folder = false;
  Bytes content;
};

std::vector<PythonEntry> readWithPython(const std::string& archive, const std::string& outDir,
                                        const std::string& password, int* exitCode = nullptr) {
  // The script opens its output files inside this folder and does not create it. An empty password
  // is false in Python, so the script then sets none.
  std::filesystem::create_directories(outDir);
  const RunResult r = python(kPythonRead, {archive, outDir, password});
  if (exitCode) *exitCode = r.exitCode;
  std::vector<PythonEntry> out;
  // A failed script gives an empty list, whatever it printed before. Callers that expect the
  // failure pass exitCode to see it; the others notice the wrong entry count.
  if (r.exitCode != 0) return out;
  std::istringstream lines(r.output);
  std::string hexName;
  // Hex names hold no blanks, so >> splits the fields correctly even for the name with a space in
  // it. The line number i is also the name of the file with the entry's content; the script writes
  // one for folders too, an empty one.
  for (int i = 0; lines >> hexName; ++i) {
    PythonEntry e;
    lines >> e.flags >> e.method >> e.folder;
    // Two hex digits make one byte: "7375622f" becomes 73, 75, 62, 2f, which is "sub/".
    for (std::size_t k = 0; k + 1 < hexName.size(); k += 2)
      e.name.push_back(static_cast<char>(std::stoi(hexName.substr(k, 2), nullptr, 16)));
    e.content = readFile(outDir + "/" + std::to_string(i));
    out.push_back(e);
  }
  return out;
}

// Everything our reader finds: entry name to content (folders map to nothing).
std::map<std::string, Bytes> readWithUs(const std::string& archive, const char* password, bool viaFiles,
                                        const std::string& scratch) {
  std::map<std::string, Bytes> out;
  ZipArchiveHandle* h = reader::openArchive(W(archive).c_str(), password);
  EXPECT_NE(h, nullptr) << archive;
  // ASSERT macros need a function returning void, so a failed open is reported by EXPECT and left
  // by hand here.
  if (h == nullptr) return out;
  ZipEntryInfo info;
  // Index -1 asks for the archive as a whole: info.index then holds the number of entries.
  EXPECT_EQ(reader::getEntry(h, -1, &info), ZR_OK);
  const int count = info.index;
  // The names passed to extractToFile are relative, so the base folder has to be set before the
  // loop.
  if (viaFiles) {
    EXPECT_EQ(reader::setBaseDirectory(h, W(scratch).c_str()), ZR_OK);
  }
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(reader::getEntry(h, i, &info), ZR_OK);
    const std::string name = yvplatform::toUtf8(info.name);
    if (info.attributes & kZipAttrFolder) {
      // Naming the key is enough to insert it with empty content, so callers can check that a
      // folder entry was found.
      out[name];
      continue;
    }
    if (viaFiles) {
      EXPECT_EQ(reader::extractToFile(h, i, info.name), ZR_OK) << name;
      out[name] = readFile(scratch + "/" + name);
    } else {
      // The spare byte keeps the buffer from being empty when the entry is: empty.txt gets 1 byte,
      // text.txt 200,001. It is dropped again before the content is compared.
      Bytes content(static_cast<std::size_t>(info.uncompressedSize) + 1);
      EXPECT_EQ(reader::extractToMemory(h, i, content.data(), static_cast<std::uint32_t>(content.size())), ZR_OK)
          << name;
      content.pop_back();
      out[name] = content;
    }
  }
  EXPECT_EQ(reader::closeArchive(h), ZR_OK);
  return out;
}

// The check runs one way: each source file must be there with its exact content, while further
// entries such as folders are ignored. A missing name ends the helper before the end iterator
// would be dereferenced.
void expectTree(const std::map<std::string, Bytes>& got, const std::vector<SourceFile>& files) {
  for (const auto& f : files) {
    auto it = got.find(f.name);
    ASSERT_NE(it, got.end()) << f.name;
    EXPECT_EQ(it->second, f.content) << f.name;
  }
}

// Each test gets a new fixture, and so its own temporary folder with a fresh tree under src. The
// zone is declared first, so it is set before the other members exist and restored after they are
// gone.
class ZipInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing tool fails the test instead of skipping it. The fatal failure returns from SetUp,
    // and the test body is then not run.
    for (const char* p : {"zip", "unzip", "zipinfo", "python3"})
      if (!onPath(p)) GTEST_FAIL() << p << " is not installed (scripts/setup.sh installs it)";
    files = sampleTree();
    writeTree(tmp / "src", files);
  }
  // Peers and we take the DOS field as local time: a zone with summer time shows a mix-up.
  const yvtest::ScopedTimeZone zone{"Europe/Berlin"};
  TempFolder tmp;
  std::vector<SourceFile> files;
};

}  // namespace

// Our archives on every kind of output pass unzip -t, show the expected records in
// zipinfo -v and read back byte-exact with Python.
TEST_F(ZipInterop, PeersReadOurArchives) {
  const std::string src = tmp / "src";
  // A file by name.
  {
    ZipArchiveHandle* h = writer::createArchive(W(tmp / "file.zip").c_str(), nullptr);
    addTree(h, src, files);
    ASSERT_EQ(writer::closeArchive(h), ZR_OK);
  }
  // Memory, saved afterwards.
  {
    // The size passed, 1 << 22 or 4,194,304 bytes, is far above the 258,777 bytes of content in
    // the tree.
    ZipArchiveHandle* h = writer::createArchiveFrom(nullptr, 1U << 22, ZIP_MEMORY, nullptr);
    addTree(h, src, files);
    void* block = nullptr;
    std::uint32_t length = 0;
    // The block is saved before the close, so what getMemory hands out must already be a whole
    // archive, and the test does not rely on the block outliving the handle.
    ASSERT_EQ(writer::getMemory(h, &block, &length), ZR_OK);
    const auto* p = static_cast<const unsigned char*>(block);
    writeFile(tmp / "memory.zip", Bytes(p, p + length));
    ASSERT_EQ(writer::closeArchive(h), ZR_OK);
  }
  // A pipe: data descriptors.
  {
    PipeSink sink;
    ZipArchiveHandle* h = writer::createArchiveFrom(sink.writeEnd.get(), 0, ZIP_HANDLE, nullptr);
    addTree(h, src, files);
    EXPECT_EQ(writer::closeArchive(h), ZR_OK);
    // The pipe is collected only after the close, so that the bytes written by the close are
    // included.
    writeFile(tmp / "pipe.zip", sink.finish());
  }

  for (const char* name : {"file.zip", "memory.zip", "pipe.zip"}) {
    SCOPED_TRACE(name);
    const std::string archive = tmp / name;
    // Only the pipe cannot be rewound to fill in sizes, so two of the zipinfo expectations below
    // depend on this.
    const bool descriptors = std::string(name) == "pipe.zip";
    const RunResult test = run({"unzip", "-t", archive});
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

    const RunResult info = run({"zipinfo", "-v", archive});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    // The needles repeat zipinfo's column spacing exactly; one blank more or less and the count
    // drops to 0.
    auto occurrences = [&](const std::string& needle) {
      int n = 0;
      for (auto at = info.output.find(needle); at != std::string::npos; at = info.output.find(needle, at + 1)) ++n;
      return n;
    };
    // Six files and three folders make 9. The deflation count below is 5, one less than the files,
    // because inner.zip is stored and folders are not deflated.
    const int entries = static_cast<int>(files.size() + std::size(kFolders));
    EXPECT_EQ(occurrences(std::string("extended local header:                          ") +
                          (descriptors ? "yes" : "no")),
              entries)
        << info.output;
    EXPECT_EQ(occurrences("file security status:                           not encrypted"), entries);
    // The 5 bytes are one flag byte and a 4-byte modification time.
    EXPECT_EQ(occurrences("A subfield with ID 0x5455 (universal time) and 5 data bytes"), entries) << info.output;
    EXPECT_EQ(occurrences("file system or operating system of origin:      NTFS"), entries);
    // Flag bit 1 (maximum compression) reaches the central header only where the local
    // header could be rewritten.
    EXPECT_EQ(occurrences(std::string("compression sub-type (deflation):               ") +
                          (descriptors ? "normal" : "maximum")),
              static_cast<int>(files.size()) - 1);
    // Peers take the DOS field as local time: it must agree with the UT field shown in
    // local time (seconds rounded down to even).
    std::vector<std::string> dosTimes, utLocalTimes;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
      // The labels wanted here end in "):", and their value starts at the first character after it
      // that is not a blank.
      const auto colon = line.find("): ");
      if (colon == std::string::npos) continue;
      std::string value = line.substr(line.find_first_not_of(' ', colon + 2));
      if (line.find("modified on (DOS date/time)") != std::string::npos) dosTimes.push_back(value);
      // The UT time counts only where the line ends in " local". Those 6 characters are cut off so
      // that the rest compares directly with the DOS text; the size test keeps the subtraction
      // from wrapping on short values.
      if (line.find("(UT extra field modtime)") != std::string::npos && value.size() > 6 &&
          value.compare(value.size() - 6, 6, " local") == 0)
        utLocalTimes.push_back(value.substr(0, value.size() - 6));
    }
    // Equal counts are needed before the two lists are compared by index.
    ASSERT_EQ(dosTimes.size(), static_cast<std::size_t>(entries));
    ASSERT_EQ(utLocalTimes.size(), static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < dosTimes.size(); ++i) {
      std::string ut = utLocalTimes[i];
      ASSERT_GE(ut.size(), 2U);
      // Changing the last digit is enough, since every ten is even: 31 becomes 30 and 59 becomes
      // 58.
      ut.back() = static_cast<char>('0' + (ut.back() - '0') / 2 * 2);
      EXPECT_EQ(dosTimes[i], ut);
    }

    // Each archive gets its own output folder, because the content files are named by index alone
    // and would otherwise mix.
    const auto py = readWithPython(archive, tmp / (std::string(name) + ".py"), "");
    ASSERT_EQ(py.size(), static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(py[i].name, files[i].name);
      EXPECT_EQ(py[i].content, files[i].content) << files[i].name;
      EXPECT_EQ(py[i].flags & 0x800, 0);
      // noise.bin and inner.zip both hold noise, yet only inner.zip is expected stored (0).
      // noise.bin and even empty.txt are expected deflated (8).
      EXPECT_EQ(py[i].method, files[i].name == "inner.zip" ? 0 : 8);
    }
    for (std::size_t i = 0; i < std::size(kFolders); ++i) {
      // addFolder was given the names without a slash, and the stored names must end in one.
      EXPECT_EQ(py[files.size() + i].name, std::string(kFolders[i]) + "/");
      EXPECT_TRUE(py[files.size() + i].folder);
    }
  }

  // unzip extracts the ASCII-named files byte-exact, with their modification times.
  const RunResult x = run({"unzip", "-q", "-o", tmp / "file.zip", "-d", tmp / "unzipped"});
  EXPECT_EQ(x.exitCode, 0) << x.output;
  for (const auto& f : files) {
    // The one non-ASCII name in the tree contains the byte 0xC3. A new name with other non-ASCII
    // characters would need a wider test here.
    if (f.name.find('\xc3') != std::string::npos) continue;
    EXPECT_EQ(readFile(tmp / ("unzipped/" + f.name)), f.content) << f.name;
    yvplatform::FileInfo a, b;
    ASSERT_TRUE(yvplatform::statPath(src + "/" + f.name, &a));
    ASSERT_TRUE(yvplatform::statPath(tmp / ("unzipped/" + f.name), &b));
    // Times are compared in whole seconds, the resolution of the UT field; the file system may
    // keep finer ones.
    EXPECT_EQ(yvplatform::ticksToUnix(yvplatform::toTicks(a.lastWriteTime)),
              yvplatform::ticksToUnix(yvplatform::toTicks(b.lastWriteTime)));
  }
}

TEST_F(ZipInterop, PeersReadOurEncryptedArchives) {
  ZipArchiveHandle* h = writer::createArchive(W(tmp / "locked.zip").c_str(), "Pass w0rd");
  addTree(h, tmp / "src", files);
  ASSERT_EQ(writer::closeArchive(h), ZR_OK);
  const std::string archive = tmp / "locked.zip";

  const RunResult good = run({"unzip", "-t", "-P", "Pass w0rd", archive});
  EXPECT_EQ(good.exitCode, 0) << good.output;
  // Only the case of the first letter differs. Six entries are encrypted, so a chance match of one
  // check byte does not make the whole run succeed.
  const RunResult bad = run({"unzip", "-t", "-P", "pass w0rd", archive});
  EXPECT_NE(bad.exitCode, 0) << bad.output;
  const RunResult info = run({"zipinfo", "-v", archive});
  // The blanks run right up to "encrypted", so the "not encrypted" lines of the folders do not
  // match.
  EXPECT_NE(info.output.find("file security status:                           encrypted"), std::string::npos);

  const auto py = readWithPython(archive, tmp / "py", "Pass w0rd");
  ASSERT_EQ(py.size(), files.size() + std::size(kFolders));
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(py[i].content, files[i].content) << files[i].name;
    // Bits 0 and 3 must both be set: encrypted, and with a descriptor although this output is a
    // seekable file.
    EXPECT_EQ(py[i].flags & 9, 9);
  }
  EXPECT_EQ(py[files.size()].flags & 1, 0);  // folders are not encrypted
  int exitCode = 0;
  readWithPython(archive, tmp / "pybad", "wrong", &exitCode);
  EXPECT_NE(exitCode, 0);
}

TEST_F(ZipInterop, WeReadInfoZipArchives) {
  const std::string src = tmp / "src";
  RunOptions inSrc;
  inSrc.cwd = src;
  // Running inside src with "." gives entry names relative to the tree, the same as in files. The
  // three archives are deflated, encrypted and, with -0, stored.
  ASSERT_EQ(run({"zip", "-q", "-r", tmp / "iz.zip", "."}, inSrc).exitCode, 0);
  ASSERT_EQ(run({"zip", "-q", "-r", "-P", "zippy", tmp / "izp.zip", "."}, inSrc).exitCode, 0);
  ASSERT_EQ(run({"zip", "-q", "-r", "-0", tmp / "iz0.zip", "."}, inSrc).exitCode, 0);
  expectTree(readWithUs(tmp / "iz.zip", nullptr, false, ""), files);
  expectTree(readWithUs(tmp / "iz.zip", nullptr, true, tmp / "x1"), files);
  expectTree(readWithUs(tmp / "iz0.zip", nullptr, false, ""), files);
  expectTree(readWithUs(tmp / "izp.zip", "zippy", false, ""), files);
  expectTree(readWithUs(tmp / "izp.zip", "zippy", true, tmp / "x2"), files);

  // A wrong password: refused (by the check byte, or by the content when it matches by chance).
  ZipArchiveHandle* h = reader::openArchive(W(tmp / "izp.zip").c_str(), "zippY");
  ASSERT_NE(h, nullptr);
  int index = -1;
  ZipEntryInfo info;
  ASSERT_EQ(reader::findEntry(h, L"text.txt", false, &index, &info), ZR_OK);
  // The buffer holds the whole entry. With a smaller one ZR_MORE would also differ from ZR_OK and
  // pass for a refusal.
  Bytes buf(static_cast<std::size_t>(info.uncompressedSize));
  EXPECT_NE(reader::extractToMemory(h, index, buf.data(), static_cast<std::uint32_t>(buf.size())), ZR_OK);
  reader::closeArchive(h);

  // Streaming: "zip - -" into a file writes ZIP64 sizes into the local header (and ZIP64
  // end records) while the central directory is 32-bit; into a pipe it uses descriptors.
  const Bytes& text = files[0].content;
  RunOptions streamToFile;
  streamToFile.stdinPath = src + "/text.txt";
  streamToFile.stdoutPath = tmp / "stream.zip";
  // In the pipe run below the captured output is the archive itself, so messages from stderr must
  // stay out of it.
  streamToFile.captureStderr = false;
  ASSERT_EQ(run({"zip", "-q", "-", "-"}, streamToFile).exitCode, 0);
  RunOptions streamToPipe = streamToFile;
  // Without an output path the child writes to a pipe and the archive comes back in piped.output.
  streamToPipe.stdoutPath.clear();
  const RunResult piped = run({"zip", "-q", "-", "-"}, streamToPipe);
  ASSERT_EQ(piped.exitCode, 0);
  writeFile(tmp / "streampipe.zip", Bytes(piped.output.begin(), piped.output.end()));
  for (const char* name : {"stream.zip", "streampipe.zip"}) {
    const auto got = readWithUs(tmp / name, nullptr, false, "");
    // Content from standard input has no file name, so zip calls its only entry "-".
    ASSERT_EQ(got.size(), 1U) << name;
    EXPECT_EQ(got.begin()->first, "-");
    EXPECT_EQ(got.begin()->second, text) << name;
  }
  const Bytes stream = readFile(tmp / "stream.zip");
  // Offset 18 is the compressed size in the first local header. The check makes sure the ZIP64
  // case was really tested, and fails if zip stops writing it.
  EXPECT_EQ(get32(stream, 18), 0xFFFFFFFFU) << "expected ZIP64 marks in the local header";
}

TEST_F(ZipInterop, WeReadPythonArchives) {
  std::vector<std::string> args;
  for (const auto& f : files) {
    args.push_back(f.name);
    args.push_back(tmp / ("src/" + f.name));
  }
  // The path "-" only fills the pair: the script writes a name ending in "/" without opening its
  // path. The descriptor branch opens every path, so this last pair is cut off for it.
  args.push_back("folder/");
  args.push_back("-");
  for (const char* kind : {"deflated", "stored", "descriptor", "prefix"}) {
    SCOPED_TRACE(kind);
    const std::string archive = tmp / (std::string(kind) + ".zip");
    std::vector<std::string> a = {kind, archive};
    a.insert(a.end(), args.begin(), args.end());
    if (std::string(kind) == "descriptor") a.resize(a.size() - 2);  // no folder entries there
    const RunResult w = python(kPythonWrite, a);
    ASSERT_EQ(w.exitCode, 0) << w.output;
    const auto viaMemory = readWithUs(archive, nullptr, false, "");
    expectTree(viaMemory, files);
    expectTree(readWithUs(archive, nullptr, true, tmp / (std::string(kind) + ".out")), files);
    if (std::string(kind) != "descriptor") {
      // expectTree ignores extra entries, so the folder needs a check of its own.
      EXPECT_EQ(viaMemory.count("folder/"), 1U);
    }
  }
  // The descriptor archive really has descriptors, the prefixed one its stub.
  EXPECT_EQ(get16(readFile(tmp / "descriptor.zip"), 6) & 8, 8);
  // Mode 'a' appends the archive behind the stub, so the "#" of "#!/bin/sh" stays the first byte.
  EXPECT_EQ(readFile(tmp / "prefix.zip")[0], '#');
}

// A writer killed after any step before its close leaves a file that neither we nor unzip
// take for an archive, also where it wrote over an older one; once closed, both read it
// whole. The writer is a process of its own (tests/zip/stoppingwriter), killed by SIGKILL.
TEST_F(ZipInterop, AWriterKilledBeforeItsCloseLeavesNoArchive) {
  const std::vector<SourceFile> sources = {{"text.txt", sampleText(200000, 5)}, {"noise.zip", sampleNoise(50000, 5)}};
  writeTree(tmp / "steps", sources);
  // The two "sub" entries have no source in this test. The child process adds them itself, so
  // their names and text must agree with its code.
  const std::map<std::string, Bytes> whole = {{"text.txt", sources[0].content},
                                              {"noise.zip", sources[1].content},
                                              {"sub/", {}},
                                              {"sub/memory.txt", bytesOf("a block from memory\n")}};
  const std::string archive = tmp / "killed.zip";
  for (const bool overOlder : {false, true}) {
    // Steps 0 to 4 stop before the close and step 5 after it, which with both starting states
    // makes 12 runs.
    for (int step = 0; step <= 5; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step << (overOlder ? ", over an older archive" : ""));
      // Each round starts without the file of the round before; removing a file that does not
      // exist is no error.
      std::filesystem::remove(archive);
      if (overOlder) {
        ZipArchiveHandle* h = writer::createArchive(W(archive).c_str(), nullptr);
        addTree(h, tmp / "src", files);
        ASSERT_EQ(writer::closeArchive(h), ZR_OK);
      }
      yvtest::ChildProcess child("stoppingwriter", {archive, tmp / "steps", std::to_string(step)});
      ASSERT_TRUE(child.started());
      // The read waits until the child reports its step, so the kill comes at a known point and
      // not at a random time.
      ASSERT_EQ(child.readByte(), '!') << "the writer did not reach its step";
      EXPECT_EQ(child.kill(), -1);
      const RunResult test = run({"unzip", "-t", archive});
      if (step < 5) {
        EXPECT_EQ(reader::openArchive(W(archive).c_str(), nullptr), nullptr);
        EXPECT_NE(test.exitCode, 0) << test.output;
      } else {
        // The maps must be equal, unlike in expectTree, so an entry left from the older archive
        // would fail here too.
        EXPECT_EQ(readWithUs(archive, nullptr, false, ""), whole);
        EXPECT_EQ(test.exitCode, 0) << test.output;
      }
    }
  }
}
