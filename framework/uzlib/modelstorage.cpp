#include "uzlib/modelstorage.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "attributes/attr.h"
#include "platform/file.h"
#include "platform/littleendian.h"
#include "platform/random.h"
#include "uzlib/allocmain.h"
#include "uzlib/attrstrings.h"
#include "uzlib/models.h"
#include "uzlib/modelstream.h"
#include "uzlib/pointset.h"

namespace uZv7m5p1i3199t0 {
namespace {

constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kTableEntryBytes = 16;
constexpr int kMaxDepth = 256;  // nesting of objects a file may have

void putLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putLe64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint64_t readLe64(const std::uint8_t* p) {
  return std::uint64_t{yvplatform::readLe32(p)} | (std::uint64_t{yvplatform::readLe32(p + 4)} << 32);
}

// The value type's name of an attribute ("Attr<" name ">" is its class name).
String typeNameOf(const Attribute& a) {
  std::wstring n = a.getClassType()->getName();
  if (n.size() > 6 && n.compare(0, 5, L"Attr<") == 0 && n.back() == L'>') return String(n.substr(5, n.size() - 6));
  return String(n);
}

Attribute* newCustomAttribute(const String& type) {
#define YV_WS_NEW_ATTR(T, NAME) \
  if (type == String(NAME)) return new CustAttr<T>(BaseNode::CreateNew, nullptr);
  YV_ATTR_VALUE_TYPES(YV_WS_NEW_ATTR)
  YV_ATTR_EXTRA_VALUE_TYPES(YV_WS_NEW_ATTR)
#undef YV_WS_NEW_ATTR
  return nullptr;
}

// An object of the class through the class factory; null for a class it does not make or
// that is no object.
SmartPtr<Object> newObject(const String& cls) {
  SmartPtr<AttrContainer> made(AttrContainer::createByClassName(cls));
  return SmartPtr<Object>(dynamic_cast<Object*>(made.get()));
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}
std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------------------
// Writing

struct ScanOut {
  SmartPtr<PtSetObject> scan;
  SmartPtr<PointSet> set;
  std::uint64_t offset = 0;
};

class TreeWriter {
 public:
  TreeWriter(std::ostream& os, WriteContextBase& wc) : os_(os), wc_(wc), mof_(wc.outFormat(os)) {}

  void object(Object& o, std::vector<ScanOut>& scans) {
    mof_.startBlock(L"object");
    text(L"class", o.getClassType()->getNameString());
    if (o.hasUuid()) text(L"uuid", o.getUuid().str());
    for (unsigned t = 0; t < o.getNumClassAttributes(); ++t)
      if (Attribute* a = o.getAttribute(t)) attribute(L"attribute", o.getAttrName(t), nullptr, *a);
    if (const CustomAttributeList* custom = o.getCustomAttributes())
      for (unsigned k = 0; k < custom->size(); ++k) {
        const String type = typeNameOf(*custom->at(k));
        attribute(L"custom", custom->nameAt(k), &type, *custom->at(k));
      }
    if (auto* scan = dynamic_cast<PtSetObject*>(&o)) {
      if (SmartPtr<PointSet> set = scan->getPointSet()) {
        mof_.startValue(L"scan");
        os_ << scans.size();
        mof_.endValue();
        mof_.startValue(L"grid");
        os_ << set->getNumCols() << ' ' << set->getNumRows();
        mof_.endValue();
        mof_.startValue(L"transformation");
        DataOutFormat<Mat4d<double>>(os_, ModelFormat::TEXT).put(set->getTransformation());
        mof_.endValue();
        scans.push_back({SmartPtr<PtSetObject>(scan), set, 0});
      }
    }
    for (std::size_t i = 0; i < o.getNumChildren(); ++i) object(*o.getChild(i), scans);
    mof_.endBlock();
  }

  void text(const wchar_t* key, const String& value) {
    mof_.startValue(key);
    DataOutFormat<String>(os_, ModelFormat::TEXT).put(value);
    mof_.endValue();
  }
  ModelOutFormat& mof() { return mof_; }

 private:
  void attribute(const wchar_t* key, const String& name, const String* type, Attribute& a) {
    mof_.startBlock(key);
    if (type) text(L"type", *type);
    text(L"name", name);
    a.writeTo(os_, &wc_);
    mof_.endBlock();
  }

  std::ostream& os_;
  WriteContextBase& wc_;
  ModelOutFormat& mof_;
};

bool writeAll(yvplatform::FileHandle& file, const void* data, std::size_t n) { return file.write(data, n); }

// The side file's header and table; gives each scan the offset of its records.
std::string pointFileHead(std::vector<ScanOut>& scans, std::uint64_t stamp) {
  std::string head;
  head.append(ModelStorage::PointFileMagic, 8);
  putLe32(head, ModelStorage::PointFileVersion);
  putLe32(head, ScanRecord::Bytes);
  putLe32(head, static_cast<std::uint32_t>(scans.size()));
  putLe32(head, 0);
  std::uint64_t total = 0, offset = kHeaderBytes + scans.size() * kTableEntryBytes;
  std::string table;
  for (ScanOut& s : scans) {
    s.offset = offset;
    putLe32(table, s.set->getNumCols());
    putLe32(table, s.set->getNumRows());
    putLe64(table, offset);
    total += s.set->getNumPoints();
    offset += s.set->getNumPoints() * ScanRecord::Bytes;
  }
  putLe64(head, total);
  putLe64(head, stamp);
  return head + table;
}

// Each scan's records in turn, read in for the write where they are not loaded (and let go
// of again). IoOk, IoFailed (a scan's points could not be read) or IoWriteFailed.
int writeRecords(yvplatform::FileHandle& out, const std::vector<ScanOut>& scans) {
  for (const ScanOut& s : scans) {
    PointData& data = s.set->getPointData();
    const bool wasLoaded = data.isLoaded();
    if (!wasLoaded && data.load(-1) != IoOk) return IoFailed;
    data.lock(PointData::SharedLock);
    const bool ok = writeAll(out, data.bytes(), s.set->getNumPoints() * ScanRecord::Bytes);
    data.unlock(PointData::SharedLock);
    if (!wasLoaded) data.unload(0);
    if (!ok) return IoWriteFailed;
  }
  return IoOk;
}

// ---------------------------------------------------------------------------------------
// Reading

struct ScanIn {
  SmartPtr<PtSetObject> scan;
  std::uint64_t index = 0;
  std::uint32_t columns = 0, rows = 0;
  Mat4d<double> transformation;
};

class TreeReader {
 public:
  TreeReader(std::istream& is, ReadContextBase& rc) : is_(is), rc_(rc), imf_(rc.inFormat(is)) {}

  const std::string& error() const { return error_; }

  // The workspace block, with the root object; null on failure.
  SmartPtr<RootObject> workspace(std::string& pointFile, std::uint64_t& stamp, std::vector<ScanIn>& scans) {
    if (key() != L"workspace" || !open()) return fail("not a workspace file");
    SmartPtr<RootObject> root;
    for (;;) {
      const String k = key();
      if (k.isNull()) return fail("the file ends inside the workspace block");
      if (k == L"}") break;
      if (k == L"version") {
        int v = DataInFormat<int>(is_, ModelFormat::TEXT).get();
        if (!is_ || v < 1 || v > ModelStorage::WorkspaceVersion)
          return fail("a workspace version this program does not read");
      } else if (k == L"points") {
        pointFile = DataInFormat<String>(is_, ModelFormat::TEXT).get().stringUTF8();
      } else if (k == L"stamp") {
        stamp = DataInFormat<unsigned long long>(is_, ModelFormat::TEXT).get();
      } else if (k == L"object" && !root) {
        if (!open()) return fail("expected {");
        root = SmartPtr<RootObject>(new RootObject());
        if (!objectBody(*root, scans, 1)) return {};
      } else {
        return fail("unexpected keyword " + k.stringUTF8());
      }
      if (!is_) return fail("a value that cannot be read");
    }
    if (!root) return fail("no root object");
    if (pointFile.empty() || pointFile.find('/') != std::string::npos || pointFile == "." || pointFile == "..")
      return fail("no valid point file name");
    return root;
  }

 private:
  String key() {
    imf_.nextKeyword();
    return imf_.getKeyword();
  }
  // The rest of the keyword's line is "{".
  bool open() {
    std::string rest;
    std::getline(is_, rest);
    const auto b = rest.find_first_not_of(" \t\r"), e = rest.find_last_not_of(" \t\r");
    return b != std::string::npos && rest.substr(b, e - b + 1) == "{";
  }
  std::nullptr_t fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return nullptr;
  }
  bool failed(const std::string& what) {
    fail(what);
    return false;
  }

  bool objectBody(Object& o, std::vector<ScanIn>& scans, int depth) {
    if (depth > kMaxDepth) return failed("objects nested too deeply");
    ScanIn scan;
    bool isScan = false;
    for (;;) {
      const String k = key();
      if (k.isNull()) return failed("the file ends inside an object");
      if (k == L"}") break;
      if (k == L"class") {
        const String cls = DataInFormat<String>(is_, ModelFormat::TEXT).get();
        if (cls != o.getClassType()->getNameString()) return failed("an object of class " + cls.stringUTF8() + " here");
      } else if (k == L"uuid") {
        Uuid uuid;
        if (!Uuid::parse(DataInFormat<String>(is_, ModelFormat::TEXT).get(), uuid)) return failed("a damaged UUID");
        o.setUuid(uuid);
      } else if (k == L"attribute" || k == L"custom") {
        if (!open() || !attribute(o, k == L"custom")) return failed("a damaged attribute");
      } else if (k == L"scan" && dynamic_cast<PtSetObject*>(&o)) {
        scan.index = DataInFormat<unsigned long long>(is_, ModelFormat::TEXT).get();
        isScan = true;
      } else if (k == L"grid") {
        scan.columns = DataInFormat<unsigned>(is_, ModelFormat::TEXT).get();
        scan.rows = DataInFormat<unsigned>(is_, ModelFormat::TEXT).get();
      } else if (k == L"transformation") {
        scan.transformation = DataInFormat<Mat4d<double>>(is_, ModelFormat::TEXT).get();
      } else if (k == L"object") {
        if (!open()) return failed("expected {");
        // The class comes first in the block: peek it to make the right object.
        if (key() != L"class") return failed("an object without class");
        const String cls = DataInFormat<String>(is_, ModelFormat::TEXT).get();
        SmartPtr<Object> child = newObject(cls);
        if (!child) return failed("an object of unknown class " + cls.stringUTF8());
        o.addChild(child);
        if (!objectBody(*child, scans, depth + 1)) return false;
      } else {
        return failed("unexpected keyword " + k.stringUTF8());
      }
      if (!is_) return failed("a value that cannot be read");
    }
    if (isScan) {
      scan.scan = SmartPtr<PtSetObject>(static_cast<PtSetObject*>(&o));
      scans.push_back(scan);
    }
    return true;
  }

  bool attribute(Object& o, bool custom) {
    String type;
    if (custom) {
      if (key() != L"type") return false;
      type = DataInFormat<String>(is_, ModelFormat::TEXT).get();
    }
    if (key() != L"name") return false;
    const String name = DataInFormat<String>(is_, ModelFormat::TEXT).get();
    if (!is_) return false;
    Attribute* a = nullptr;
    if (custom) {
      a = newCustomAttribute(type);
      if (a == nullptr) return false;
      if (!o.addAttribute(a, name)) {
        SmartPtr<Attribute> drop(a);  // not taken: freed here
        return false;
      }
    } else {
      a = o.getAttribute(name);
      if (a == nullptr || o.getAttrToken(name) >= o.getNumClassAttributes()) return false;
    }
    imf_.nextKeyword();
    const int code = a->readFrom(is_, &rc_);
    return failureCode(code) == 0 && is_ && imf_.getKeyword() == L"}";
  }

  std::istream& is_;
  ReadContextBase& rc_;
  ModelInFormat& imf_;
  std::string error_;
};

// The whole workspace file as text; IoOk, or a code with the message in error.
int readWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::unique_ptr<yvplatform::FileHandle> file = yvplatform::FileHandle::openForRead(path);
  std::uint64_t size = 0;
  if (!file || !file->isOpen() || !file->isRegularFile() || !file->size(&size)) {
    error = path + ": cannot open the file";
    return IoNotFound;
  }
  text.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (!file->read(text.data(), text.size(), &got) || got != text.size()) {
    error = path + ": read error";
    return IoFailed;
  }
  return IoOk;
}

// The side file's header and table, checked against the tree before any record is read;
// each scan of the tree then gets its point set, backed by its block of the side file.
// IoOk, or a code with the message in error.
int attachPointFile(const std::string& path, const std::string& pointPath, std::uint64_t stamp,
                    const std::vector<ScanIn>& scans, std::string& error) {
  const auto failed = [&](int code, const std::string& file, const char* what) {
    error = file + ": " + what;
    return code;
  };
  std::unique_ptr<yvplatform::FileHandle> points = yvplatform::FileHandle::openForRead(pointPath);
  std::uint64_t size = 0;
  if (!points || !points->isOpen() || !points->size(&size))
    return failed(IoNotFound, pointPath, "the point file is missing");
  std::uint8_t header[kHeaderBytes];
  std::size_t got = 0;
  if (!points->readAt(0, header, sizeof header, &got) || got < sizeof header || size < kHeaderBytes)
    return failed(IoTruncated, pointPath, "the point file is truncated");
  if (std::memcmp(header, ModelStorage::PointFileMagic, 8) != 0)
    return failed(IoBadFormat, pointPath, "not a point file");
  const std::uint32_t version = yvplatform::readLe32(header + 8);
  const std::uint32_t recordBytes = yvplatform::readLe32(header + 12);
  const std::uint32_t scanCount = yvplatform::readLe32(header + 16);
  const std::uint64_t total = readLe64(header + 24);
  if (version != ModelStorage::PointFileVersion || recordBytes != ScanRecord::Bytes)
    return failed(IoBadFormat, pointPath, "a point file version this program does not read");
  if (readLe64(header + 32) != stamp)
    return failed(IoBadFormat, pointPath, "the point file belongs to another save of the workspace");
  if (scanCount != scans.size()) return failed(IoBadFormat, pointPath, "the point file holds another number of scans");
  if (std::uint64_t{scanCount} * kTableEntryBytes > size - kHeaderBytes)
    return failed(IoTruncated, pointPath, "the point file is truncated");
  std::vector<std::uint8_t> table(std::size_t{scanCount} * kTableEntryBytes);
  if (!table.empty() && (!points->readAt(kHeaderBytes, table.data(), table.size(), &got) || got < table.size()))
    return failed(IoTruncated, pointPath, "the point file is truncated");
  std::vector<bool> used(scanCount, false);
  std::uint64_t sum = 0;
  for (const ScanIn& s : scans) {
    if (s.index >= scanCount || used[s.index]) return failed(IoBadFormat, path, "a scan refers to no point block");
    used[s.index] = true;
    const std::uint8_t* e = table.data() + s.index * kTableEntryBytes;
    const std::uint32_t columns = yvplatform::readLe32(e), rows = yvplatform::readLe32(e + 4);
    const std::uint64_t offset = readLe64(e + 8);
    const std::uint64_t cells = std::uint64_t{columns} * rows;
    if (columns == 0 || rows == 0 || columns != s.columns || rows != s.rows)
      return failed(IoBadFormat, pointPath, "a scan grid differs from the workspace file");
    if (offset > size || cells > (size - offset) / ScanRecord::Bytes)
      return failed(IoTruncated, pointPath, "the point file is truncated");
    sum += cells;
    SmartPtr<PointSet> set(new PointSet(columns, rows, s.transformation));
    set->getPointData().setBacking({pointPath, offset});
    s.scan->setPointSet(set);
  }
  if (sum != total) return failed(IoBadFormat, pointPath, "the point counts do not add up");
  return IoOk;
}

}  // namespace

ModelStorage::ModelStorage(bool, SmartPtr<ModelContext> target) : target_(std::move(target)) {}

int ModelStorage::setError(int code, std::string message) {
  code_ = code;
  error_ = std::move(message);
  return code;
}

SmartPtr<RootObject> ModelStorage::load(const String& pathText, bool, bool, int) {
  code_ = IoOk;
  error_.clear();
  SmartPtr<ModelContext> context = target_ ? target_ : Models::instance()->context(Models::CurrentContext);
  if (!context) return setError(IoFailed, "no model context to load into"), SmartPtr<RootObject>();
  const std::string path = pathText.stringPath();

  // The workspace file: the tree with its attributes.
  std::string text;
  if (const int code = readWholeFile(path, text, error_); code != IoOk)
    return setError(code, error_), SmartPtr<RootObject>();
  std::istringstream is(text);
  ReadContextBase rc(ModelFormat::TEXT);
  TreeReader reader(is, rc);
  std::string pointName;
  std::uint64_t stamp = 0;
  std::vector<ScanIn> scans;
  SmartPtr<RootObject> root = reader.workspace(pointName, stamp, scans);
  if (!root) return setError(IoBadFormat, path + ": " + reader.error()), SmartPtr<RootObject>();

  // The side file, checked before any record is read.
  const std::string pointPath = folderOf(path) + "/" + pointName;
  if (const int code = attachPointFile(path, pointPath, stamp, scans, error_); code != IoOk)
    return setError(code, error_), SmartPtr<RootObject>();
  std::vector<SmartPtr<PtSetObject>> loaded;
  // The records, straight from the file into each scan's memory.
  for (const ScanIn& s : scans) {
    const int code = s.scan->load(-1);
    if (code != IoOk)
      return setError(code, pointPath + (code == IoNoMemory ? ": not enough memory for the points"
                                                            : ": cannot read the points")),
             SmartPtr<RootObject>();
    loaded.push_back(s.scan);
  }

  // Everything read: the model changes now, in one step under its lock.
  SmartPtr<ScanPointOctDataBase> db(new ScanPointOctDataBase(false));
  {
    AllocMain lock(true, context);
    SmartPtr<RootObject> old = context->root();
    context->setRoot(root);
    context->setFilePath(pathText);
    if (SmartPtr<ScanDataRepository> repository = context->getScanDataRepository()) repository->setSpatialDB(db);
    context->setState(ModelContext::StateOpen);
    if (old) old->announceChange(AttrStrings::RootChanged);
  }
  SmartPtr<PointLoadHandler> loader = context->getPointLoadHandler();
  if (loader && context->usesPointLoader()) {
    loader->startStructureLoad(db, std::move(loaded));
  } else {
    db->setScans(std::move(loaded));
    db->setStructureLoaded(true);
  }
  return root;
}

int ModelStorage::save(ModelContext& context, const String& pathText) {
  code_ = IoOk;
  error_.clear();
  const std::string path = pathText.stringPath();
  const std::string pointPath = path + PointFileSuffix;
  std::uint64_t stamp = 0;
  if (!yvplatform::randomBytes(&stamp, sizeof stamp)) return setError(IoFailed, "no random stamp");

  AllocMain lock(true, &context);
  SmartPtr<RootObject> root = context.root();
  if (!root) return setError(IoFailed, "the model has no root");
  std::ostringstream os;
  WriteContextBase wc(ModelFormat::TEXT, false);
  TreeWriter writer(os, wc);
  std::vector<ScanOut> scans;
  writer.mof().startBlock(L"workspace");
  writer.mof().startValue(L"version");
  os << WorkspaceVersion;
  writer.mof().endValue();
  writer.text(L"points", String::fromUTF8(fileNameOf(pointPath)));
  writer.mof().startValue(L"stamp");
  os << stamp;
  writer.mof().endValue();
  writer.object(*root, scans);
  writer.mof().endBlock();
  if (!os) return setError(IoWriteFailed, path + ": cannot write the workspace");

  // The side file: header, table, then each scan's records in table order.
  const std::string head = pointFileHead(scans, stamp);
  std::unique_ptr<yvplatform::ReplacingFile> pointsOut = yvplatform::ReplacingFile::create(pointPath);
  if (!pointsOut || !writeAll(pointsOut->handle(), head.data(), head.size()))
    return setError(IoWriteFailed, pointPath + ": cannot write the point file");
  if (const int code = writeRecords(pointsOut->handle(), scans); code != IoOk)
    return setError(
        code, pointPath + (code == IoFailed ? ": cannot read the points of a scan" : ": cannot write the point file"));
  std::unique_ptr<yvplatform::ReplacingFile> treeOut = yvplatform::ReplacingFile::create(path);
  const std::string text = os.str();
  if (!treeOut || !writeAll(treeOut->handle(), text.data(), text.size()))
    return setError(IoWriteFailed, path + ": cannot write the workspace");
  // The side file first: a workspace file in place always names a complete side file
  // (a failure between the two renames leaves an old workspace file, which its stamp then
  // refuses to pair with the new side file).
  if (!pointsOut->commit()) return setError(IoWriteFailed, pointPath + ": cannot write the point file");
  if (!treeOut->commit()) return setError(IoWriteFailed, path + ": cannot write the workspace");
  for (ScanOut& s : scans) s.set->getPointData().setBacking({pointPath, s.offset});
  context.setFilePath(pathText);
  return IoOk;
}

}  // namespace uZv7m5p1i3199t0
