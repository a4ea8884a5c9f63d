// The package factory, and a package that the build made with yv_add_app.
#include <cstdlib>

#include "apptest.h"

namespace {

using namespace apptest;
using uZ::AppPackageFactory;
using uZ::VersionNum;

TEST(PackageFactory, OneCreatorPerVersionPatchLevelMasked) {
  // Static storage keeps the counter and both creators alive after the test, since the singleton
  // factory is handed their addresses; it also lets the lambda use the counter without a capture.
  static int made = 0;
  static AppPackageFactory::Creator first = [] {
    ++made;
    return SmartPtr<AppPackage>(new TestPackage());
  };
  // Yields null, so had it replaced the first creator, the check on both packages below would
  // fail.
  static AppPackageFactory::Creator second = [] { return SmartPtr<AppPackage>(); };
  AppPackageFactory& factory = AppPackageFactory::getInstance();
  EXPECT_EQ(&factory, &AppPackageFactory::getInstance());
  EXPECT_TRUE(factory.registerPackageCreator(VersionNum(7, 7, 0, 0, 0), &first));
  EXPECT_FALSE(factory.registerPackageCreator(VersionNum(7, 7, 0, 0, 3), &second)) << "same after masking";
  // Version 7.8 is still free here, so the refusal is due to the null creator alone.
  EXPECT_FALSE(factory.registerPackageCreator(VersionNum(7, 8), nullptr));

  SmartPtr<AppPackage> a = factory.createAppPackage(VersionNum(7, 7));
  // The fifth number is masked: 9 finds the creator registered with 0, which runs once per call.
  SmartPtr<AppPackage> b = factory.createAppPackage(VersionNum(7, 7, 0, 0, 9));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_FALSE(a->isActive());
  EXPECT_EQ(made, 2) << "the first creator stays";
  // The third number is not masked, so 7.7.1 has no creator.
  EXPECT_EQ(factory.createAppPackage(VersionNum(7, 7, 1)).get(), nullptr);
  EXPECT_EQ(factory.createAppPackage(VersionNum(7, 8)).get(), nullptr);
}

TEST(AppSdk, PackageOfTheBuildReadsBack) {
  ensurePackageCreator();
  const char* path = YV_TASKAPP_PACKAGE;
  SmartPtr<AppPackage> package;
  ASSERT_EQ(readPackage(path, package), 0) << path;
  EXPECT_EQ(utf8(package->getManifest()->getName()), "TaskApp");
  EXPECT_EQ(utf8(package->getManifest()->getAppDll()), "libtaskapp.so");
  const auto entries = parseArchive(readFile(path));
  // Exactly two entries, manifest first.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "AppManifest.xml");
  EXPECT_EQ(entries[1].name, "libtaskapp.so");
}

}  // namespace
