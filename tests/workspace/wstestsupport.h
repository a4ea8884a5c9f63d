#pragma once
// Shared pieces of the workspace tests: a private temporary folder, generated scans, and
// a model context made for a test.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "ptxgen.h"
#include "tempfolder.h"
#include "uzlib/allocmain.h"
#include "uzlib/models.h"
#include "uzlib/modelstorage.h"
#include "uzlib/object.h"
#include "uzlib/pointset.h"
#include "uzlib/ptxreader.h"
#include "workspacefiles.h"
#include "workspaceseal.h"

namespace wstest {

namespace uZ = uZv7m5p1i3199t0;
using uZ::ModelContext;
using YV_1_1::SmartPtr;

using TempDir = yvtest::TempFolder;
using yvtest::pointFileOf;
using yvtest::readAll;
using yvtest::resealed;
using yvtest::writeAll;

using uZ::OwnContext;

inline std::vector<SmartPtr<uZ::PtSetObject>> scansOf(ModelContext& context) {
  uZ::AllocMain lock(true, &context);
  uZ::CreateObjList list(0, -1);
  if (SmartPtr<uZ::RootObject> root = context.root()) root->classTypeVisitor(list, uZ::PtSetObject::Class(), 1);
  std::vector<SmartPtr<uZ::PtSetObject>> out;
  for (const auto& o : list.objects()) out.emplace_back(static_cast<uZ::PtSetObject*>(o.get()));
  return out;
}

// Every attribute of every object as text, in walk order.
inline std::vector<std::string> describe(ModelContext& context) {
  uZ::AllocMain lock(true, &context);
  uZ::CreateObjList all(0, -1);
  context.root()->classTypeVisitor(all, uZ::Object::Class(), 1);
  std::vector<std::string> out;
  for (const auto& o : all.objects()) {
    for (unsigned t = 0; t < o->getNumAttributes(); ++t) {
      uZ::Attribute* a = o->getAttribute(t);
      if (!a) continue;
      out.push_back(o->getClassType()->getNameString().stringUTF8() + " " + o->getAttrName(t).stringUTF8() + " " +
                    a->getClassType()->getNameString().stringUTF8() + " = " + a->valueToString().stringUTF8());
    }
  }
  return out;
}

// Whether two contexts hold the same scans with the same records, byte for byte.
inline bool samePoints(ModelContext& a, ModelContext& b) {
  const auto sa = scansOf(a), sb = scansOf(b);
  if (sa.size() != sb.size()) return false;
  for (std::size_t i = 0; i < sa.size(); ++i) {
    SmartPtr<uZ::PointSet> x = sa[i]->getPointSet(), y = sb[i]->getPointSet();
    if (!x || !y) {  // a scan made without points has none to compare
      if (x || y) return false;
      continue;
    }
    if (x->getNumCols() != y->getNumCols() || x->getNumRows() != y->getNumRows()) return false;
    for (int k = 0; k < 16; ++k)
      if (std::bit_cast<std::uint64_t>(x->getTransformation().m[k]) !=
          std::bit_cast<std::uint64_t>(y->getTransformation().m[k]))
        return false;
    if (std::memcmp(x->getPointData().bytes(), y->getPointData().bytes(), x->getNumPoints() * uZ::ScanRecord::Bytes) !=
        0)
      return false;
  }
  return true;
}

// A workspace file with two generated scans (one with colour), saved at path.
inline void makeWorkspace(const TempDir& dir, const std::string& path) {
  ptxgen::Options grey;
  grey.columns = 40;
  grey.rows = 30;
  ptxgen::Options color = grey;
  color.color = true;
  color.columns = 24;
  color.yawDegrees = -50;
  ASSERT_TRUE(ptxgen::writePtx(dir.file("grey.ptx"), grey));
  ASSERT_TRUE(ptxgen::writePtx(dir.file("color.ptx"), color));
  OwnContext context;
  std::string message;
  ASSERT_EQ(uZ::importPtx(*context, dir.file("grey.ptx"), &message), uZ::IoOk) << message;
  ASSERT_EQ(uZ::importPtx(*context, dir.file("color.ptx"), &message), uZ::IoOk) << message;
  uZ::ModelStorage storage(true);
  ASSERT_EQ(storage.save(*context, YV_1_1::String::fromUTF8(path)), uZ::IoOk) << storage.lastError();
}

}  // namespace wstest
