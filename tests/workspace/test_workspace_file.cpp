// Workspace files: the tree, its attributes and the points survive a save and a load; a
// damaged or missing point file is refused and the model stays as it was.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>

#include "attributes/attr.h"
#include "wstestsupport.h"

namespace wstest {
namespace {

using YV_1_1::String;

TEST(WorkspaceFile, SaveAndLoadKeepTreeAttributesAndPointsBitForBit) {
  TempDir dir;
  const std::string path = dir.file("site.yvws");
  makeWorkspace(dir, path);
  OwnContext first;
  ASSERT_TRUE(uZ::ModelStorage(true, first.get()).load(String::fromUTF8(path), false, false, -1));
  {
    // Custom attributes of several kinds, texts that need escapes and exact doubles.
    uZ::AllocMain lock(true, first.get());
    SmartPtr<uZ::RootObject> root = first->root();
    auto* note = new uZ::CustAttr<String>(uZ::BaseNode::CreateNew, nullptr);
    note->setValue(L"line \"one\"\nline two", nullptr, nullptr);
    ASSERT_TRUE(root->addAttribute(note, L"note"));
    auto* ratio = new uZ::CustAttr<double>(uZ::BaseNode::CreateNew, nullptr);
    ratio->setValue(1.0 / 3.0, nullptr, nullptr);
    ASSERT_TRUE(scansOf(*first)[1]->addAttribute(ratio, L"ratio"));
    auto* tags = new uZ::CustAttr<std::vector<int>>(uZ::BaseNode::CreateNew, nullptr);
    tags->setValue({3, -1, 7}, nullptr, nullptr);
    ASSERT_TRUE(root->addAttribute(tags, L"tags"));
  }
  const std::string again = dir.file("again.yvws");
  uZ::ModelStorage saver(true);
  ASSERT_EQ(saver.save(*first, String::fromUTF8(again)), uZ::IoOk) << saver.lastError();

  OwnContext second;
  SmartPtr<uZ::RootObject> root = uZ::ModelStorage(true, second.get()).load(String::fromUTF8(again), false, false, -1);
  ASSERT_TRUE(root);
  EXPECT_EQ(second->root(), root);
  EXPECT_EQ(second->getFilePath(), String::fromUTF8(again));
  EXPECT_EQ(describe(*first), describe(*second));
  const auto a = scansOf(*first), b = scansOf(*second);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    SmartPtr<uZ::PointSet> sa = a[i]->getPointSet(), sb = b[i]->getPointSet();
    ASSERT_EQ(sa->getNumPoints(), sb->getNumPoints());
    EXPECT_EQ(sa->getNumCols(), sb->getNumCols());
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the matrix must come back bit for bit
    EXPECT_EQ(std::memcmp(sa->getTransformation().m, sb->getTransformation().m, sizeof(double) * 16), 0);
    EXPECT_EQ(std::memcmp(sa->getPointData().bytes(), sb->getPointData().bytes(), sa->getNumPoints() * 18), 0);
    // Unloaded and loaded again from the side file: the same bytes.
    EXPECT_EQ(b[i]->unload(0), uZ::IoOk);
    EXPECT_FALSE(b[i]->isDataLoaded());
    EXPECT_EQ(b[i]->load(-1), uZ::IoOk);
    EXPECT_EQ(std::memcmp(sa->getPointData().bytes(), sb->getPointData().bytes(), sa->getNumPoints() * 18), 0);
  }
  SmartPtr<uZ::ScanPointOctDataBase> db = second->getScanDataRepository()->getSpatialDB();
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->isStructureLoaded());
  EXPECT_EQ(db->getScans().size(), 2u);
}

TEST(WorkspaceFile, ImportedPointsStayUntilSavedSomewhere) {
  TempDir dir;
  ptxgen::Options o;
  ASSERT_TRUE(ptxgen::writePtx(dir.file("s.ptx"), o));
  OwnContext context;
  ASSERT_EQ(uZ::importPtx(*context, dir.file("s.ptx")), uZ::IoOk);
  SmartPtr<uZ::PtSetObject> scan = scansOf(*context)[0];
  EXPECT_EQ(scan->unload(0), uZ::IoFailed);  // the only copy
  EXPECT_TRUE(scan->isDataLoaded());
  ASSERT_EQ(uZ::ModelStorage(true).save(*context, String::fromUTF8(dir.file("w.yvws"))), uZ::IoOk);
  EXPECT_EQ(scan->unload(0), uZ::IoOk);
  EXPECT_EQ(scan->load(-1), uZ::IoOk);
}

TEST(WorkspaceFile, UnloadUnderAReadLockWaitsForTheHolderWithoutBlocking) {
  TempDir dir;
  const std::string path = dir.file("site.yvws");
  makeWorkspace(dir, path);
  OwnContext context;
  ASSERT_TRUE(uZ::ModelStorage(true, context.get()).load(String::fromUTF8(path), false, false, -1));
  uZ::PointData& data = scansOf(*context)[0]->getPointSet()->getPointData();
  // A reader that moves on to the next scan unloads this one while it still holds it.
  data.lock(uZ::PointData::SharedLock);
  EXPECT_EQ(data.unload(0), uZ::IoOk);
  EXPECT_TRUE(data.isLoaded());  // still read
  data.unlock(uZ::PointData::SharedLock);
  EXPECT_FALSE(data.isLoaded());
  // A load before the holder let go keeps the points.
  EXPECT_EQ(data.load(-1), uZ::IoOk);
  data.lock(uZ::PointData::SharedLock);
  EXPECT_EQ(data.unload(0), uZ::IoOk);
  EXPECT_EQ(data.load(-1), uZ::IoOk);
  data.unlock(uZ::PointData::SharedLock);
  EXPECT_TRUE(data.isLoaded());
}

TEST(WorkspaceFile, DamagedFilesAreRefusedAndTheModelStays) {
  TempDir dir;
  const std::string path = dir.file("site.yvws");
  makeWorkspace(dir, path);
  const std::string pointPath = pointFileOf(path);
  const std::string tree = readAll(path), points = readAll(pointPath);
  ASSERT_GT(points.size(), 100u);
  auto patched = [&](std::size_t at, const std::string& with) {
    std::string p = points;
    p.replace(at, with.size(), with);
    return p;
  };
  // The tree changed and its checksum made to fit, so that the reader's own checks answer.
  auto edited = [&](const std::string& what, const std::string& with) {
    std::string t = tree;
    t.replace(t.find(what), what.size(), with);
    return resealed(t);
  };
  auto withoutLine = [&](const std::string& start) {
    std::string t = tree;
    const std::size_t at = t.find(start);
    t.erase(at, t.find('\n', at) + 1 - at);
    return resealed(t);
  };
  std::string otherStamp = tree;
  const std::size_t lastDigit = otherStamp.find('\n', otherStamp.find("stamp ")) - 1;
  otherStamp[lastDigit] = otherStamp[lastDigit] == '1' ? '2' : '1';  // the last digit: still a 64-bit number
  std::string changedDigit = tree;  // a digit of the translation, checksum left as it was
  const std::size_t translation = changedDigit.find('\n', changedDigit.find("transformation ")) - 3;
  changedDigit[translation] = changedDigit[translation] == '7' ? '8' : '7';
  const std::size_t records = 40 + 2 * 24;  // header and the table of two scans
  struct Case {
    const char* name;
    std::string tree;
    std::string points;  // "-" : no point file
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"no point file", tree, "-", uZ::IoNotFound, "missing"},
      {"point file cut in the header", tree, points.substr(0, 20), uZ::IoTruncated, "truncated"},
      {"point file cut in the records", tree, points.substr(0, points.size() - 1), uZ::IoTruncated, "truncated"},
      {"wrong magic", tree, patched(0, "NOTPOINT"), uZ::IoBadFormat, "not a point file"},
      {"earlier version", tree, patched(8, std::string("\x01\0\0\0", 4)), uZ::IoBadFormat, "version"},
      {"reserved field set", tree, patched(20, "\x01"), uZ::IoBadFormat, "version"},
      {"more scans claimed", tree, patched(16, std::string("\x03\0\0\0", 4)), uZ::IoBadFormat, "number of scans"},
      {"grid too large", tree, patched(40, std::string("\xff\xff\xff\x7f", 4)), uZ::IoBadFormat, "grid"},
      {"a flipped bit in a record", tree, patched(records + 1000, std::string(1, char(points[records + 1000] ^ 4))),
       uZ::IoDamaged, "scan 0"},
      {"a flipped bit in a checksum", tree, patched(40 + 24 + 16, std::string(1, char(points[40 + 24 + 16] ^ 1))),
       uZ::IoDamaged, "scan 1"},
      {"another save's point file", resealed(otherStamp), points, uZ::IoBadFormat, "another save"},
      {"a changed digit in a transformation", changedDigit, points, uZ::IoDamaged, "checksum"},
      {"no checksum line", tree.substr(0, tree.rfind("checksum ")), points, uZ::IoDamaged, "checksum"},
      {"a scan without its transformation", withoutLine("        transformation "), points, uZ::IoBadFormat,
       "without its transformation"},
      {"a scan without its grid", withoutLine("        grid "), points, uZ::IoBadFormat, "without its grid"},
      {"point file outside the folder", edited("\"site.yvws.", "\"../site.yvws."), points, uZ::IoBadFormat,
       "point file name"},
      {"unknown object class", edited("\"PtSetFolder\"", "\"Mystery\""), points, uZ::IoBadFormat, "unknown class"},
      {"tree cut short", resealed(tree.substr(0, tree.rfind("checksum ") - 2)), points, uZ::IoBadFormat, "ends inside"},
      {"not a workspace", resealed("hello\n"), points, uZ::IoBadFormat, "not a workspace"},
  };
  OwnContext context;
  SmartPtr<uZ::RootObject> before = context->root();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(path, c.tree);
    if (std::string(c.points) == "-") {
      yvplatform::removeFile(pointPath);
    } else {
      writeAll(pointPath, c.points);
    }
    uZ::ModelStorage storage(true, context.get());
    EXPECT_FALSE(storage.load(String::fromUTF8(path), false, false, -1));
    EXPECT_EQ(storage.lastCode(), c.code);
    EXPECT_NE(storage.lastError().find(c.message), std::string::npos) << storage.lastError();
    EXPECT_EQ(context->root(), before);
    EXPECT_TRUE(context->getFilePath().isEmpty());
  }
}

// Any single flipped bit of the records, wherever it lands, is refused rather than read as
// another point.
TEST(WorkspaceFile, EveryFlippedBitInTheRecordsIsRefused) {
  TempDir dir;
  const std::string path = dir.file("site.yvws");
  makeWorkspace(dir, path);
  const std::string pointPath = pointFileOf(path), points = readAll(pointPath);
  const std::size_t records = 40 + 2 * 24, span = points.size() - records;
  OwnContext context;
  for (std::size_t k = 0; k < 80; ++k) {
    const std::size_t at = records + k * span / 80 + k % 18;  // every byte of a record, across both scans
    std::string damaged = points;
    damaged[at] = char(damaged[at] ^ (1 << (k % 8)));
    writeAll(pointPath, damaged);
    uZ::ModelStorage storage(true, context.get());
    EXPECT_FALSE(storage.load(String::fromUTF8(path), false, false, -1)) << "byte " << at;
    EXPECT_EQ(storage.lastCode(), uZ::IoDamaged) << "byte " << at;
  }
}

// Points damaged or cut short in the file after the open: a later load finds it out, fails
// and says which scan in the log.
TEST(WorkspaceFile, ReloadOfDamagedPointsFailsAndLogsTheScan) {
  const struct {
    const char* name;
    std::function<void(const std::string& pointPath)> damage;
    int code;
    const char* logged;
  } cases[] = {
      {"a changed record",
       [](const std::string& pointPath) {
         // In place (the same file the workspace keeps open): the last record of the second scan.
         std::fstream f(pointPath, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(-3, std::ios::end);
         f.put('\x7f');
       },
       uZ::IoDamaged, "checksum"},
      {"a file cut short",
       [](const std::string& pointPath) {
         std::filesystem::resize_file(pointPath, std::filesystem::file_size(pointPath) - 3);
       },
       uZ::IoTruncated, "ends before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("site.yvws");
    makeWorkspace(dir, path);
    OwnContext context;
    ASSERT_TRUE(uZ::ModelStorage(true, context.get()).load(String::fromUTF8(path), false, false, -1));
    SmartPtr<uZ::PtSetObject> scan = scansOf(*context)[1];
    ASSERT_EQ(scan->unload(0), uZ::IoOk);
    c.damage(pointFileOf(path));
    std::vector<std::string> lines;
    uZ::Models::instance()->setLogSink([&](const uZ::Models::LogLine& l) { lines.push_back(l.text.stringUTF8()); });
    EXPECT_EQ(scan->load(-1), c.code);
    uZ::Models::instance()->setLogSink(nullptr);
    EXPECT_FALSE(scan->isDataLoaded());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("scan 1 \"color.ptx 1\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
  }
}

// The program's global locale set to one that groups digits, put back when the holder goes.
class GlobalLocale {
 public:
  explicit GlobalLocale(const char* name) {
    try {
      previous_ = std::locale::global(std::locale(name));
      set_ = true;
    } catch (const std::runtime_error&) {
    }
  }
  ~GlobalLocale() {
    if (set_) std::locale::global(previous_);
  }
  bool set() const { return set_; }

 private:
  std::locale previous_;
  bool set_ = false;
};

// Saved and opened under a host's locale, the files are those of every other locale.
TEST(WorkspaceFile, SaveAndLoadIgnoreTheGlobalLocale) {
  TempDir dir;
  const std::string path = dir.file("site.yvws");
  makeWorkspace(dir, path);
  OwnContext first;
  ASSERT_TRUE(uZ::ModelStorage(true, first.get()).load(String::fromUTF8(path), false, false, -1));
  const std::string classic = readAll(path);
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    SCOPED_TRACE(name);
    const std::string again = dir.file(std::string("again-") + name + ".yvws");
    {
      GlobalLocale locale(name);
      ASSERT_TRUE(locale.set()) << "the locale " << name << " is missing: install locales-all (scripts/setup.sh)";
      ASSERT_EQ(uZ::ModelStorage(true).save(*first, String::fromUTF8(again)), uZ::IoOk);
      OwnContext local;
      EXPECT_TRUE(uZ::ModelStorage(true, local.get()).load(String::fromUTF8(again), false, false, -1));
    }
    const std::string text = readAll(again);
    // The same text but for the point file's name, the stamp and the checksum.
    const auto body = [](const std::string& t) {
      const std::size_t from = t.find("  object {");
      return t.substr(from, t.rfind("checksum ") - from);
    };
    EXPECT_EQ(body(text), body(classic));
    const std::size_t stamp = text.find("stamp ") + 6;
    EXPECT_EQ(text.find_first_not_of("0123456789", stamp), text.find('\n', stamp)) << text.substr(stamp, 30);
    OwnContext second;
    ASSERT_TRUE(uZ::ModelStorage(true, second.get()).load(String::fromUTF8(again), false, false, -1));
    EXPECT_EQ(describe(*first), describe(*second));
    EXPECT_TRUE(samePoints(*first, *second));
  }
}

}  // namespace
}  // namespace wstest
