// Reading app folders and package files: result codes, names from outside, the icon.
#include <cstdlib>
#include <mutex>

#include "apptest.h"
#include "platform/icon.h"
#include "testsupport.h"
#include "uzlib/models.h"

namespace {

using namespace apptest;

class PackageRead : public ::testing::Test {
 protected:
  void SetUp() override { ensurePackageCreator(); }

  // An app folder of the case: AppManifest.xml with this text (none for nullptr) and the
  // library named libgood.so.
  std::string appFolder(const std::string& name, const char* manifest, bool withDll = true) {
    std::string folder = tmp / name;
    std::filesystem::create_directories(folder);
    if (manifest) writeText(folder + "/AppManifest.xml", manifest);
    if (withDll) writeText(folder + "/libgood.so", "not really a library");
    return folder;
  }

  // The same case as a package file, packed with our own code.
  std::string packed(const std::string& folder) {
    // The package lands beside the folder, not in it. As pack refuses a target that exists, a
    // folder can be packed once per test. EXPECT is used because a gtest ASSERT cannot stand in a
    // function that returns a value.
    std::string file = folder + ".qpk";
    EXPECT_EQ(pack(folder, file), 0);
    return file;
  }

  // gtest makes a new fixture object for each test, so folder names need to differ only within one
  // test.
  TempFolder tmp;
};

// Each case through the folder form and through a package file of the same folder.
TEST_F(PackageRead, ResultCodesOfBothForms) {
  struct Case {
    const char* label;
    // A marker is needed because a std::string cannot be null and the empty text is a case of its
    // own.
    std::string manifest;  // "-" for none
    bool withDll;
    int status;
  };
  // Complete but for the version, so 1.2 alone can be the reason for the refusal.
  const std::string tooNew = manifestXml("New", {{"app_dll", "libgood.so"}, {"minimum_required_api", "1.2"}});
  // The rows also fix which failure wins. In not-xml-and-too-new the root is never closed and API
  // 9 is asked for: unreadable is expected, not incompatible. 1.1.0.0.7 is accepted where 1.2 is
  // not, since a difference in the last number alone does not count.
  const Case cases[] = {
      {"ok", goodManifest(), true, uZ::kAppOk},
      {"no-manifest", "-", true, uZ::kAppManifestMissing},
      {"empty-manifest", "", true, uZ::kAppManifestUnreadable},
      {"not-xml-and-too-new", "<AppManifest name=\"x\"><attr key=\"minimum_required_api\">9</attr>", true,
       uZ::kAppManifestUnreadable},
      {"too-new", tooNew, true, uZ::kAppIncompatible},
      {"bad-api-text", manifestXml("B", {{"app_dll", "libgood.so"}, {"minimum_required_api", "x.y"}}), true,
       uZ::kAppFailed},
      // The required version also picks the package class: none exists for 1.0.
      {"older-api", manifestXml("Old", {{"app_dll", "libgood.so"}, {"minimum_required_api", "1.0"}}), true,
       uZ::kAppIncompatible},
      {"patch-level", manifestXml("Patch", {{"app_dll", "libgood.so"}, {"minimum_required_api", "1.1.0.0.7"}}), true,
       uZ::kAppOk},
      {"dll-missing", goodManifest(), false, uZ::kAppDllMissing},
      {"only-name", manifestXml("Only", {}), true, uZ::kAppDllMissing},  // app_dll stays empty
  };
  for (const Case& c : cases) {
    const std::string folder = appFolder(c.label, c.manifest == "-" ? nullptr : c.manifest.c_str(), c.withDll);
    SmartPtr<AppPackage> fromFolder, fromFile;
    EXPECT_EQ(readFolder(folder, fromFolder), c.status) << c.label;
    EXPECT_EQ(readPackage(packed(folder), fromFile), c.status) << c.label << " (package file)";
    // Both pointers start null, so this holds read to filling the out-parameter exactly when it
    // returns 0.
    EXPECT_EQ(fromFolder.get() != nullptr, c.status == 0) << c.label;
    EXPECT_EQ(fromFile.get() != nullptr, c.status == 0) << c.label;
  }
}

TEST_F(PackageRead, WhatAPackageHolds) {
  const std::string folder = appFolder("app", goodManifest().c_str());
  // Read is called directly here, not through readFolder, because the test needs the folder object
  // itself to compare it with the one the package keeps.
  auto dir = YV_1_1::Directory::fromString(YV_1_1::String(folder));
  SmartPtr<AppPackage> package;
  ASSERT_EQ(AppPackage::read(*dir, package), 0);
  EXPECT_EQ(package->getDirectory().get(), dir.get()) << "the very folder object";
  EXPECT_EQ(utf8(package->getManifest()->getName()), "Good App");
  EXPECT_EQ(utf8(package->getManifest()->getVersion()), "2.1.0.0");
  // Reading neither activates the app nor loads its library. The library here is plain text, and
  // read still returned 0, so its presence is enough.
  EXPECT_FALSE(package->isActive());
  EXPECT_EQ(package->getModule(), nullptr);

  SmartPtr<AppPackage> fromFile;
  const std::string file = packed(folder);
  SmartPtr<YV_1_1::FileSystemItem> item(YV_1_1::File::fromString(YV_1_1::String(file)));
  ASSERT_EQ(AppPackage::read(*item, fromFile), 0);
  // A package read from a file has no folder behind it, so callers must expect a null directory.
  EXPECT_EQ(fromFile->getDirectory().get(), nullptr);
  EXPECT_EQ(utf8(fromFile->getManifest()->getDescription()), "Measures things.");

  // An item that is neither file nor folder leaves the out-parameter alone.
  struct Other : YV_1_1::FileSystemItem {
    Other() : FileSystemItem(YV_1_1::String(L"/")) {}
    bool exists() const override { return true; }
  };
  SmartPtr<Other> other(new Other());
  EXPECT_EQ(AppPackage::read(*other, fromFile), uZ::kAppNoPackage);
  // fromFile still holds the package read above. Starting from a null pointer would not show
  // whether a refused read clears it.
  EXPECT_NE(fromFile.get(), nullptr);

  // A path that is absent or no archive gives the general failure; kAppManifestMissing is kept for
  // an archive that opens but has no entry of the exact name.
  SmartPtr<AppPackage> none;
  EXPECT_EQ(readFolder(tmp / "absent", none), uZ::kAppFailed);
  EXPECT_EQ(readPackage(tmp / "absent.qpk", none), uZ::kAppFailed);
  writeText(tmp / "text.qpk", "this is no archive");
  EXPECT_EQ(readPackage(tmp / "text.qpk", none), uZ::kAppFailed);
  // The manifest's name is compared case-sensitively.
  writeFile(tmp / "case.qpk",
            rawArchive({entry("appmanifest.xml", bytesOf(goodManifest())), entry("libgood.so", bytesOf("x"))}));
  EXPECT_EQ(readPackage(tmp / "case.qpk", none), uZ::kAppManifestMissing);
}

// The app name becomes a folder name and app_dll is joined to the folder: both must stay
// inside, in both forms.
TEST_F(PackageRead, NamesThatWouldLeaveTheFolderAreRefused) {
  struct Case {
    const char* name;
    const char* dll;
    int status;
  };
  // The names are XML source text: a&quot;b reaches the reader as a"b. The tab is written as &#9;
  // because a literal tab in an attribute would be normalised to a space, and the case would then
  // test another name.
  const Case cases[] = {
      {"Plain Name", "libgood.so", uZ::kAppOk},
      {"Name (2) \xC3\xA4", "libgood.so", uZ::kAppOk},
      {"a/b", "libgood.so", uZ::kAppManifestUnreadable},
      {"a\\b", "libgood.so", uZ::kAppManifestUnreadable},
      {"..", "libgood.so", uZ::kAppManifestUnreadable},
      {".", "libgood.so", uZ::kAppManifestUnreadable},
      {"", "libgood.so", uZ::kAppManifestUnreadable},
      {"a&quot;b", "libgood.so", uZ::kAppManifestUnreadable},
      {"tab&#9;name", "libgood.so", uZ::kAppManifestUnreadable},
      {"Good", "/usr/lib/x86_64-linux-gnu/libc.so.6", uZ::kAppManifestUnreadable},
      {"Good", "../libgood.so", uZ::kAppManifestUnreadable},
      {"Good", "sub/../../libgood.so", uZ::kAppManifestUnreadable},
      {"Good", "C:/libgood.so", uZ::kAppManifestUnreadable},
      {"Good", "sub\\libgood.so", uZ::kAppManifestUnreadable},
      {"Good", "./libgood.so", uZ::kAppManifestUnreadable},
      {"Good", "sub/", uZ::kAppManifestUnreadable},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Folders are numbered because names such as a/b or .. cannot serve as folder names, and Good
    // occurs several times.
    const std::string folder =
        appFolder("case" + std::to_string(n++), manifestXml(c.name, {{"app_dll", c.dll}}).c_str());
    SmartPtr<AppPackage> package;
    EXPECT_EQ(readFolder(folder, package), c.status) << c.name << " / " << c.dll;
    EXPECT_EQ(readPackage(packed(folder), package), c.status) << c.name << " / " << c.dll << " (package file)";
  }
  // A library inside the folder that is a link to one outside does not count as inside.
  const std::string folder = appFolder("linked", manifestXml("Linked", {{"app_dll", "libc.so"}}).c_str(), false);
  std::filesystem::create_symlink("/usr/lib/x86_64-linux-gnu/libc.so.6", folder + "/libc.so");
  SmartPtr<AppPackage> package;
  EXPECT_EQ(readFolder(folder, package), uZ::kAppDllMissing);
}

// Manifests that are not what XML allows, and names no folder can have: unreadable
// (0x8801) in both forms, each with a log line that names the reason.
TEST_F(PackageRead, MalformedManifestsAreRefusedWithTheirReason) {
  uZ::Models* models = uZ::Models::instance();
  std::mutex lock;
  std::vector<std::string> lines;
  // The sink captures lock and lines by reference, so it must be removed before they go out of
  // scope. The checks up to that point are EXPECTs: an ASSERT would return early and leave the
  // sink installed with dangling references.
  models->setLogSink([&](const uZ::Models::LogLine& line) {
    std::lock_guard<std::mutex> l(lock);
    lines.push_back(line.text.stringUTF8());
  });
  // The attributes are inserted as they stand, so a case can give name twice or hold bytes that
  // are not UTF-8.
  auto named = [](const std::string& nameAttributes) {
    return "<AppManifest " + nameAttributes + "><attr key=\"app_dll\">libgood.so</attr></AppManifest>";
  };
  // Only 128 characters, so a limit counted in characters would let it pass; the 255 are bytes.
  std::string wide;  // 128 two-byte letters: 256 bytes
  for (int i = 0; i < 128; ++i) wide += "\xC3\xA4";
  struct Case {
    const char* label;
    std::string manifest;
    const char* reason;  // null: accepted
  };
  const Case cases[] = {
      {"twice", named("name=\"A\" name=\"B\""), "an XML attribute is given twice"},
      {"nul", named("name=\"a&#0;b\""), "it refers to a character that XML does not allow"},
      {"latin1", named("name=\"Caf\xE9\""), "its text is not UTF-8"},
      {"long", named("name=\"" + std::string(256, 'x') + "\""), "the app name is longer than 255 bytes"},
      {"long-wide", named("name=\"" + wide + "\""), "the app name is longer than 255 bytes"},
      {"longest", named("name=\"" + std::string(255, 'x') + "\""), nullptr},
      {"temporary", named("name=\".yvinstall-abc\""), "the app name is that of an installer's temporary folder"},
  };
  for (const Case& c : cases) {
    const std::string folder = appFolder(c.label, c.manifest.c_str());
    const int expected = c.reason ? uZ::kAppManifestUnreadable : uZ::kAppOk;
    SmartPtr<AppPackage> package;
    // Starts each case with an empty list, so that lines of an earlier case are not counted.
    lines.clear();
    EXPECT_EQ(readFolder(folder, package), expected) << c.label;
    EXPECT_EQ(readPackage(packed(folder), package), expected) << c.label << " (package file)";
    std::lock_guard<std::mutex> l(lock);
    // Two equal lines are expected for a refusal, one from the folder read and one from the
    // package read. An accepted manifest must log nothing.
    const std::vector<std::string> logged =
        c.reason ? std::vector<std::string>(2, std::string("App manifest refused: ") + c.reason + ".")
                 : std::vector<std::string>();
    EXPECT_EQ(lines, logged) << c.label;
  }
  models->setLogSink(nullptr);
}

// Archives that no packer of ours writes: names the reader's guard would quietly change,
// names given twice, a manifest whose declared size is absurd.
TEST_F(PackageRead, HostilePackageFilesAreRefused) {
  const Bytes manifest = bytesOf(goodManifest());
  const Bytes dll = bytesOf("library");
  struct Case {
    const char* label;
    std::vector<RawEntry> entries;
    int status;
  };
  // The compressed size stays true and only the unpacked size is false, so the refusal has to come
  // from the declared size.
  RawEntry huge = entry("AppManifest.xml", manifest);
  huge.overrideSizes = true;
  huge.compressedSize = static_cast<std::uint32_t>(manifest.size());
  huge.uncompressedSize = 0x20000000;  // 512 MiB: within what a package may declare in all
  // A well-formed manifest just over the bound, padded with a comment.
  std::string padded = goodManifest();
  // A comment after the root element is legal XML, so size is the only thing wrong. The spaces
  // alone reach MaxManifestBytes, and the manifest and comment marks push it over. The entry below
  // uses method 8, deflate, which shrinks the spaces to far less, so the bound has to apply to the
  // unpacked size.
  padded += "<!--" + std::string(AppPackage::MaxManifestBytes, ' ') + "-->";
  // The baseline shows that archives built this way are accepted, so in the rows that add an entry
  // to it, that entry causes the refusal, even though the manifest never mentions it. In
  // guarded-manifest, dropping the ../ would yield a usable manifest; the whole package is refused
  // instead.
  const Case cases[] = {
      {"over-the-bound",
       {entry("AppManifest.xml", bytesOf(padded), 8), entry("libgood.so", dll)},
       uZ::kAppManifestUnreadable},
      {"baseline", {entry("AppManifest.xml", manifest), entry("libgood.so", dll)}, 0},
      {"dot-dot",
       {entry("AppManifest.xml", manifest), entry("libgood.so", dll), entry("../evil.txt", dll)},
       uZ::kAppFailed},
      {"inner-dot-dot",
       {entry("AppManifest.xml", manifest), entry("libgood.so", dll), entry("res/../../evil.txt", dll)},
       uZ::kAppFailed},
      {"absolute",
       {entry("AppManifest.xml", manifest), entry("libgood.so", dll), entry("/tmp/evil.txt", dll)},
       uZ::kAppFailed},
      {"backslash",
       {entry("AppManifest.xml", manifest), entry("libgood.so", dll), entry("res\\evil.txt", dll)},
       uZ::kAppFailed},
      {"drive",
       {entry("AppManifest.xml", manifest), entry("libgood.so", dll), entry("C:evil.txt", dll)},
       uZ::kAppFailed},
      {"guarded-manifest", {entry("../AppManifest.xml", manifest), entry("libgood.so", dll)}, uZ::kAppFailed},
      {"twice",
       {entry("AppManifest.xml", manifest), entry("libgood.so", dll), entry("libgood.so", bytesOf("other"))},
       uZ::kAppFailed},
      {"huge-manifest", {huge, entry("libgood.so", dll)}, uZ::kAppManifestUnreadable},
      {"unsafe-name",
       {entry("AppManifest.xml", bytesOf(manifestXml("../../x", {{"app_dll", "libgood.so"}}))),
        entry("libgood.so", dll)},
       uZ::kAppManifestUnreadable},
      {"dll-outside",
       {entry("AppManifest.xml", bytesOf(manifestXml("X", {{"app_dll", "../libgood.so"}}))), entry("libgood.so", dll)},
       uZ::kAppManifestUnreadable},
      {"dll-is-folder",
       {entry("AppManifest.xml", bytesOf(manifestXml("X", {{"app_dll", "libgood.so"}}))),
        entry("libgood.so/", Bytes{})},
       uZ::kAppDllMissing},
  };
  for (const Case& c : cases) {
    const std::string file = tmp / (std::string(c.label) + ".qpk");
    writeFile(file, rawArchive(c.entries));
    SmartPtr<AppPackage> package;
    EXPECT_EQ(readPackage(file, package), c.status) << c.label;
  }
  // More entries than a package may hold.
  std::vector<RawEntry> many = {entry("AppManifest.xml", manifest), entry("libgood.so", dll)};
  // Stops at MaxEntries + 1, one too many. The size at each step gives the name, f2, f3 and so on,
  // so no name occurs twice and only the count can be the reason.
  while (static_cast<int>(many.size()) <= AppPackage::MaxEntries)
    many.push_back(entry("f" + std::to_string(many.size()), Bytes{}));
  writeFile(tmp / "many.qpk", rawArchive(many));
  SmartPtr<AppPackage> crowded;
  EXPECT_EQ(readPackage(tmp / "many.qpk", crowded), uZ::kAppFailed);

  // The bound on the manifest holds for a folder as well, not only for a package entry.
  const std::string folder = appFolder("padded", padded.c_str());
  SmartPtr<AppPackage> package;
  EXPECT_EQ(readFolder(folder, package), uZ::kAppManifestUnreadable);
}

// The icon is decoded from memory: no file of a fixed name appears in, or is taken from,
// the shared temporary folder.
TEST_F(PackageRead, IconComesFromMemory) {
  const Bytes ico = readFile(yvtest::sourceDir() + "/tests/platform/data/app.ico");
  // An empty icon would leave nothing to decode, and the size checks below would not test what
  // they are meant to.
  ASSERT_FALSE(ico.empty());
  const std::string folder = appFolder("iconic", goodManifest().c_str());
  writeFile(folder + "/AppIcon.ico", ico);
  // Packed before TMPDIR is changed, so that only the two reads run with the watched folder.
  const std::string file = packed(folder);

  TempFolder sharedTemp;
  writeText(sharedTemp / "AppIcon.ico", "someone else's file");
  const char* before = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate what getenv returned. Afterwards the pointer
  // only tells whether the variable was set at all.
  const std::string saved = before ? before : "";
  setenv("TMPDIR", sharedTemp.path().c_str(), 1);
  SmartPtr<AppPackage> fromFile, fromFolder;
  // The statuses are kept and asserted only once TMPDIR is restored. A failing ASSERT before that
  // would return with the variable still changed for later tests in the process.
  const int fileStatus = readPackage(file, fromFile);
  const int folderStatus = readFolder(folder, fromFolder);
  if (before)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(fileStatus, 0);
  ASSERT_EQ(folderStatus, 0);
  // One comparison covers both an added file and an overwritten one.
  EXPECT_EQ(readTree(sharedTemp.path()), (Tree{{"AppIcon.ico", bytesOf("someone else's file")}}));

  for (const auto* p : {&fromFile, &fromFolder}) {
    auto image = yvplatform::iconImage((*p)->getIcon());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);
  }
  // An icon that does not decode gets the fallback, as an app without one does.
  const std::string broken = appFolder("broken-icon", goodManifest().c_str());
  writeText(broken + "/AppIcon.ico", "no icon");
  const std::string plain = appFolder("no-icon", goodManifest().c_str());
  // b, from the app without an icon, is the reference for the fallback. A broken icon does not
  // fail the read, and its result must equal b's in the folder form and, after a is read again, in
  // the package form.
  SmartPtr<AppPackage> a, b;
  ASSERT_EQ(readFolder(broken, a), 0);
  ASSERT_EQ(readFolder(plain, b), 0);
  EXPECT_EQ(a->getIcon(), b->getIcon());
  ASSERT_EQ(readPackage(packed(broken), a), 0);
  EXPECT_EQ(a->getIcon(), b->getIcon());
}

}  // namespace
