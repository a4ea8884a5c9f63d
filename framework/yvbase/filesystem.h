#pragma once
// Files and folders of the base library: items named by a full path (UTF-8 underneath),
// with an existence test, folder iteration and relative paths.
//
// A folder's full path always ends with "/"; a file's never does. Iteration yields regular
// files and real folders only: symbolic links are skipped, so a walk below a folder never
// leaves it and never loops. Items come in byte order of their names.
#include <vector>

#include "platform/export.h"
#include "yvbase/basenode.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"

namespace YV_1_1 {

class Directory;

class UZ_API FileSystemItem : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  ~FileSystemItem() override;

  // True when the item exists as what it is (a regular file, a folder).
  virtual bool exists() const = 0;
  const String& getFullPath() const noexcept { return path_; }
  // The last component of the path, without a trailing "/".
  String getName() const;
  // access(2) on the path: 4 read, 2 write, 1 execute, 0 existence.
  bool access(int mode) const;

 protected:
  explicit FileSystemItem(String path) : path_(std::move(path)) {}

 private:
  String path_;
};

class UZ_API File : public FileSystemItem {
  UZ_DECLARE_CLASS()
 public:
  // Null for an empty path or one that ends with a separator. "\" counts as "/".
  static SmartPtr<File> fromString(const String& path);
  // The file `name` in `folder`; name may hold sub-folders ("res/a.png"). Null for an
  // empty name or one that ends with a separator.
  static SmartPtr<File> fromString(const Directory& folder, const String& name);

  bool exists() const override;
  // The folder that holds the file.
  SmartPtr<Directory> getDirectory() const;
  // Removes the file; false when it is not there or cannot be removed.
  bool remove() const;
  // The path below base without a leading separator ("res/a.png"); String::NIL when the
  // file is not below base.
  String makeRelative(const Directory& base) const;

 private:
  explicit File(String path) : FileSystemItem(std::move(path)) {}
};

class DirectoryIterator;

class UZ_API Directory : public FileSystemItem {
  UZ_DECLARE_CLASS()
 public:
  // Null for an empty path. The path gets its trailing "/".
  static SmartPtr<Directory> fromString(const String& path);

  bool exists() const override;
  // Creates the folder and every missing folder above it; true when it exists afterwards.
  bool create() const;
  // The regular files or the folders directly in this folder whose names match pattern
  // (a shell pattern; "*" takes all), in byte order of their names. An iterator over
  // nothing when the folder cannot be read.
  SmartPtr<DirectoryIterator> findFiles(const String& pattern) const;
  SmartPtr<DirectoryIterator> findDirectories(const String& pattern) const;
  // The path below base without a leading separator and without the trailing "/"
  // ("res/img"); String::NIL when this folder is not below base (or is base itself).
  String makeRelative(const Directory& base) const;

 private:
  explicit Directory(String path) : FileSystemItem(std::move(path)) {}
  SmartPtr<DirectoryIterator> find(const String& pattern, bool folders) const;
};

class UZ_API DirectoryIterator : public BaseNode {
 public:
  explicit DirectoryIterator(std::vector<SmartPtr<FileSystemItem>> items) : items_(std::move(items)) {}
  // The next item, or null after the last.
  SmartPtr<FileSystemItem> getNext();

 private:
  std::vector<SmartPtr<FileSystemItem>> items_;
  std::size_t next_ = 0;
};

}  // namespace YV_1_1
