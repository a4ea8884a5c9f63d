/*
 * Turns an app folder or a package file into an AppPackage. Both forms take the same path: the
 * manifest's bytes within a limit, parseManifest for its text and names, createPackage for the API
 * rule and the class, the presence of the app DLL, and last the icon. The first failed step ends
 * the reading with its status code, and the caller's pointer is set only at the end. The app's
 * library is looked for but not loaded. The limit on unpacked bytes is shared by the whole
 * process.
 */
#include "apps/apppackage.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/appnames.h"
#include "apps/apppackagefactory.h"
#include "apps/appstatus.h"
#include "apps/packagearchive.h"
#include "core/module_globals.h"
#include "platform/file.h"
#include "platform/icon.h"
#include "uzlib/models.h"
#include "uzlib/xmlsupport.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(AppPackage, L"AppPackage", BaseNode, theModule())

namespace {

using Bytes = std::vector<unsigned char>;

// A whole file of at most limit bytes (the size is checked before anything is allocated).
std::optional<Bytes> readSmallFile(const std::string& path, std::size_t limit) {
  auto file = yvplatform::FileHandle::openForRead(path);
  std::uint64_t size = 0;
  if (!file || !file->size(&size) || size > limit) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  // A file that shrinks after its size was taken gives fewer bytes and is refused; otherwise the
  // rest of the buffer would pass as zero bytes of the file.
  if (!file->read(bytes.data(), bytes.size(), &got) || got != bytes.size()) return std::nullopt;
  return bytes;
}

// A whole entry of at most limit bytes; its declared size is checked before allocating.
std::optional<Bytes> readSmallEntry(yvzip::ZipArchiveHandle* archive, int index, const yvzip::ZipEntryInfo& info,
                                    std::size_t limit) {
  // The limits passed in, 1 MiB and 4 MiB, also keep the size within the 32 bits that
  // extractToMemory takes.
  if (info.uncompressedSize < 0 || static_cast<std::size_t>(info.uncompressedSize) > limit) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(info.uncompressedSize));
  // 0 means that exactly the declared bytes came and their CRC matched.
  if (yvzip::reader::extractToMemory(archive, index, bytes.data(), static_cast<std::uint32_t>(bytes.size())) !=
      yvzip::ZR_OK)
    return std::nullopt;
  return bytes;
}

// 0x8801, with the reason in the log.
int refuseManifest(const wchar_t* reason) {
  // All refusals give the caller the same code, so only the log tells them apart.
  YV_1_1::theModels()->appendLogMsgExt(String(L"App manifest refused: ") + String(reason) + String(L"."),
                                       Models::kLogLevelInfo, "apppackage", __LINE__, nullptr);
  return kAppManifestUnreadable;
}

// Why XMLSupport refused a manifest.
const wchar_t* xmlRefusal(int code) {
  switch (code) {
    case XMLSupport::NotUtf8: return L"its text is not UTF-8";
    case XMLSupport::DuplicateAttribute: return L"an XML attribute is given twice";
    case XMLSupport::BadReference: return L"it refers to a character that XML does not allow";
    case XMLSupport::DuplicateKey: return L"a key is given twice";
    case XMLSupport::WrongRoot: return L"its root element is not AppManifest";
    case XMLSupport::BadElement: return L"it holds an element or attribute other than its keys";
    default: return L"it is not well-formed XML";
  }
}

// The manifest from its bytes: 0x8801 for empty or unreadable text, or a name or app_dll
// that would lead outside the app's folder. An empty app_dll names no library (0x8802 later).
int parseManifest(const Bytes& bytes, SmartPtr<AppManifest>* out) {
  // The text ends at its first zero byte.
  std::size_t length = 0;
  while (length < bytes.size() && bytes[length] != 0) ++length;
  // A file without bytes and one that starts with a zero byte both end here.
  if (length == 0) return refuseManifest(L"it is empty");
  std::istringstream stream(std::string(reinterpret_cast<const char*>(bytes.data()), length));
  SmartPtr<AppManifest> manifest(new AppManifest());
  // The defaults must be in place before the XML is read: a key that the text leaves out keeps its
  // default.
  manifest->init(BaseNode::CreateNew, nullptr);
  if (const int r = XMLSupport::the()->fromXMLv2(stream, *manifest); failureCode(r) != 0)
    return refuseManifest(xmlRefusal(r));
  if (const wchar_t* problem = appNameProblem(manifest->getName())) return refuseManifest(problem);
  const String dll = manifest->getAppDll();
  // "lib/app.so" passes; "../app.so" and "lib/" do not.
  if (!dll.isEmpty() && !isSafeRelativePath(dll))
    return refuseManifest(L"its app_dll is no relative path inside the app folder");
  *out = manifest;
  return kAppOk;
}

// The API-version rule and the package object of the class for the required version.
int createPackage(const AppManifest& manifest, SmartPtr<AppPackage>* out) {
  VersionNum required;
  if (const int r = manifest.checkApiVersion(&required); r != kAppOk) return r;
  *out = AppPackageFactory::getInstance().createAppPackage(required);
  // The class follows the version the app requires, not the host's; when the factory has none for
  // it, the app is incompatible.
  return *out ? kAppOk : kAppIncompatible;
}

// True when the file lies inside the folder also after symbolic links are resolved.
bool insideFolder(const File& file, const Directory& folder) {
  char resolvedFile[PATH_MAX], resolvedFolder[PATH_MAX];
  // isSafeRelativePath sees only text, so a link inside the folder that points elsewhere is caught
  // here. A path that cannot be resolved counts as outside.
  if (!::realpath(file.getFullPath().stringPath().c_str(), resolvedFile) ||
      !::realpath(folder.getFullPath().stringPath().c_str(), resolvedFolder))
    return false;
  std::string base(resolvedFolder);
  // Without the closing slash, the folder "/apps/foo" would also match "/apps/foobar/x.so". The
  // root folder already ends in one.
  if (base.back() != '/') base.push_back('/');
  return std::string(resolvedFile).compare(0, base.size(), base) == 0;
}

// Missing bytes, an image that does not decode and a failed icon creation all lead to the default
// icon, so a bad icon does not make an app unreadable.
HICON iconFrom(const std::optional<Bytes>& bytes) {
  if (bytes && !bytes->empty())
    if (auto image = yvplatform::decodeIco(bytes->data(), bytes->size(), AppPackage::IconSize, AppPackage::IconSize))
      if (HICON icon = yvplatform::createIcon(*image)) return icon;
  // Shared: the package's DestroyIcon leaves it alone.
  return yvplatform::LoadImageW(theModule().getInstance(),
                                yvplatform::MAKEINTRESOURCEW(AppPackage::DefaultIconResource), yvplatform::IMAGE_ICON,
                                AppPackage::IconSize, AppPackage::IconSize, yvplatform::LR_SHARED);
}

}  // namespace

namespace {
// Atomic, so that one thread can set the limit while another reads a package.
std::atomic<std::uint64_t> g_maxUnpackedBytes{AppPackage::DefaultMaxUnpackedBytes};
}

std::uint64_t AppPackage::maxUnpackedBytes() { return g_maxUnpackedBytes.load(); }

void AppPackage::setMaxUnpackedBytes(std::uint64_t bytes) { g_maxUnpackedBytes.store(bytes); }

const String& AppPackage::getAppFileExtension() {
  // Made on the first call and kept for the life of the process, so callers may hold the
  // reference.
  static const String extension(L"qpk");
  return extension;
}

const String& AppPackage::getManifestFileName() {
  static const String name(L"AppManifest.xml");
  return name;
}

const String& AppPackage::getIconFileName() {
  static const String name(L"AppIcon.ico");
  return name;
}

AppPackage::AppPackage() = default;

AppPackage::~AppPackage() {
  if (icon_) yvplatform::DestroyIcon(icon_);
}

SmartPtr<const AppManifest> AppPackage::getManifest() const { return SmartPtr<const AppManifest>(manifest_.get()); }

SmartPtr<const Directory> AppPackage::getDirectory() const { return directory_; }

void AppPackage::fill(SmartPtr<const Directory> directory, SmartPtr<AppManifest> manifest, HICON icon) {
  // Meant for a newly created package, once: a second call would overwrite icon_ without
  // destroying the icon it held.
  directory_ = std::move(directory);
  manifest_ = std::move(manifest);
  icon_ = icon;
}

int AppPackage::read(const Directory& folder, SmartPtr<AppPackage>& package) {
  package.reset();
  if (!folder.exists()) return kAppFailed;
  SmartPtr<File> manifestFile = File::fromString(folder, getManifestFileName());
  // Asked before reading, so that an absent manifest and an unreadable one give different codes.
  if (!manifestFile || !manifestFile->exists()) return kAppManifestMissing;
  const auto bytes = readSmallFile(manifestFile->getFullPath().stringPath(), MaxManifestBytes);
  if (!bytes) return refuseManifest(L"it cannot be read, or is larger than 1 MiB");
  SmartPtr<AppManifest> manifest;
  if (const int r = parseManifest(*bytes, &manifest); r != kAppOk) return r;
  // The new package stays in a local until the checks are done, so a failure leaves the caller's
  // pointer null.
  SmartPtr<AppPackage> created;
  if (const int r = createPackage(*manifest, &created); r != kAppOk) return r;
  SmartPtr<File> dll = File::fromString(folder, manifest->getAppDll());
  // The existence test comes first; insideFolder then resolves links in both paths.
  if (!dll || !dll->exists() || !insideFolder(*dll, folder)) return kAppDllMissing;

  SmartPtr<File> iconFile = File::fromString(folder, getIconFileName());
  std::optional<Bytes> iconBytes;
  // An icon file over the limit leaves iconBytes empty, which means the default icon and no error.
  if (iconFile && iconFile->exists()) iconBytes = readSmallFile(iconFile->getFullPath().stringPath(), MaxIconBytes);
  // The package takes a reference to the caller's own Directory object, not a copy, so that object
  // must be one managed by reference count, not a local variable.
  created->fill(SmartPtr<const Directory>(&folder), manifest, iconFrom(iconBytes));
  package = created;
  return kAppOk;
}

int AppPackage::read(const File& file, SmartPtr<AppPackage>& package) {
  package.reset();
  if (!file.exists()) return kAppFailed;
  const packagefile::ArchiveReader archive(file.getFullPath().stringPath());
  packagefile::EntryTotals totals;
  // The entries are checked as a whole before one is looked up by name: a package with an unsafe
  // entry name fails here even when its manifest is good.
  if (!archive || !packagefile::checkEntries(archive.handle(), &totals)) return kAppFailed;

  int index = -1;
  yvzip::ZipEntryInfo info;
  if (yvzip::reader::findEntry(archive.handle(), getManifestFileName().c_str(), false, &index, &info) != yvzip::ZR_OK)
    return kAppManifestMissing;
  // index and info serve three lookups in turn, so the manifest must be extracted before the next
  // findEntry overwrites them.
  const auto bytes = readSmallEntry(archive.handle(), index, info, MaxManifestBytes);
  if (!bytes) return refuseManifest(L"it cannot be read, or is larger than 1 MiB");
  SmartPtr<AppManifest> manifest;
  if (const int r = parseManifest(*bytes, &manifest); r != kAppOk) return r;
  SmartPtr<AppPackage> created;
  if (const int r = createPackage(*manifest, &created); r != kAppOk) return r;
  // info is valid in the second test only because the first has found the entry. A folder entry of
  // that name is no library.
  if (yvzip::reader::findEntry(archive.handle(), manifest->getAppDll().c_str(), false, &index, &info) != yvzip::ZR_OK ||
      (info.attributes & yvzip::kZipAttrFolder) != 0)
    return kAppDllMissing;

  std::optional<Bytes> iconBytes;
  if (yvzip::reader::findEntry(archive.handle(), getIconFileName().c_str(), false, &index, &info) == yvzip::ZR_OK)
    iconBytes = readSmallEntry(archive.handle(), index, info, MaxIconBytes);
  // Without a folder the package can be shown but not run: AppPackage_1_1 answers kAppFailed when
  // it has to load the library.
  created->fill(nullptr, manifest, iconFrom(iconBytes));
  package = created;
  return kAppOk;
}

int AppPackage::read(const FileSystemItem& item, SmartPtr<AppPackage>& package) {
  const uZClass* cls = item.getClassType();
  // Overloads are chosen by the static type, so the run-time class is asked here. Without the
  // casts, the call would pick this same overload again and never end.
  if (cls->isDerivedFrom(File::Class())) return read(static_cast<const File&>(item), package);
  if (cls->isDerivedFrom(Directory::Class())) return read(static_cast<const Directory&>(item), package);
  return kAppNoPackage;
}

}  // namespace uZv7m5p1i3199t0
