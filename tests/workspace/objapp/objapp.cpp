// A test app: the object API from an app's own code, built against the public headers only.
#include <string>

#include "platform/export.h"
#include "yvobject.h"
#include "yvworkspace.h"

using namespace YV_1_1;

namespace {

// Writes "level type name" for each object, one per line.
class Lister : public YVObjectVisitor {
 public:
  explicit Lister(std::string& out) : out_(out) {}
  int visit(YVObject object) override {
    out_ += std::to_string(getHierLevel()) + " " + object.getTypeName().stringUTF8() + " " +
            object.getName().stringUTF8() + "\n";
    return 0;
  }

 private:
  std::string& out_;
};

}  // namespace

// Lists the workspace's tree as the app sees it.
extern "C" YV_VISIBLE void objapp_list(YVWorkspace& workspace, std::string& out) {
  Lister lister(out);
  workspace.getRootObject().structureVisitor(lister, 0);
}

// Adds a scan and a group of the app's own under the scans' folder, renames the scan and
// takes the group out again; false when any step fails.
extern "C" YV_VISIBLE bool objapp_edit(YVWorkspace& workspace) {
  YVObject folder = workspace.getRootObject().getChild(L"Scans");
  YVObject scan = folder.createChild(L"Scan", L"app scan");
  YVObject group = folder.createChild(L"Object", L"app group");
  return scan.isValid() && group.isValid() &&
         scan.setAttribute<String>(L"name", String(L"renamed")) == YVMessages::YV_OK && folder.rmChild(group) &&
         !folder.getChild(L"app group").isValid();
}
