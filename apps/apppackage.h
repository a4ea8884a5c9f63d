#pragma once
// One app as the app manager knows it: an installed app folder or a package file (a
// ".qpk" ZIP archive). Carries the manifest, the 64 x 64 icon, the folder, and while the
// app runs its module handle and active flag. Subclasses (one per API version, made by
// AppPackageFactory) activate and deactivate the app and pass notifications to it.
//
//   SmartPtr<AppPackage> package;
//   int status = AppPackage::read(*Directory::fromString(folder), package);  // appstatus.h
//   if (status == kAppOk) show(package->getManifest()->getName(), package->getIcon());
#include <cstdint>

#include "apps/appmanifest.h"
#include "platform/export.h"
#include "platform/win32types.h"
#include "yvbase/filesystem.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class BaseViewer;
class ModelContext;

class YV_API AppPackage : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // Bounds of what read takes from a package or folder before anything is allocated.
  static constexpr std::size_t MaxManifestBytes = 1u << 20;
  static constexpr std::size_t MaxIconBytes = 4u << 20;
  static constexpr int IconSize = 64;
  // Entries of a package file (files and folders) that pack writes and read and unpack
  // accept; far above any app, well below the archive format's 65,535.
  static constexpr int MaxEntries = 10000;
  // The module's default app icon (its resources), for apps without a usable icon.
  static constexpr unsigned DefaultIconResource = 5029;
  // What the entries of a package may declare in all (the bytes unpacking writes); read
  // and unpack refuse a package that declares more. A setting of the process.
  static constexpr std::uint64_t DefaultMaxUnpackedBytes = std::uint64_t{1} << 30;
  static std::uint64_t maxUnpackedBytes();
  static void setMaxUnpackedBytes(std::uint64_t bytes);

  // Reads an app folder: 0 with the new package; 1 no folder; 0x8800 no manifest; 0x8801
  // an unreadable manifest, or one whose name is no single safe path component or whose
  // app_dll is no relative path inside the folder; 1 or 20 from the API-version rule;
  // 0x8802 the app DLL is missing. package is null on every failure.
  static int read(const Directory& folder, SmartPtr<AppPackage>& package);
  // Reads a package file, with the codes of the folder form; also 1 when the file is no
  // readable archive, holds more than MaxEntries entries or declares more than
  // maxUnpackedBytes(), or has an entry whose stored name is unsafe (absolute, "..", "\", a
  // drive prefix) or given twice, and 0x8801 for a manifest entry over MaxManifestBytes.
  // The package has no folder.
  static int read(const File& file, SmartPtr<AppPackage>& package);
  // The file form for a File, the folder form for a Directory, else 3 (package untouched).
  static int read(const FileSystemItem& item, SmartPtr<AppPackage>& package);

  // Packs an app folder into a new package file: files first, then each sub-folder in
  // pre-order (its entry, its files, its sub-folders). The target is written under a
  // temporary name beside it and renamed into place, so it is complete or absent; a
  // target (or its temporary file) inside the folder is not packed. 0, or 1 when the
  // folder is missing, the target exists, the folder holds more than MaxEntries files and
  // folders or an item whose name read would refuse (logged with its path), or anything
  // fails.
  static int pack(const Directory& folder, const File& target);
  // The same; with ExistingTarget::Replace an existing target file is replaced (only by a
  // complete package: a failed pack leaves it as it was).
  enum class ExistingTarget { Refuse, Replace };
  static int pack(const Directory& folder, const File& target, ExistingTarget existing);
  // Extracts a package file into an existing folder. Refuses (1, before anything is
  // written) a package that read would refuse for its entries, or one that declares more
  // bytes than the folder's file system has free. Each file is written in place (an
  // existing file or link of its name is replaced, never written through) and removed
  // again unless its bytes, size and CRC check out; nothing is synced (the installer syncs
  // its whole folder once). 0 when every entry was extracted, 1 otherwise (files extracted
  // before a failure stay).
  static int unpack(const File& package, const Directory& folder);

  // "qpk", "AppManifest.xml", "AppIcon.ico".
  static const String& getAppFileExtension();
  static const String& getManifestFileName();
  static const String& getIconFileName();

  SmartPtr<const AppManifest> getManifest() const;
  SmartPtr<const Directory> getDirectory() const;
  // The package keeps ownership of the icon; null when the app has none.
  HICON getIcon() const { return icon_; }
  // The loaded app library's module handle; null while the app is not active.
  HINSTANCE getModule() const { return module_; }
  bool isActive() const { return active_; }

  virtual int validate() = 0;
  virtual int activate(SmartPtr<ModelContext> context) = 0;
  virtual int deactivate() = 0;
  virtual void informViewOpened(BaseViewer& viewer) = 0;
  virtual void informViewClosed(BaseViewer& viewer) = 0;
  virtual void informActiveViewChanged(BaseViewer& viewer) = 0;
  virtual void informWorkspaceOpened(ModelContext& context) = 0;
  virtual void informWorkspaceClosed(ModelContext& context) = 0;

 protected:
  AppPackage();
  ~AppPackage() override;

  void setModule(HINSTANCE module) { module_ = module; }
  void setActive(bool active) { active_ = active; }

 private:
  // Filled by read.
  void fill(SmartPtr<const Directory> directory, SmartPtr<AppManifest> manifest, HICON icon);

  SmartPtr<const Directory> directory_;
  SmartPtr<AppManifest> manifest_;
  HICON icon_ = nullptr;
  HINSTANCE module_ = nullptr;
  bool active_ = false;
};

}  // namespace uZv7m5p1i3199t0
