/*
 * Builds file and folder items from path strings and answers questions about them through the
 * platform layer and the standard library. The fromString factories turn backslashes into slashes
 * and settle the trailing "/", and the rest relies on that form: names are appended to a folder's
 * path without adding a separator, and relative paths come from a plain prefix comparison.
 * Directory::find reads a whole folder at once and hands the sorted result to a DirectoryIterator,
 * so later changes on disk do not affect a running iteration.
 */
#include "yvbase/filesystem.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "yvbase/module.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(FileSystemItem, L"FileSystemItem", BaseNode, frameworkModule())
UZ_IMPLEMENT_CLASS(File, L"File", FileSystemItem, frameworkModule())
UZ_IMPLEMENT_CLASS(Directory, L"Directory", FileSystemItem, frameworkModule())

namespace {

std::string slashed(const String& path) {
  std::string p = path.stringPath();
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

bool endsWithSeparator(const std::string& p) { return !p.empty() && p.back() == '/'; }

// The part of path below folder (which ends with "/"), or nothing.
String below(const String& path, const String& folder) {
  // The comparison is textual and resolves no "." or "..". The folder's final "/" keeps siblings
  // apart: below "/a/", "/a/b/c.txt" gives "b/c.txt", while "/ab/c.txt" gives NIL. Equal paths
  // give NIL too.
  const std::wstring_view p = path.view(), f = folder.view();
  if (p.size() <= f.size() || p.substr(0, f.size()) != f) return String::NIL;
  return String(std::wstring(p.substr(f.size())));
}

}  // namespace

FileSystemItem::~FileSystemItem() = default;

String FileSystemItem::getName() const {
  std::wstring_view p = path_.view();
  // Dropping a folder's final "/" first makes "/a/b/" yield "b" instead of an empty name.
  if (!p.empty() && p.back() == L'/') p.remove_suffix(1);
  const auto slash = p.find_last_of(L'/');
  return String(std::wstring(slash == std::wstring_view::npos ? p : p.substr(slash + 1)));
}

bool FileSystemItem::access(int mode) const { return ::access(path_.stringPath().c_str(), mode) == 0; }

SmartPtr<File> File::fromString(const String& path) {
  const std::string p = slashed(path);
  if (p.empty() || endsWithSeparator(p)) return nullptr;
  return SmartPtr<File>(new File(String::fromUTF8(p)));
}

SmartPtr<File> File::fromString(const Directory& folder, const String& name) {
  std::string n = slashed(name);
  if (n.empty() || endsWithSeparator(n)) return nullptr;
  while (!n.empty() && n.front() == '/') n.erase(0, 1);
  if (n.empty()) return nullptr;
  // The folder's path already ends in "/" and the name has lost its leading ones, so "/a/" with
  // "/res/b.png" gives "/a/res/b.png".
  return SmartPtr<File>(new File(String::fromUTF8(folder.getFullPath().stringPath() + n)));
}

bool File::exists() const {
  yvplatform::FileInfo info;
  return yvplatform::statPath(getFullPath().stringPath(), &info) && info.isRegular;
}

SmartPtr<Directory> File::getDirectory() const {
  const std::string p = getFullPath().stringPath();
  const auto slash = p.find_last_of('/');
  // A bare name such as "a.txt" lies in the current folder; "/a.txt" keeps its slash and gives
  // "/".
  if (slash == std::string::npos) return Directory::fromString(String("./"));
  return Directory::fromString(String::fromUTF8(p.substr(0, slash + 1)));
}

bool File::remove() const { return yvplatform::removeFile(getFullPath().stringPath()); }

String File::makeRelative(const Directory& base) const { return below(getFullPath(), base.getFullPath()); }

SmartPtr<Directory> Directory::fromString(const String& path) {
  std::string p = slashed(path);
  if (p.empty()) return nullptr;
  if (!endsWithSeparator(p)) p.push_back('/');
  return SmartPtr<Directory>(new Directory(String::fromUTF8(p)));
}

bool Directory::exists() const { return yvplatform::isFolder(getFullPath().stringPath()); }

bool Directory::create() const { return yvplatform::makeFolders(getFullPath().stringPath()); }

SmartPtr<DirectoryIterator> Directory::findFiles(const String& pattern) const { return find(pattern, false); }

SmartPtr<DirectoryIterator> Directory::findDirectories(const String& pattern) const { return find(pattern, true); }

SmartPtr<DirectoryIterator> Directory::find(const String& pattern, bool folders) const {
  const std::string glob = pattern.isEmpty() ? std::string("*") : pattern.stringUTF8();
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads keep failures from throwing: a folder that cannot be opened leaves
  // the loop unentered and the result empty.
  for (std::filesystem::directory_iterator it(getFullPath().stringPath(), ec), end; !ec && it != end;
       it.increment(ec)) {
    // symlink_status: a link is neither a regular file nor a folder here.
    const auto type = it->symlink_status(ec).type();
    if (ec) break;
    const bool wanted =
        folders ? type == std::filesystem::file_type::directory : type == std::filesystem::file_type::regular;
    const std::string name = it->path().filename().string();
    // Without flags, fnmatch lets "*" match names that start with a dot as well.
    if (wanted && ::fnmatch(glob.c_str(), name.c_str(), 0) == 0) names.push_back(name);
  }
  // Directory order is unspecified, so sorting makes the result repeatable; by bytes, "B" comes
  // before "a".
  std::sort(names.begin(), names.end());
  std::vector<SmartPtr<FileSystemItem>> items;
  items.reserve(names.size());
  const std::string base = getFullPath().stringPath();
  for (const std::string& name : names) {
    const String full = String::fromUTF8(base + name);
    if (folders)
      items.emplace_back(Directory::fromString(full));
    else
      items.emplace_back(File::fromString(full));
  }
  return SmartPtr<DirectoryIterator>(new DirectoryIterator(std::move(items)));
}

String Directory::makeRelative(const Directory& base) const {
  String rel = below(getFullPath(), base.getFullPath());
  if (rel.isNull()) return rel;
  std::wstring r = rel.str();
  // Folder paths end in "/", so "/a/res/img/" below "/a/" arrives as "res/img/" and leaves as
  // "res/img".
  if (!r.empty() && r.back() == L'/') r.pop_back();
  return String(r);
}

SmartPtr<FileSystemItem> DirectoryIterator::getNext() {
  // The position stops at the end, so further calls keep returning null; there is no way to
  // rewind.
  if (next_ >= items_.size()) return nullptr;
  return items_[next_++];
}

}  // namespace YV_1_1
