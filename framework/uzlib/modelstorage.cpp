#include "uzlib/modelstorage.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <locale>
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
#include "uzlib/lockedvalue.h"
#include "uzlib/models.h"
#include "uzlib/modelstream.h"
#include "uzlib/pointset.h"
#include "yvbase/filesystem.h"

namespace uZv7m5p1i3199t0 {
namespace {

constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kTableEntryBytes = 24;
constexpr int kMaxDepth = 256;  // nesting of objects a file may have
constexpr char kChecksumKey[] = "checksum ";
constexpr std::size_t kHexDigits = 16;
constexpr std::size_t kTempSuffix = 6;  // the random part of a temporary file's name

LockedValue<ModelStorage::SaveStepHook>& saveStepHook() {
  static auto* hook = new LockedValue<ModelStorage::SaveStepHook>();
  return *hook;
}
void reached(ModelStorage::SaveStep step) {
  if (const ModelStorage::SaveStepHook hook = saveStepHook().get()) hook(step);
}

std::string hex16(std::uint64_t v) {
  char digits[kHexDigits];
  const auto end = std::to_chars(digits, digits + kHexDigits, v, 16).ptr;
  return std::string(kHexDigits - static_cast<std::size_t>(end - digits), '0') + std::string(digits, end);
}
bool isHex(const std::string& s, std::size_t at, std::size_t n) {
  if (s.size() < at + n) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}
bool isAlnum(const std::string& s, std::size_t at, std::size_t n) {
  if (s.size() != at + n) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
  return true;
}
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The point file of one save: a new name each time, so that the workspace file's rename
// is the one step that moves a workspace from its old files to its new ones.
std::string pointFileName(const std::string& base, std::uint64_t stamp) {
  return base + "." + hex16(stamp) + ModelStorage::PointFileSuffix;
}
bool isPointFileName(const std::string& name, const std::string& base) {
  const std::string suffix = ModelStorage::PointFileSuffix;
  const std::size_t at = base.size() + 1;
  if (name == base + suffix) return true;  // the one name of earlier versions
  return startsWith(name, base + ".") && isHex(name, at, kHexDigits) &&
         name.size() == at + kHexDigits + suffix.size() && name.compare(at + kHexDigits, suffix.size(), suffix) == 0;
}
// What a save of the workspace file `base` leaves when it is killed: its point files and the
// temporary files of both (ReplacingFile names them "." + name + "." + six characters).
bool isSaveLeftover(const std::string& name, const std::string& base) {
  if (isPointFileName(name, base)) return true;
  if (!startsWith(name, "." + base + ".")) return false;
  const std::size_t dot = name.size() >= kTempSuffix + 1 ? name.size() - kTempSuffix - 1 : 0;
  if (name[dot] != '.' || !isAlnum(name, dot + 1, kTempSuffix)) return false;
  const std::string target = name.substr(1, dot - 1);
  return target == base || isPointFileName(target, base);
}

// How log lines and errors name a scan's records: the point file, its entry and its name.
std::string scanLabel(const std::string& pointPath, std::uint64_t index, PtSetObject& scan) {
  return pointPath + ": scan " + std::to_string(index) + " \"" + scan.getName().stringUTF8() + "\"";
}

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
  std::uint64_t checksum = 0;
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
        number(L"scan", static_cast<unsigned long long>(scans.size()));
        mof_.startValue(L"grid");
        DataOutFormat<unsigned>(os_, ModelFormat::TEXT).put(set->getNumCols());
        os_ << ' ';
        DataOutFormat<unsigned>(os_, ModelFormat::TEXT).put(set->getNumRows());
        mof_.endValue();
        mof_.startValue(L"transformation");
        DataOutFormat<Mat4d<double>>(os_, ModelFormat::TEXT).put(set->getTransformation());
        mof_.endValue();
        scans.push_back({SmartPtr<PtSetObject>(scan), set, 0, 0});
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
  // Numbers through the stream's own encoding, never the stream's locale.
  template <class N>
  void number(const wchar_t* key, N value) {
    mof_.startValue(key);
    DataOutFormat<N>(os_, ModelFormat::TEXT).put(value);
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

// The side file's header and table; gives each scan the offset of its records (the
// checksums are those the scans have so far: the table is written again once they are known).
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
    putLe64(table, s.checksum);
    total += s.set->getNumPoints();
    offset += s.set->getNumPoints() * ScanRecord::Bytes;
  }
  putLe64(head, total);
  putLe64(head, stamp);
  return head + table;
}

// Each scan's records in turn with their checksums, read in for the write where they are
// not loaded (and let go of again). IoOk, or a load's code (a scan's points could not be
// read) or IoWriteFailed.
int writeRecords(yvplatform::FileHandle& out, std::vector<ScanOut>& scans) {
  for (ScanOut& s : scans) {
    PointData& data = s.set->getPointData();
    const LoadedForRead loaded(data);
    if (loaded.code() != IoOk) return loaded.code();
    data.lock(PointData::SharedLock);
    const std::size_t bytes = s.set->getNumPoints() * ScanRecord::Bytes;
    s.checksum = dataChecksum(data.bytes(), bytes);
    const bool ok = writeAll(out, data.bytes(), bytes);
    data.unlock(PointData::SharedLock);
    if (!ok) return IoWriteFailed;
  }
  return IoOk;
}

// The whole point file: header and table, the records, then the table again with the
// checksums. IoOk or a code of writeRecords.
int writePointFile(yvplatform::FileHandle& out, std::vector<ScanOut>& scans, std::uint64_t stamp) {
  const std::string head = pointFileHead(scans, stamp);
  if (!writeAll(out, head.data(), head.size())) return IoWriteFailed;
  if (const int code = writeRecords(out, scans); code != IoOk) return code;
  const std::string final = pointFileHead(scans, stamp);
  if (!out.seek(0, yvplatform::FileHandle::Whence::Begin) || !writeAll(out, final.data(), final.size()))
    return IoWriteFailed;
  return IoOk;
}

// The workspace file's text closes with a line that holds the checksum of every byte before it.
void appendChecksum(std::string& text) { text += kChecksumKey + hex16(dataChecksum(text.data(), text.size())) + "\n"; }

// Removes what earlier saves of the workspace file `base` left in the folder (point files no
// workspace file names, temporaries of killed saves), all but the point file `keep`.
void removeLeftovers(const std::string& folder, const std::string& base, const std::string& keep) {
  SmartPtr<Directory> dir = Directory::fromString(String::fromUTF8(folder));
  if (!dir) return;
  SmartPtr<DirectoryIterator> items = dir->findFiles(L"*");
  while (SmartPtr<FileSystemItem> item = items->getNext()) {
    const std::string name = item->getName().stringUTF8();
    if (name != keep && isSaveLeftover(name, base)) yvplatform::removeFile(item->getFullPath().stringPath());
  }
}

// ---------------------------------------------------------------------------------------
// Reading

struct ScanIn {
  SmartPtr<PtSetObject> scan;
  std::uint64_t index = 0;
  std::uint32_t columns = 0, rows = 0;
  Mat4d<double> transformation;
  bool hasGrid = false, hasTransformation = false;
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
      } else if (isScanPart(k, o)) {
        scanPart(k, scan);
        isScan = isScan || k == L"scan";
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
      // Without these its points would read at the wrong place, or all at 0, 0, 0.
      if (!scan.hasGrid) return failed("a scan without its grid");
      if (!scan.hasTransformation) return failed("a scan without its transformation");
      scan.scan = SmartPtr<PtSetObject>(static_cast<PtSetObject*>(&o));
      scans.push_back(scan);
    }
    return true;
  }

  static bool isScanPart(const String& k, Object& o) {
    return (k == L"scan" || k == L"grid" || k == L"transformation") && dynamic_cast<PtSetObject*>(&o) != nullptr;
  }
  void scanPart(const String& k, ScanIn& scan) {
    if (k == L"scan") {
      scan.index = DataInFormat<unsigned long long>(is_, ModelFormat::TEXT).get();
    } else if (k == L"grid") {
      scan.columns = DataInFormat<unsigned>(is_, ModelFormat::TEXT).get();
      scan.rows = DataInFormat<unsigned>(is_, ModelFormat::TEXT).get();
      scan.hasGrid = true;
    } else {
      scan.transformation = DataInFormat<Mat4d<double>>(is_, ModelFormat::TEXT).get();
      scan.hasTransformation = true;
    }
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

// Checks the workspace file's last line, the checksum of everything before it, and drops it
// from text. IoOk, or IoDamaged with the message in error.
int checkAndDropChecksum(const std::string& path, std::string& text, std::string& error) {
  const std::size_t lineLength = sizeof kChecksumKey - 1 + kHexDigits + 1;
  const std::size_t at = text.size() >= lineLength ? text.size() - lineLength : 0;
  if (text.size() < lineLength || (at > 0 && text[at - 1] != '\n') || text.back() != '\n' ||
      text.compare(at, sizeof kChecksumKey - 1, kChecksumKey) != 0 ||
      !isHex(text, at + sizeof kChecksumKey - 1, kHexDigits)) {
    error = path + ": the workspace file does not end with its checksum";
    return IoDamaged;
  }
  std::uint64_t stored = 0;
  const char* digits = text.data() + at + sizeof kChecksumKey - 1;
  std::from_chars(digits, digits + kHexDigits, stored, 16);
  if (stored != dataChecksum(text.data(), at)) {
    error = path + ": the workspace file does not match its checksum (damaged)";
    return IoDamaged;
  }
  text.resize(at);
  return IoOk;
}

// The side file's header and table, checked against the tree before any record is read;
// each scan of the tree then gets its point set, backed by its block of the side file, which
// stays open for it. IoOk, or a code with the message in error.
int attachPointFile(const std::string& path, const std::string& pointPath, std::uint64_t stamp,
                    const std::vector<ScanIn>& scans, std::string& error) {
  const auto failed = [&](int code, const std::string& file, const char* what) {
    error = file + ": " + what;
    return code;
  };
  std::shared_ptr<const yvplatform::FileHandle> points = yvplatform::FileHandle::openForRead(pointPath);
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
  if (version != ModelStorage::PointFileVersion || recordBytes != ScanRecord::Bytes ||
      yvplatform::readLe32(header + 20) != 0)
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
    set->getPointData().setBacking({points, offset, readLe64(e + 16), scanLabel(pointPath, s.index, *s.scan)});
    s.scan->setPointSet(set);
  }
  if (sum != total) return failed(IoBadFormat, pointPath, "the point counts do not add up");
  return IoOk;
}

// Reads and checks the workspace file, then the header and table of its point file, which
// each scan's point set then reads from. The root, or null with code and error set.
SmartPtr<RootObject> readFiles(const std::string& path, std::vector<ScanIn>& scans, int& code, std::string& error) {
  // A save of this folder removes point files that its new workspace file does not name:
  // not between the read of the workspace file and the opening of its point file.
  std::unique_ptr<yvplatform::FolderHandle> folder = yvplatform::FolderHandle::open(folderOf(path));
  if (folder) folder->lock(false);
  // The workspace file: the tree with its attributes.
  std::string text;
  code = readWholeFile(path, text, error);
  if (code == IoOk) code = checkAndDropChecksum(path, text, error);
  if (code != IoOk) return {};
  std::istringstream is(text);
  is.imbue(std::locale::classic());
  ReadContextBase rc(ModelFormat::TEXT);
  TreeReader reader(is, rc);
  std::string pointName;
  std::uint64_t stamp = 0;
  SmartPtr<RootObject> root = reader.workspace(pointName, stamp, scans);
  if (!root) {
    error = path + ": " + reader.error();
    code = IoBadFormat;
    return {};
  }
  // The side file, checked before any record is read.
  code = attachPointFile(path, folderOf(path) + "/" + pointName, stamp, scans, error);
  return code == IoOk ? root : SmartPtr<RootObject>();
}

// The workspace file's text (without its checksum line); empty when the stream failed.
std::string treeText(RootObject& root, const std::string& pointName, std::uint64_t stamp, std::vector<ScanOut>& scans) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  WriteContextBase wc(ModelFormat::TEXT, false);
  TreeWriter writer(os, wc);
  writer.mof().startBlock(L"workspace");
  writer.number(L"version", ModelStorage::WorkspaceVersion);
  writer.text(L"points", String::fromUTF8(pointName));
  writer.number(L"stamp", static_cast<unsigned long long>(stamp));
  writer.object(root, scans);
  writer.mof().endBlock();
  return os ? os.str() : std::string();
}

// The point file under its new name, synced, and opened for the scans to read from. IoOk,
// or a code with the message in error.
int writePoints(yvplatform::FolderHandle& folder, const std::string& pointPath, std::uint64_t stamp,
                std::vector<ScanOut>& scans, std::shared_ptr<const yvplatform::FileHandle>& points,
                std::string& error) {
  const auto failed = [&](int code, const char* what) {
    error = pointPath + what;
    return code;
  };
  std::unique_ptr<yvplatform::ReplacingFile> out = yvplatform::ReplacingFile::create(pointPath);
  if (!out) return failed(IoWriteFailed, ": cannot write the point file");
  if (const int code = writePointFile(out->handle(), scans, stamp); code != IoOk)
    return failed(code, code == IoWriteFailed ? ": cannot write the point file" : ": cannot read the points of a scan");
  reached(ModelStorage::SaveStep::PointsWritten);
  // Never over an existing file: that one may be another save's.
  if (!out->commit(false) || !folder.sync()) return failed(IoWriteFailed, ": cannot write the point file");
  reached(ModelStorage::SaveStep::PointsNamed);
  points = yvplatform::FileHandle::openForRead(pointPath);
  if (!points || !points->isOpen()) {
    yvplatform::removeFile(pointPath);
    return failed(IoWriteFailed, ": cannot open the point file just written");
  }
  return IoOk;
}

}  // namespace

ModelStorage::ModelStorage(bool, SmartPtr<ModelContext> target) : target_(std::move(target)) {}

int ModelStorage::setError(int code, std::string message) {
  code_ = code;
  error_ = std::move(message);
  return code;
}

void ModelStorage::setSaveStepHook(SaveStepHook hook) { saveStepHook().set(std::move(hook)); }

SmartPtr<RootObject> ModelStorage::load(const String& pathText, bool, bool, int) {
  code_ = IoOk;
  error_.clear();
  SmartPtr<ModelContext> context = target_ ? target_ : Models::instance()->context(Models::CurrentContext);
  if (!context) return setError(IoFailed, "no model context to load into"), SmartPtr<RootObject>();
  const std::string path = pathText.stringPath();
  std::vector<ScanIn> scans;
  int code = IoOk;
  SmartPtr<RootObject> root = readFiles(path, scans, code, error_);
  if (!root) return setError(code, error_), SmartPtr<RootObject>();
  std::vector<SmartPtr<PtSetObject>> loaded;
  // The records, straight from the file into each scan's memory, each checked.
  for (const ScanIn& s : scans) {
    const int code = s.scan->load(-1);
    if (code != IoOk) {
      const std::string scan = s.scan->getPointSet()->getPointData().getBacking().label;
      return setError(code, scan + ": " + loadFailure(code)), SmartPtr<RootObject>();
    }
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
  const std::string folderPath = folderOf(path), base = fileNameOf(path);
  std::uint64_t stamp = 0;
  if (!yvplatform::randomBytes(&stamp, sizeof stamp)) return setError(IoFailed, "no random stamp");
  const std::string pointName = pointFileName(base, stamp), pointPath = folderPath + "/" + pointName;
  // One save of the folder's workspaces at a time, and no open between the two files.
  std::unique_ptr<yvplatform::FolderHandle> folder = yvplatform::FolderHandle::open(folderPath);
  if (!folder || !folder->lock(true)) return setError(IoWriteFailed, folderPath + ": cannot lock the folder");

  AllocMain lock(true, &context);
  SmartPtr<RootObject> root = context.root();
  if (!root) return setError(IoFailed, "the model has no root");
  std::vector<ScanOut> scans;
  std::string text = treeText(*root, pointName, stamp, scans);
  if (text.empty()) return setError(IoWriteFailed, path + ": cannot write the workspace");

  // The point file under its new name, synced, before any workspace file names it.
  std::shared_ptr<const yvplatform::FileHandle> points;
  if (const int code = writePoints(*folder, pointPath, stamp, scans, points, error_); code != IoOk)
    return setError(code, error_);
  // The commit: the workspace file replaced by one rename, and the folder synced.
  appendChecksum(text);
  std::unique_ptr<yvplatform::ReplacingFile> treeOut = yvplatform::ReplacingFile::create(path);
  const bool written = treeOut && writeAll(treeOut->handle(), text.data(), text.size());
  if (written) reached(SaveStep::TreeWritten);
  if (!written || !treeOut->commit()) {
    yvplatform::removeFile(pointPath);  // named by no workspace file
    return setError(IoWriteFailed, path + ": cannot write the workspace");
  }
  // Renamed: the new workspace is the one in place, whatever the sync answers (nothing to undo).
  folder->sync();
  reached(SaveStep::Committed);
  for (std::size_t i = 0; i < scans.size(); ++i)
    scans[i].set->getPointData().setBacking(
        {points, scans[i].offset, scans[i].checksum, scanLabel(pointPath, i, *scans[i].scan)});
  context.setFilePath(pathText);
  // The previous point file goes only now, with what killed saves left.
  removeLeftovers(folderPath, base, pointName);
  return IoOk;
}

}  // namespace uZv7m5p1i3199t0
