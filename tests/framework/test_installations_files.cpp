// The installation record, application paths and files and folders of the stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "uzbase/apppaths.h"
#include "uzlib/appinterface.h"
#include "uzlib/installations.h"
#include "yvbase/filesystem.h"

namespace {

using namespace uZ;

TEST(Installations, RecordThroughFieldSevenAndSets) {
  SmartPtr<AppInterface> app(new AppInterface());
  EXPECT_EQ(app->getField(AppInterface::InstallationsField), nullptr);
  SmartPtr<Installations> installations(new Installations());
  // The count lives in the object, so a second SmartPtr made from the plain pointer shares
  // ownership with the first.
  app->setInstallations(SmartPtr<AttrContainer>(installations.get()));
  AttrContainer* field = app->getField(AppInterface::InstallationsField);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->getClassType()->isDerivedFrom(Installations::Class()));
  EXPECT_EQ(app->getField(6), nullptr);

  SmartPtr<AttrContainer> record(new InstallationRecord());  // cleared by the call
  // 0 means that a record was handed out through the argument; with no current installation the
  // call below returns 1 and leaves the argument null.
  ASSERT_EQ(static_cast<Installations*>(field)->getCurrentInstallation(record), 0);
  // The cast gives null both for an attribute that is missing and for one of another type, so one
  // check covers both.
  auto* installed = dynamic_cast<StringSetAttr*>(record->getAttribute(InstallationRecord::InstalledAppsToken));
  auto* active = dynamic_cast<StringSetAttr*>(record->getAttribute(InstallationRecord::ActiveAppsToken));
  ASSERT_TRUE(installed && active);
  installed->valueHolder().insert(L"B app");
  installed->valueHolder().insert(L"A \"quoted\" app");
  // The items come out sorted, not in the order inserted, with inner quotes escaped and a space
  // after the closing brace.
  EXPECT_EQ(installed->valueToString().str(), L"{ \"A \\\"quoted\\\" app\" \"B app\" } ");
  // Reads the written text back into the other set, so the escaping must survive a round trip.
  active->assignFrom(installed->valueToString(), nullptr, nullptr);
  EXPECT_EQ(active->valueHolder(), installed->valueHolder());
  active->assignFrom(L"{ \"unterminated\"", nullptr, nullptr);
  EXPECT_EQ(active->valueHolder().size(), 2u) << "text that is no set changes nothing";

  // While a cached attribute is pending, the set reached is the cached one's.
  SmartPtr<StringSetAttr> cached(new StringSetAttr());
  cached->valueHolder().insert(L"cached");
  installed->addNotifyInfo(SmartPtr<ObserverInfo>(new CachedAttributeInfo(SmartPtr<Attribute>(cached.get()))));
  // The flag belongs to the class, not to this attribute, so it has to be cleared again before
  // other values are read.
  Attribute::setIsCachedAttributePending(true);
  EXPECT_EQ(installed->valueHolder(), cached->valueHolder());
  Attribute::setIsCachedAttributePending(false);
  EXPECT_EQ(installed->valueHolder().size(), 2u);

  installations->setCurrentInstallation(nullptr);
  EXPECT_EQ(installations->getCurrentInstallation(record), 1);
  EXPECT_EQ(record.get(), nullptr);
  app->setInstallations(nullptr);
}

TEST(AppPaths, OverridableHostPathAndFolderParts) {
  const String real = getApplicationFilePath();
  EXPECT_TRUE(std::filesystem::exists(real.stringPath()));
  // The path is taken as given: no such file needs to exist.
  setApplicationFilePath(L"/tmp/somewhere/host/host.exe");
  EXPECT_EQ(getApplicationFilePath().str(), L"/tmp/somewhere/host/host.exe");
  EXPECT_EQ(getDirectory(getApplicationFilePath()).str(), L"/tmp/somewhere/host/");
  // String::EMPTY drops the override, and the real path is back for later tests.
  setApplicationFilePath(String::EMPTY);
  EXPECT_EQ(getApplicationFilePath().str(), real.str());
  // Backslashes become slashes, and the last separator is kept.
  EXPECT_EQ(getDirectory(L"C:\\x\\y.exe").str(), L"C:/x/");
  EXPECT_EQ(getDirectory(L"plain").str(), L"");
  const String here = getCurrentDirectoryPath();
  EXPECT_EQ(here.str().back(), L'/');
}

TEST(FilesAndFolders, PathsIterationAndRelativeNames) {
  std::string root;
  ASSERT_TRUE(yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvfstest.", &root));
  // Created out of order, so that the sorted listings below prove something; each file holds its
  // own name.
  for (const char* f : {"b.txt", "a.txt", ".hidden", "sub/c.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + f).parent_path());
    std::ofstream(root + "/" + f) << f;
  }
  std::filesystem::create_directories(root + "/asub");
  // Links to a file and to a folder: neither shows up in the listings below.
  std::filesystem::create_symlink(root + "/a.txt", root + "/link.txt");
  std::filesystem::create_directory_symlink(root + "/sub", root + "/linkdir");

  SmartPtr<Directory> dir = Directory::fromString(String::fromUTF8(root));
  ASSERT_TRUE(dir && dir->exists());
  EXPECT_EQ(dir->getFullPath().str().back(), L'/');
  auto names = [](SmartPtr<DirectoryIterator> it) {
    std::vector<std::string> out;
    // The iterator signals its end with a null item.
    for (auto item = it->getNext(); item; item = it->getNext()) out.push_back(item->getName().stringUTF8());
    return out;
  };
  // Names starting with a dot are listed, while files in subfolders are not.
  EXPECT_EQ(names(dir->findFiles(L"*")), (std::vector<std::string>{".hidden", "a.txt", "b.txt"}));
  EXPECT_EQ(names(dir->findFiles(L"b*")), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(names(dir->findDirectories(L"*")), (std::vector<std::string>{"asub", "sub"}));

  // A backslash separates folders here just as a slash does.
  SmartPtr<File> c = File::fromString(*dir, L"sub\\c.txt");
  ASSERT_TRUE(c && c->exists());
  EXPECT_EQ(c->makeRelative(*dir).str(), L"sub/c.txt");
  EXPECT_EQ(c->getDirectory()->makeRelative(*dir).str(), L"sub");
  // There is no relative name for the folder itself, nor below for a folder outside the base: the
  // result is null, not a path with "..".
  EXPECT_TRUE(dir->makeRelative(*dir).isNull());
  EXPECT_TRUE(dir->makeRelative(*c->getDirectory()).isNull());
  EXPECT_EQ(File::fromString(*dir, L""), nullptr);
  // A path ending in a slash names a folder, so no File is made from it.
  EXPECT_EQ(File::fromString(String(L"x/")), nullptr);
  // fromString does not look at the disk; a name of the wrong kind still gives an object, and
  // exists() tells the difference.
  EXPECT_FALSE(File::fromString(*dir, L"sub")->exists()) << "a folder is no file";
  EXPECT_FALSE(Directory::fromString(c->getFullPath())->exists()) << "a file is no folder";

  SmartPtr<Directory> deep = Directory::fromString(String::fromUTF8(root + "/x/y/z"));
  // Creates the missing parents x and y as well.
  EXPECT_TRUE(deep->create());
  EXPECT_TRUE(deep->exists());
  EXPECT_TRUE(c->remove());
  EXPECT_FALSE(c->exists());
  // Removing a file that is already gone reports failure.
  EXPECT_FALSE(c->remove());
  std::filesystem::remove_all(root);
}

}  // namespace
