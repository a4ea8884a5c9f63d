// Packing and unpacking package files, checked with Info-ZIP and Python's zipfile.
#include "apptest.h"
#include "platform/file.h"
#include "testsupport.h"
#include "uzlib/models.h"

namespace {

using namespace apptest;

class PackageFiles : public ::testing::Test {
 protected:
  void SetUp() override { ensurePackageCreator(); }

  // A small app: compressible and incompressible files, names that are stored, an empty
  // file, an empty folder and nested folders.
  Tree sampleApp() const {
    return Tree{
        {"AppManifest.xml", bytesOf(goodManifest())},
        {"libgood.so", sampleText(40000)},
        {"AppIcon.ico", readFile(yvtest::sourceDir() + "/tests/platform/data/app.ico")},
        {"data.zip", sampleNoise(3000)},
        {"notes.GZ", sampleNoise(100)},
        {"empty.txt", {}},
        {"res/", {}},
        {"res/empty/", {}},
        {"res/img/", {}},
        {"res/img/a.png", sampleNoise(5000, 3)},
        {"res/img/b.txt", sampleText(700, 2)},
        {"zzz/", {}},
        {"zzz/c \xC3\xA4.txt", sampleText(10, 5)},
    };
  }

  std::string makeApp(const std::string& name) {
    std::string folder = tmp / name;
    std::filesystem::create_directories(folder);
    writeTree(folder, sampleApp());
    return folder;
  }

  TempFolder tmp;
};

TEST_F(PackageFiles, LayoutFlagsAndPeers) {
  const std::string folder = makeApp("app");
  const std::string file = tmp / "app.qpk";
  ASSERT_EQ(pack(folder, file), 0);

  // Files of a folder before its sub-folders, sub-folders in pre-order.
  const std::vector<std::string> expected = {
      "AppIcon.ico", "AppManifest.xml", "data.zip",      "empty.txt",     "libgood.so", "notes.GZ",          "res/",
      "res/empty/",  "res/img/",        "res/img/a.png", "res/img/b.txt", "zzz/",       "zzz/c \xC3\xA4.txt"};
  const auto entries = parseArchive(readFile(file));
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ParsedEntry& e = entries[i];
    EXPECT_EQ(e.name, expected[i]);
    const bool stored = e.name.back() == '/' || e.name == "data.zip" || e.name == "notes.GZ";
    EXPECT_EQ(e.method, stored ? 0 : 8) << e.name;
    EXPECT_EQ(e.flags, stored ? 0 : 2) << e.name << ": no UTF-8 bit, no data descriptor, no encryption";
    EXPECT_EQ(e.localFlags, e.flags) << e.name;
    EXPECT_EQ(e.versionMadeBy, 0x0B17) << e.name;
    EXPECT_EQ(get16(e.localExtra, 0), 0x5455) << e.name << ": extended timestamp";
  }

  // The real peers agree: the archive tests clean, and Python sees the same names and flags.
  const RunResult test = run({"unzip", "-t", file});
  EXPECT_EQ(test.exitCode, 0) << test.output;
  const RunResult listed = python(
      "import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "    name = i.filename if i.flag_bits & 0x800 else i.filename.encode('cp437').decode('utf-8')\n"
      "    print(name, i.flag_bits, i.compress_type)\n",
      {file});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  std::string want;
  for (const ParsedEntry& e : entries)
    want += e.name + " " + std::to_string(e.flags) + " " + std::to_string(e.method) + "\n";
  EXPECT_EQ(listed.output, want);

  // Unpacked by Info-ZIP and by us, the tree comes back as it was.
  const std::string byUnzip = tmp / "by-unzip", byUs = tmp / "by-us";
  std::filesystem::create_directories(byUnzip);
  std::filesystem::create_directories(byUs);
  EXPECT_EQ(run({"unzip", "-q", file, "-d", byUnzip}).exitCode, 0);
  EXPECT_EQ(unpack(file, byUs), 0);
  EXPECT_EQ(readTree(byUnzip), sampleApp());
  EXPECT_EQ(readTree(byUs), sampleApp());
}

TEST_F(PackageFiles, PackagesOfInfoZipReadBackEqual) {
  const std::string folder = makeApp("app");
  const std::string file = tmp / "zipped.qpk";
  const RunResult zipped = run({"zip", "-q", "-r", "-8", file, "."}, inFolder(folder));
  ASSERT_EQ(zipped.exitCode, 0) << zipped.output;

  SmartPtr<AppPackage> theirs, ours;
  ASSERT_EQ(readPackage(file, theirs), 0);
  ASSERT_EQ(readFolder(folder, ours), 0);
  for (unsigned t = 0; t <= 4; ++t)
    EXPECT_EQ(utf8(theirs->getManifest()->getValue(t)), utf8(ours->getManifest()->getValue(t))) << t;
  const std::string out = tmp / "out";
  std::filesystem::create_directories(out);
  ASSERT_EQ(unpack(file, out), 0);
  EXPECT_EQ(readTree(out), sampleApp());
}

TEST_F(PackageFiles, PackRefusesAndLeavesNothingHalfDone) {
  const std::string folder = makeApp("app");
  const std::string outFolder = tmp / "out";
  std::filesystem::create_directories(outFolder);
  const std::string target = outFolder + "/app.qpk";

  writeText(target, "already here");
  EXPECT_EQ(pack(folder, target), uZ::kAppFailed);
  EXPECT_EQ(readFile(target), bytesOf("already here"));
  std::filesystem::remove(target);
  EXPECT_EQ(pack(tmp / "absent", target), uZ::kAppFailed);
  EXPECT_FALSE(std::filesystem::exists(target));

  // A name the writer refuses (over 259 bytes) fails the pack after entries were written:
  // no package and no temporary file stays beside it.
  writeText(folder + "/zzz/" + std::string(200, 'n') + "/" + std::string(80, 'm') + ".txt", "deep");
  EXPECT_EQ(pack(folder, target), uZ::kAppFailed);
  EXPECT_TRUE(readTree(outFolder).empty());

  // A name that read would refuse (a control character) is refused, and the log names the
  // file; before, pack wrote a package that no reader of ours would take.
  std::vector<std::string> lines;
  uZ::Models::instance()->setLogSink([&](const uZ::Models::LogLine& line) { lines.push_back(line.text.stringUTF8()); });
  const std::string odd = folder + "/res/bell\x07.txt";
  writeText(odd, "ding");
  EXPECT_EQ(pack(folder, target), uZ::kAppFailed);
  uZ::Models::instance()->setLogSink(nullptr);
  EXPECT_TRUE(readTree(outFolder).empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Cannot pack " + odd + ": ", 0), 0u) << lines[0];
  std::filesystem::remove(odd);

  // A folder of more files than a package may hold is refused too.
  const std::string crowded = tmp / "crowded";
  std::filesystem::create_directories(crowded);
  for (int i = 0; i < AppPackage::MaxEntries; ++i) std::ofstream(crowded + "/f" + std::to_string(i));
  std::filesystem::create_directories(crowded + "/last");
  EXPECT_EQ(pack(crowded, target), uZ::kAppFailed);
  EXPECT_TRUE(readTree(outFolder).empty());

  // An empty folder packs into an archive without entries, which is no app.
  const std::string empty = tmp / "empty";
  std::filesystem::create_directories(empty);
  ASSERT_EQ(pack(empty, target), 0);
  const RunResult listed = python(
      "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(len(z.namelist()), z.testzip())\n", {target});
  EXPECT_EQ(listed.output, "0 None\n");
  SmartPtr<AppPackage> package;
  EXPECT_EQ(readPackage(target, package), uZ::kAppManifestMissing);
}

TEST_F(PackageFiles, TargetInsideTheFolderIsNotPackedIntoItself) {
  const std::string folder = makeApp("app");
  const std::string target = folder + "/res/self.qpk";
  ASSERT_EQ(pack(folder, target), 0);
  const auto entries = parseArchive(readFile(target));
  ASSERT_EQ(entries.size(), sampleApp().size());
  for (const ParsedEntry& e : entries) EXPECT_EQ(e.name.find("self.qpk"), std::string::npos) << e.name;
  EXPECT_EQ(run({"unzip", "-t", target}).exitCode, 0);
}

// Entry names that would leave the target, and a link in the target that leads out.
TEST_F(PackageFiles, UnpackWritesNothingOutsideItsTarget) {
  const char* hostile[] = {"../evil.txt", "/evil.txt", "res/../../evil.txt", "res\\..\\..\\evil.txt", "C:/evil.txt",
                           "res/..",      "ok.txt"};  // the last only as a duplicate
  for (const char* name : hostile) {
    TempFolder outer;
    const std::string target = outer / "target";
    std::filesystem::create_directories(target);
    std::vector<RawEntry> entries = {entry("ok.txt", bytesOf("fine")), entry(name, bytesOf("evil"))};
    writeFile(outer / "p.qpk", rawArchive(entries));
    EXPECT_EQ(unpack(outer / "p.qpk", target), uZ::kAppFailed) << name;
    EXPECT_TRUE(readTree(target).empty()) << name << ": refused before anything is written";
    EXPECT_EQ(readTree(outer.path()).size(), 2u) << name;  // p.qpk and target/
  }

  TempFolder outer;
  const std::string target = outer / "target", outside = outer / "outside";
  std::filesystem::create_directories(target);
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, target + "/res");
  writeFile(outer / "p.qpk", rawArchive({entry("res/x.txt", bytesOf("through the link")),
                                         entry("res/deeper/y.txt", bytesOf("and below"))}));
  EXPECT_EQ(unpack(outer / "p.qpk", target), uZ::kAppFailed);
  EXPECT_TRUE(readTree(outside).empty());

  // Files are written in place: a link of an entry's name is replaced, never written
  // through, and so is another name of an outside file.
  std::filesystem::remove(target + "/res");
  writeText(outside + "/kept.txt", "outside");
  std::filesystem::create_symlink(outside + "/kept.txt", target + "/soft.txt");
  std::filesystem::create_hard_link(outside + "/kept.txt", target + "/hard.txt");
  writeFile(outer / "links.qpk", rawArchive({entry("soft.txt", bytesOf("new")), entry("hard.txt", bytesOf("new"))}));
  ASSERT_EQ(unpack(outer / "links.qpk", target), 0);
  EXPECT_EQ(readTree(target), (Tree{{"soft.txt", bytesOf("new")}, {"hard.txt", bytesOf("new")}}));
  EXPECT_EQ(readTree(outside), (Tree{{"kept.txt", bytesOf("outside")}}));
}

// An entry marked a folder by its attributes but named as a file (with bytes or without):
// other unpackers make it a file, and taking it for a folder would drop its bytes.
TEST_F(PackageFiles, AFileMarkedAsAFolderIsRefused) {
  for (const Bytes& content : {bytesOf(goodManifest()), Bytes{}}) {
    TempFolder outer;
    const std::string target = outer / "target";
    std::filesystem::create_directories(target);
    RawEntry manifest = entry("AppManifest.xml", content);
    manifest.externalAttributes = 0x41ED0010;  // a Unix folder, 0755, and the DOS folder bit
    writeFile(outer / "p.qpk", rawArchive({manifest, entry("libgood.so", sampleText(400))}));
    SmartPtr<AppPackage> package;
    EXPECT_EQ(readPackage(outer / "p.qpk", package), uZ::kAppFailed) << content.size();
    EXPECT_EQ(unpack(outer / "p.qpk", target), uZ::kAppFailed) << content.size();
    EXPECT_TRUE(readTree(target).empty()) << content.size();
  }
}

// What a package declares in all is checked before anything is written: against the
// process's limit (read refuses too) and against the free space of the target.
TEST_F(PackageFiles, UnpackRefusesWhatDoesNotFit) {
  const std::string file = tmp / "p.qpk";
  writeFile(file, rawArchive({entry("AppManifest.xml", bytesOf(goodManifest())), entry("libgood.so", sampleText(4000)),
                              entry("res/", {}), entry("res/big.bin", sampleNoise(6000))}));
  const std::uint64_t declared = goodManifest().size() + 4000 + 6000;
  const std::string target = tmp / "target";
  std::filesystem::create_directories(target);
  struct Case {
    const char* what;
    std::uint64_t limit;
    std::uint64_t free;  // what the file system reports
    int status;
  };
  const Case cases[] = {
      {"over the limit", declared - 1, declared, uZ::kAppFailed},
      {"over the free space", declared, declared - 1, uZ::kAppFailed},
      {"exactly both", declared, declared, uZ::kAppOk},
  };
  std::string askedFor;
  for (const Case& c : cases) {
    AppPackage::setMaxUnpackedBytes(c.limit);
    yvplatform::setFreeSpaceForTests([&](const std::string& path, std::uint64_t* bytes) {
      askedFor = path;
      *bytes = c.free;
      return true;
    });
    const int unpacked = unpack(file, target);
    SmartPtr<AppPackage> package;
    const int read = readPackage(file, package);
    yvplatform::setFreeSpaceForTests(nullptr);
    AppPackage::setMaxUnpackedBytes(AppPackage::DefaultMaxUnpackedBytes);
    EXPECT_EQ(unpacked, c.status) << c.what;
    EXPECT_EQ(read, c.limit < declared ? uZ::kAppFailed : uZ::kAppOk) << c.what;
    EXPECT_EQ(readTree(target).empty(), c.status != 0) << c.what << ": nothing written when refused";
  }
  EXPECT_EQ(std::filesystem::canonical(askedFor), std::filesystem::canonical(target));
  // The real file system's answer.
  std::uint64_t free = 0;
  ASSERT_TRUE(yvplatform::freeSpace(target, &free));
  EXPECT_GT(free, 0u);
}

TEST_F(PackageFiles, UnpackChecksWhatArrivesAndReportsFailure) {
  const Bytes content = sampleText(30000);
  RawEntry badCrc = entry("bad-crc.txt", content);
  badCrc.overrideCrc = true;
  badCrc.crc = crcOf(content) ^ 1;
  RawEntry shortData = entry("short.txt", content, 0);
  shortData.overrideSizes = true;
  shortData.compressedSize = static_cast<std::uint32_t>(content.size());
  shortData.uncompressedSize = static_cast<std::uint32_t>(content.size() + 5000);
  RawEntry deflatedBadCrc = entry("deflated.txt", content, 8);
  deflatedBadCrc.overrideCrc = true;
  deflatedBadCrc.crc = 0;
  for (const RawEntry& broken : {badCrc, shortData, deflatedBadCrc}) {
    TempFolder t;
    const std::string target = t / "target";
    std::filesystem::create_directories(target);
    writeFile(t / "p.qpk", rawArchive({entry("first.txt", bytesOf("first")), broken}));
    EXPECT_EQ(unpack(t / "p.qpk", target), uZ::kAppFailed) << broken.name;
    // What came before stays; the broken file is not left half written.
    EXPECT_EQ(readTree(target), (Tree{{"first.txt", bytesOf("first")}})) << broken.name;
  }

  TempFolder t;
  const std::string target = t / "target";
  std::filesystem::create_directories(target);
  writeText(t / "text.qpk", "no archive");
  EXPECT_EQ(unpack(t / "text.qpk", target), uZ::kAppFailed);
  EXPECT_EQ(unpack(t / "absent.qpk", target), uZ::kAppFailed);
  EXPECT_TRUE(readTree(target).empty());

  // A good package overwrites a file of the same name; empty files come out empty.
  writeText(target + "/a.txt", "old and longer than the new");
  writeFile(t / "good.qpk", rawArchive({entry("a.txt", bytesOf("new")), entry("sub/empty", Bytes{})}));
  EXPECT_EQ(unpack(t / "good.qpk", t / "absent-folder"), uZ::kAppFailed);
  ASSERT_EQ(unpack(t / "good.qpk", target), 0);
  EXPECT_EQ(readTree(target), (Tree{{"a.txt", bytesOf("new")}, {"sub/", {}}, {"sub/empty", {}}}));
}

}  // namespace
