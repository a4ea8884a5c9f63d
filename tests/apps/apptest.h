#pragma once
// Helpers of the apps suite: app folders and manifests on disk, reading them back, and a
// package class for the host's API version where the library registers none yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "apps/apppackage.h"
#include "apps/apppackagefactory.h"
#include "apps/appstatus.h"
#include "ziptest.h"

namespace apptest {

using namespace ziptest;
using uZ::AppPackage;
using YV_1_1::SmartPtr;

// A package that does nothing when activated; stands in where no creator is registered.
class TestPackage : public AppPackage {
 public:
  int validate() override { return 0; }
  int activate(SmartPtr<uZ::ModelContext>) override { return 0; }
  int deactivate() override { return 0; }
  void informViewOpened(uZ::BaseViewer&) override {}
  void informViewClosed(uZ::BaseViewer&) override {}
  void informActiveViewChanged(uZ::BaseViewer&) override {}
  void informWorkspaceOpened(uZ::ModelContext&) override {}
  void informWorkspaceClosed(uZ::ModelContext&) override {}
};

// Makes sure a creator answers for the host's API version (a registered one stays).
inline void ensurePackageCreator() {
  static uZ::AppPackageFactory::Creator creator = [] { return SmartPtr<AppPackage>(new TestPackage()); };
  uZ::AppPackageFactory::getInstance().registerPackageCreator(uZ::version.getApiVersion(), &creator);
}

// Manifest text: name, then key/value pairs (an absent name attribute for name == nullptr).
inline std::string manifestXml(const char* name, const std::map<std::string, std::string>& keys) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AppManifest";
  if (name) s += std::string(" name=\"") + name + "\"";
  s += ">\n";
  for (const auto& [k, v] : keys) s += "  <attr key=\"" + k + "\">" + v + "</attr>\n";
  return s + "</AppManifest>\n";
}

inline std::string goodManifest(const char* name = "Good App") {
  return manifestXml(name, {{"version", "2.1.0.0"}, {"description", "Measures things."}, {"app_dll", "libgood.so"}});
}

inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  writeFile(path, bytesOf(text));
}

// Files of an app folder, relative name to content.
using Tree = std::map<std::string, Bytes>;

inline void writeTree(const std::string& root, const Tree& tree) {
  for (const auto& [name, content] : tree) {
    if (!name.empty() && name.back() == '/') {
      std::filesystem::create_directories(root + "/" + name);
      continue;
    }
    std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
    writeFile(root + "/" + name, content);
  }
}

// Every file and folder below root (folders with a trailing "/").
inline Tree readTree(const std::string& root) {
  Tree tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_directory())
      tree[rel + "/"] = {};
    else
      tree[rel] = readFile(e.path().string());
  }
  return tree;
}

inline int readFolder(const std::string& path, SmartPtr<AppPackage>& package) {
  return AppPackage::read(*YV_1_1::Directory::fromString(YV_1_1::String(path)), package);
}

inline int readPackage(const std::string& path, SmartPtr<AppPackage>& package) {
  return AppPackage::read(*YV_1_1::File::fromString(YV_1_1::String(path)), package);
}

inline int pack(const std::string& folder, const std::string& target) {
  return AppPackage::pack(*YV_1_1::Directory::fromString(YV_1_1::String(folder)),
                          *YV_1_1::File::fromString(YV_1_1::String(target)));
}

inline int unpack(const std::string& package, const std::string& folder) {
  return AppPackage::unpack(*YV_1_1::File::fromString(YV_1_1::String(package)),
                            *YV_1_1::Directory::fromString(YV_1_1::String(folder)));
}

// One entry of a hand-made archive.
inline RawEntry entry(std::string name, Bytes content, std::uint16_t method = 0) {
  RawEntry e;
  e.name = std::move(name);
  e.content = std::move(content);
  e.method = method;
  return e;
}

inline RunOptions inFolder(const std::string& folder) {
  RunOptions o;
  o.cwd = folder;
  return o;
}

inline std::string utf8(const YV_1_1::String& s) { return s.stringUTF8(); }

}  // namespace apptest
