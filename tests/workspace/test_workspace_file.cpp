// Workspace files: the tree, its attributes and the points survive a save and a load; a
// damaged or missing point file is refused and the model stays as it was.
#include <cstring>
#include <fstream>

#include "attributes/attr.h"
#include "platform/process.h"
#include "testsupport.h"
#include "wstestsupport.h"

namespace wstest {
namespace {

using YV_1_1::String;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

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

// Read back by a new process, where the load is the first to make objects of the
// framework's classes.
TEST(WorkspaceFile, ANewProcessLoadsWhatWasSaved) {
  TempDir dir;
  const std::string path = dir.file("site.yvws");
  makeWorkspace(dir, path);
  DWORD exitCode = 99;
  ASSERT_TRUE(yvplatform::runProgram(yvtest::binDir() + "/wsload", {path}, "", &exitCode));
  EXPECT_EQ(exitCode, 0u);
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
  const std::string tree = readAll(path), points = readAll(path + ".points");
  ASSERT_GT(points.size(), 100u);
  auto patched = [&](std::size_t at, const std::string& with) {
    std::string p = points;
    p.replace(at, with.size(), with);
    return p;
  };
  struct Case {
    const char* name;
    std::string tree;
    std::string points;  // "-" : no point file
    int code;
    const char* message;
  };
  std::string otherStamp = tree;
  const std::size_t lastDigit = otherStamp.find('\n', otherStamp.find("stamp ")) - 1;
  otherStamp[lastDigit] = otherStamp[lastDigit] == '1' ? '2' : '1';  // the last digit: still a 64-bit number
  std::string escape = tree;
  escape.replace(escape.find("site.yvws.points"), 16, "../x.yvws.points");
  std::string unknownClass = tree;
  unknownClass.replace(unknownClass.find("\"PtSetFolder\""), 13, "\"Mystery\"");
  const Case cases[] = {
      {"no point file", tree, "-", uZ::IoNotFound, "missing"},
      {"point file cut in the header", tree, points.substr(0, 20), uZ::IoTruncated, "truncated"},
      {"point file cut in the records", tree, points.substr(0, points.size() - 1), uZ::IoTruncated, "truncated"},
      {"wrong magic", tree, patched(0, "NOTPOINT"), uZ::IoBadFormat, "not a point file"},
      {"later version", tree, patched(8, std::string("\x02\0\0\0", 4)), uZ::IoBadFormat, "version"},
      {"more scans claimed", tree, patched(16, std::string("\x03\0\0\0", 4)), uZ::IoBadFormat, "number of scans"},
      {"grid too large", tree, patched(40, std::string("\xff\xff\xff\x7f", 4)), uZ::IoBadFormat, "grid"},
      {"another save's point file", otherStamp, points, uZ::IoBadFormat, "another save"},
      {"point file outside the folder", escape, points, uZ::IoBadFormat, "point file name"},
      {"unknown object class", unknownClass, points, uZ::IoBadFormat, "unknown class"},
      {"tree cut short", tree.substr(0, tree.size() - 2), points, uZ::IoBadFormat, "ends inside"},
      {"not a workspace", "hello\n", points, uZ::IoBadFormat, "not a workspace"},
  };
  OwnContext context;
  SmartPtr<uZ::RootObject> before = context->root();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(path, c.tree);
    if (std::string(c.points) == "-") {
      yvplatform::removeFile(path + ".points");
    } else {
      writeAll(path + ".points", c.points);
    }
    uZ::ModelStorage storage(true, context.get());
    EXPECT_FALSE(storage.load(String::fromUTF8(path), false, false, -1));
    EXPECT_EQ(storage.lastCode(), c.code);
    EXPECT_NE(storage.lastError().find(c.message), std::string::npos) << storage.lastError();
    EXPECT_EQ(context->root(), before);
    EXPECT_TRUE(context->getFilePath().isEmpty());
  }
}

}  // namespace
}  // namespace wstest
