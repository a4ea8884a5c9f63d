// Package files: AppPackage::pack and AppPackage::unpack over the ZIP API.
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/appnames.h"
#include "apps/apppackage.h"
#include "apps/appstatus.h"
#include "apps/packagearchive.h"
#include "core/module_globals.h"
#include "platform/file.h"
#include "uzlib/models.h"
#include "zip/zipreader.h"
#include "zip/zipwriter.h"

namespace uZv7m5p1i3199t0 {

namespace {

// A writer that is closed on every path out of pack; close() reports how the close went.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(yvplatform::FileHandle& output)
      : handle_(yvzip::writer::createArchiveFrom(&output, 0, yvzip::ZIP_HANDLE, nullptr)) {}
  ~ArchiveWriter() { close(); }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  yvzip::ZipArchiveHandle* handle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  bool close() {
    if (!handle_) return false;
    const yvzip::ZipResult r = yvzip::writer::closeArchive(handle_);
    handle_ = nullptr;
    return r == yvzip::ZR_OK;
  }

 private:
  yvzip::ZipArchiveHandle* handle_;
};

// Walks an app folder into a writer. The package being written may lie inside the folder:
// that file (known by its identity, not its name) is never packed.
class FolderPacker {
 public:
  FolderPacker(const Directory& root, yvzip::ZipArchiveHandle* archive, std::string skip)
      : root_(root), archive_(archive), skip_(std::move(skip)) {}

  bool packAll() {
    if (!addFiles(root_)) return false;
    std::vector<SmartPtr<DirectoryIterator>> stack{root_.findDirectories(L"*")};
    while (!stack.empty()) {
      SmartPtr<FileSystemItem> next = stack.back()->getNext();
      if (!next) {
        stack.pop_back();
        continue;
      }
      const auto& sub = static_cast<const Directory&>(*next);
      if (++entries_ > AppPackage::MaxEntries) return false;
      const String name = sub.makeRelative(root_);
      if (!readable(name, /*folder=*/true, sub) || yvzip::writer::addFolder(archive_, name.c_str()) != yvzip::ZR_OK)
        return false;
      if (!addFiles(sub)) return false;
      stack.push_back(sub.findDirectories(L"*"));
    }
    return true;
  }

 private:
  bool addFiles(const Directory& folder) {
    SmartPtr<DirectoryIterator> files = folder.findFiles(L"*");
    for (SmartPtr<FileSystemItem> item = files->getNext(); item; item = files->getNext()) {
      const auto& file = static_cast<const File&>(*item);
      if (isSkipped(file)) continue;
      if (++entries_ > AppPackage::MaxEntries) return false;
      const String name = &folder == &root_ ? file.getName() : file.makeRelative(root_);
      if (!readable(name, /*folder=*/false, file) ||
          yvzip::writer::addFile(archive_, name.c_str(), file.getFullPath().c_str()) != yvzip::ZR_OK)
        return false;
    }
    return true;
  }

  // Whether read would take the entry name back (the one check both use); a name it would
  // refuse is logged with the item's path.
  static bool readable(const String& name, bool folder, const FileSystemItem& item) {
    if (isSafeRelativePath(name, folder)) return true;
    YV_1_1::theModels()->appendLogMsgExt(String(L"Cannot pack ") + item.getFullPath() +
                                             String(L": a package cannot hold its name (a control character, a "
                                                    L"backslash or a drive prefix)."),
                                         Models::kLogLevelInfo, "packagefiles", __LINE__, nullptr);
    return false;
  }

  bool isSkipped(const File& file) const {
    std::error_code ec;
    return std::filesystem::equivalent(file.getFullPath().stringPath(), skip_, ec) && !ec;
  }

  const Directory& root_;
  yvzip::ZipArchiveHandle* archive_;
  std::string skip_;
  int entries_ = 0;
};

// The folder itself, resolved, with a trailing "/"; empty when it cannot be.
std::string resolvedFolder(const std::string& path) {
  std::error_code ec;
  std::string s = std::filesystem::canonical(path, ec).string();
  if (ec || s.empty()) return {};
  if (s.back() != '/') s.push_back('/');
  return s;
}

// Creates the folders of relative (below root, "/" separated) one by one. A component that
// exists as anything but a real folder (a symbolic link already in the target, a file)
// is refused, so nothing is ever created or written outside root.
bool makeFoldersBelow(const std::string& root, const std::string& relative) {
  std::filesystem::path at(root);
  for (const auto& part : std::filesystem::path(relative)) {
    if (part.empty()) continue;
    at /= part;
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(at, ec).type();
    if (type == std::filesystem::file_type::not_found) {
      if (!std::filesystem::create_directory(at, ec) || ec) return false;
    } else if (type != std::filesystem::file_type::directory) {
      return false;
    }
  }
  return true;
}

// The folders below root that entries need, each made (or found to be a real folder) once.
class FolderMaker {
 public:
  explicit FolderMaker(std::string root) : root_(std::move(root)) {}
  bool make(const std::string& relative) {
    if (relative.empty() || done_.count(relative) != 0) return true;
    if (!makeFoldersBelow(root_, relative)) return false;
    done_.insert(relative);
    return true;
  }

 private:
  std::string root_;
  std::unordered_set<std::string> done_;
};

// Writes one file entry in place; removes it again unless the reader delivered exactly the
// declared bytes with a matching CRC.
bool extractFile(yvzip::ZipArchiveHandle* archive, int index, const yvzip::ZipEntryInfo& info,
                 const std::string& target) {
  auto file = yvplatform::FileHandle::createFresh(target);
  if (!file) return false;
  std::uint64_t written = 0;
  const bool ok = yvzip::reader::extractToHandle(archive, index, file.get()) == yvzip::ZR_OK && file->size(&written) &&
                  written == static_cast<std::uint64_t>(info.uncompressedSize) && file->close();
  if (!ok) {
    file.reset();
    yvplatform::removeFile(target);
  }
  return ok;
}

// One entry below root (which is resolved and ends with "/"); its name is a safe relative
// path (checkEntries).
bool extractEntry(yvzip::ZipArchiveHandle* archive, int index, const std::string& root, FolderMaker& folders) {
  yvzip::ZipEntryInfo info;
  if (yvzip::reader::getEntry(archive, index, &info) != yvzip::ZR_OK) return false;
  const std::string name = String(info.name).stringPath();
  const bool folder = (info.attributes & yvzip::kZipAttrFolder) != 0;
  const auto slash = name.find_last_of('/');
  const std::string parent = folder ? name : (slash == std::string::npos ? std::string() : name.substr(0, slash));
  if (!folders.make(parent)) return false;
  return folder || extractFile(archive, index, info, root + name);
}

// False, with a log line, when the file system of root has less room than the package
// declares. When that cannot be told, the unpacking goes on.
bool hasRoomFor(const std::string& root, std::uint64_t bytes) {
  std::uint64_t free = 0;
  if (!yvplatform::freeSpace(root, &free) || bytes <= free) return true;
  YV_1_1::theModels()->appendLogMsgExt(String(L"Package refused: it expands to ") + String(std::to_string(bytes)) +
                                           String(L" bytes, more than the ") + String(std::to_string(free)) +
                                           String(L" bytes free on the file system of ") + String(root),
                                       Models::kLogLevelInfo, "packagefiles", __LINE__, nullptr);
  return false;
}

}  // namespace

int AppPackage::pack(const Directory& folder, const File& target) {
  return pack(folder, target, ExistingTarget::Refuse);
}

int AppPackage::pack(const Directory& folder, const File& target, ExistingTarget existing) {
  const std::string targetPath = target.getFullPath().stringPath();
  const bool replace = existing == ExistingTarget::Replace;
  if (!folder.exists() || (!replace && yvplatform::pathExists(targetPath))) return kAppFailed;
  auto output = yvplatform::ReplacingFile::create(targetPath);
  if (!output) return kAppFailed;
  {
    ArchiveWriter archive(output->handle());
    if (!archive) return kAppFailed;
    FolderPacker packer(folder, archive.handle(), output->temporaryPath());
    if (!packer.packAll() || !archive.close()) return kAppFailed;
  }
  // Without Replace, refuses a target that appeared meanwhile; the temporary file goes.
  return output->commit(replace) ? kAppOk : kAppFailed;
}

int AppPackage::unpack(const File& package, const Directory& folder) {
  if (!package.exists() || !folder.exists()) return kAppFailed;
  const packagefile::ArchiveReader archive(package.getFullPath().stringPath());
  packagefile::EntryTotals totals;
  if (!archive || !packagefile::checkEntries(archive.handle(), &totals)) return kAppFailed;
  const std::string root = resolvedFolder(folder.getFullPath().stringPath());
  if (root.empty() || !hasRoomFor(root, totals.bytes)) return kAppFailed;
  FolderMaker folders(root);
  for (int i = 0; i < totals.count; ++i)
    if (!extractEntry(archive.handle(), i, root, folders)) return kAppFailed;
  return kAppOk;
}

}  // namespace uZv7m5p1i3199t0
