// Workspace files across processes: a saved workspace opens in a new process through the
// public API alone, and a save killed at any step leaves the old or the new workspace, never
// neither; the next save removes what the killed one left.
#include <algorithm>
#include <filesystem>

#include "childprocess.h"
#include "wsdescribe.h"
#include "wstestsupport.h"
#include "yvbase/module.h"
#include "yvworkspace.h"

namespace wstest {
namespace {

using YV_1_1::String;
using yvtest::ChildProcess;

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names of a folder whose workspace got another point file.
std::vector<std::string> namesWith(std::vector<std::string> names, const std::string& oldPoints,
                                   const std::string& newPoints) {
  std::replace(names.begin(), names.end(), std::filesystem::path(oldPoints).filename().string(),
               std::filesystem::path(newPoints).filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const YV_1_1::Module& appModule() {
  static YV_1_1::Module* m = new YV_1_1::Module();
  return *m;
}

TEST(WorkspaceProcesses, SavedWorkspaceOpensInANewProcessThroughTheApiAlone) {
  TempDir dir;
  const std::string path = dir.file("site.yvws");
  makeWorkspace(dir, path);
  ChildProcess reader("wsreader", {path});
  ASSERT_TRUE(reader.started());
  const std::string read = reader.readAll();
  EXPECT_EQ(reader.wait(), 0) << read.substr(0, 200);
  SmartPtr<YV_1_1::YVWorkspace> ws = YV_1_1::YVWorkspace::openWorkspace(String::fromUTF8(path), appModule());
  ASSERT_TRUE(ws);
  const std::string here = wsdescribe::describe(*ws);
  EXPECT_EQ(here.substr(0, 8), "scans 2\n");
  EXPECT_TRUE(read == here) << read.substr(0, 200);
}

// Workspace A saved at the target, B (one scan more) beside it; a child saves B over A and
// is killed when it reaches a step.
class KilledSave : public ::testing::Test {
 protected:
  void SetUp() override {
    makeWorkspace(dir_, target_);
    OwnContext b;
    ASSERT_TRUE(uZ::ModelStorage(true, b.get()).load(String::fromUTF8(target_), false, false, -1));
    ptxgen::Options third;
    third.columns = 9;
    third.rows = 7;
    ASSERT_TRUE(ptxgen::writePtx(dir_.file("third.ptx"), third));
    ASSERT_EQ(uZ::importPtx(*b, dir_.file("third.ptx")), uZ::IoOk);
    ASSERT_EQ(uZ::ModelStorage(true).save(*b, String::fromUTF8(source_)), uZ::IoOk);
    // Files of others in the same folder: no save of the target touches them.
    makeWorkspace(dir_, dir_.file("other.yvws"));
    writeAll(dir_.file("site.yvws.notes"), "mine\n");
  }
  // The scans of the workspace that opens at the target; -1 when none opens.
  int scansAtTarget() {
    OwnContext context;
    uZ::ModelStorage storage(true, context.get());
    if (!storage.load(String::fromUTF8(target_), false, false, -1)) {
      ADD_FAILURE() << storage.lastError();
      return -1;
    }
    OwnContext expected;
    const std::string& origin = scansOf(*context).size() == 3 ? source_ : other_;
    EXPECT_TRUE(uZ::ModelStorage(true, expected.get()).load(String::fromUTF8(origin), false, false, -1));
    EXPECT_TRUE(samePoints(*context, *expected));
    return int(scansOf(*context).size());
  }

  TempDir dir_;
  std::string target_ = dir_.file("site.yvws");
  std::string source_ = dir_.file("b.yvws");
  std::string other_ = dir_.file("other.yvws");  // A's twin: the same generated scans
};

TEST_F(KilledSave, LeavesTheOldOrTheNewWorkspaceAndTheNextSaveCleansUp) {
  using Step = uZ::ModelStorage::SaveStep;
  const std::vector<std::string> before = namesIn(dir_.path());
  const std::string firstPoints = pointFileOf(target_);
  const struct {
    Step step;
    int scans;  // what opens afterwards: A has 2, B 3
  } cases[] = {{Step::PointsWritten, 2}, {Step::PointsNamed, 2}, {Step::TreeWritten, 2}, {Step::Committed, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.step));
    ChildProcess saver("wssaver", {source_, target_, std::to_string(int(c.step))});
    ASSERT_TRUE(saver.started());
    ASSERT_EQ(saver.readByte(), '!') << "the saver did not reach the step";
    EXPECT_EQ(saver.kill(), -1);
    EXPECT_EQ(scansAtTarget(), c.scans);
    EXPECT_NE(namesIn(dir_.path()), before) << "the killed save left nothing to clean up";
    // A save that completes takes everything the killed one left along.
    OwnContext back;
    ASSERT_TRUE(uZ::ModelStorage(true, back.get()).load(String::fromUTF8(other_), false, false, -1));
    uZ::ModelStorage storage(true);
    ASSERT_EQ(storage.save(*back, String::fromUTF8(target_)), uZ::IoOk) << storage.lastError();
    EXPECT_EQ(namesIn(dir_.path()), namesWith(before, firstPoints, pointFileOf(target_)));
    EXPECT_EQ(scansAtTarget(), 2);
  }
  // A save that is not killed.
  ChildProcess saver("wssaver", {source_, target_, "-1"});
  EXPECT_EQ(saver.readAll(), "");
  EXPECT_EQ(saver.wait(), 0);
  EXPECT_EQ(scansAtTarget(), 3);
  EXPECT_EQ(namesIn(dir_.path()), namesWith(before, firstPoints, pointFileOf(target_)));
}

}  // namespace
}  // namespace wstest
