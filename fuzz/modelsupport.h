#pragma once
// What the workspace and PTX harnesses share: a model context of their own, a workspace
// saved and loaded through ModelStorage, and the whole model as one text, to compare a model
// with what it reads back as.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzzsupport.h"
#include "uzlib/allocmain.h"
#include "uzlib/modelcontext.h"
#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/modelstream.h"
#include "uzlib/object.h"
#include "uzlib/pointset.h"

namespace yvfuzz {

namespace uZ = uZv7m5p1i3199t0;
using YV_1_1::SmartPtr;
using YV_1_1::String;

// A context registered for the length of one input.
using uZ::OwnContext;

inline bool loadWorkspace(const OwnContext& context, const std::string& path) {
  return static_cast<bool>(uZ::ModelStorage(true, context.get()).load(String::fromUTF8(path), false, false, -1));
}

inline void saveWorkspace(const OwnContext& context, const std::string& path) {
  uZ::ModelStorage storage(true);
  YV_FUZZ_CHECK(storage.save(*context, String::fromUTF8(path)) == uZ::IoOk);
}

namespace detail {

inline void describe(uZ::Object& object, std::ostringstream& out) {
  out << object.getClassType()->getNameString().stringUTF8() << " {\n";
  uZ::WriteContextBase ctx(uZ::ModelFormat::TEXT, /*writeDefaults=*/true);
  YV_FUZZ_CHECK(object.writeTo(out, &ctx) == 0);
  if (auto* scan = dynamic_cast<uZ::PtSetObject*>(&object)) {
    if (SmartPtr<uZ::PointSet> set = scan->getPointSet()) {
      out << "grid " << set->getNumCols() << " " << set->getNumRows() << "\n";
      out.write(reinterpret_cast<const char*>(set->getTransformation().m), sizeof(double) * 16);
      uZ::PointData& data = set->getPointData();
      YV_FUZZ_CHECK(scan->load(-1) == uZ::IoOk);
      data.lock(uZ::PointData::SharedLock);
      out.write(reinterpret_cast<const char*>(data.bytes()), static_cast<std::streamsize>(set->getNumPoints() * 18));
      data.unlock(uZ::PointData::SharedLock);
    }
  }
  for (std::size_t i = 0; i < object.getNumChildren(); ++i) describe(*object.getChild(i), out);
  out << "}\n";
}

}  // namespace detail

// The context's whole model: each object's class, its stream form (attributes, custom
// attributes, fields, UUID) and, for a scan, its grid, transformation and point records;
// its children nested.
inline std::string describeModel(const OwnContext& context) {
  uZ::AllocMain lock(true, context.get());
  std::ostringstream out;
  if (SmartPtr<uZ::RootObject> root = context.get()->root()) detail::describe(*root, out);
  return out.str();
}

}  // namespace yvfuzz
