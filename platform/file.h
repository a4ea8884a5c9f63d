#pragma once
// Files, folders and memory for the system's file code (the ZIP archive and the app
// packages): an fd-based file handle, read-only file mappings and anonymous memory,
// file information, folders, temporary files and replacing a file in one step.
// Paths are UTF-8. Nothing here throws; failures leave errno set.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/export.h"
#include "platform/filetime.h"
#include "platform/win32types.h"

namespace yvplatform {

// Windows attribute bits, as the file code reports them on this platform: folders carry
// kAttrFolder, regular files kAttrArchive, and a file or folder without owner write
// permission kAttrReadOnly. Hidden and system never occur here.
inline constexpr DWORD kAttrReadOnly = 0x01;
inline constexpr DWORD kAttrHidden = 0x02;
inline constexpr DWORD kAttrSystem = 0x04;
inline constexpr DWORD kAttrFolder = 0x10;
inline constexpr DWORD kAttrArchive = 0x20;

struct FileInfo {
  std::uint64_t size = 0;
  // UTC. The creation time is the birth time where the file system records one, else
  // the last write time; this platform cannot set it.
  FILETIME creationTime;
  FILETIME lastAccessTime;
  FILETIME lastWriteTime;
  DWORD attributes = 0;
  bool isFolder = false;
  bool isRegular = false;
  std::uint32_t mode = 0;  // st_mode
};

// Information of the item at path (symbolic links followed).
PLATFORM_API bool statPath(const std::string& path, FileInfo* info);
PLATFORM_API bool pathExists(const std::string& path);
PLATFORM_API bool isFolder(const std::string& path);

class PLATFORM_API FileHandle {
 public:
  enum class Whence { Begin, Current, End };

  // An existing regular file, for reading. Folders, FIFOs, sockets and devices are
  // refused without blocking.
  static std::unique_ptr<FileHandle> openForRead(const std::string& path);
  // Creates the file or truncates an existing regular file, for writing. An existing
  // item that is not a regular file is refused without blocking and left alone.
  // readOnly creates the file without write permission.
  static std::unique_ptr<FileHandle> create(const std::string& path, bool readOnly = false);
  // A new, empty file for writing: an existing file or symbolic link of that name is
  // removed first (never written through, so another name of the same file keeps its
  // content); any other item of that name is refused.
  static std::unique_ptr<FileHandle> createFresh(const std::string& path);
  // Wraps a descriptor that the caller opened; closed by the handle only when owned.
  static std::unique_ptr<FileHandle> adopt(int fd, bool owned);

  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Seek probe: true when the descriptor can be repositioned (not a pipe or socket).
  bool isSeekable() const;
  bool isRegularFile() const;

  // Reads until length bytes have come or the end of the data; *got receives the count.
  // False on a read error (*got then holds what came before it).
  bool read(void* buffer, std::size_t length, std::size_t* got);
  // Reads up to length bytes at offset without moving the handle's position; *got
  // receives the count, short only at the end of the data.
  bool readAt(std::uint64_t offset, void* buffer, std::size_t length, std::size_t* got) const;
  // Writes all length bytes; false on a write error.
  bool write(const void* buffer, std::size_t length);
  bool seek(std::int64_t offset, Whence whence, std::uint64_t* newPosition = nullptr);
  bool position(std::uint64_t* position) const;
  // Size of a regular file (or of the data up to the end for another seekable handle).
  bool size(std::uint64_t* size) const;
  bool info(FileInfo* info) const;
  // Sets the last access and last write times (null leaves one as it is). The creation
  // time cannot be set on this platform.
  bool setTimes(const FILETIME* lastAccess, const FILETIME* lastWrite);
  bool flush();
  // Closes an owned descriptor; false when close reports an error. Idempotent.
  bool close();

 private:
  FileHandle(int fd, bool owned) : fd_(fd), owned_(owned) {}
  // The handle of a descriptor opened here; closes it when there is no memory for the
  // handle (and throws std::bad_alloc), so that no descriptor is lost.
  static std::unique_ptr<FileHandle> owning(int fd);
  int fd_;
  bool owned_;
};

// A mapping of memory: a whole file read-only, or anonymous zero-filled read/write memory.
class PLATFORM_API FileMapping {
 public:
  // The file's current content. A file of size 0 gives a mapping of size 0 and no data.
  static std::unique_ptr<FileMapping> mapReadOnly(const FileHandle& file);
  static std::unique_ptr<FileMapping> anonymous(std::size_t length);

  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();

  const unsigned char* data() const { return static_cast<const unsigned char*>(address_); }
  // Null for a read-only mapping.
  unsigned char* writableData() { return writable_ ? static_cast<unsigned char*>(address_) : nullptr; }
  std::size_t size() const { return size_; }

 private:
  FileMapping(void* address, std::size_t size, bool writable) : address_(address), size_(size), writable_(writable) {}
  void* address_;
  std::size_t size_;
  bool writable_;
};

// Creates one folder; true when the folder exists afterwards.
PLATFORM_API bool makeFolder(const std::string& path);
// Creates a folder and every missing folder above it; true when it exists afterwards.
PLATFORM_API bool makeFolders(const std::string& path);
// Removes a file (not a folder).
PLATFORM_API bool removeFile(const std::string& path);
// The current working folder; empty when it cannot be read.
PLATFORM_API std::string currentDirectory();

// Bytes that the process may still write on the file system that holds path (statvfs:
// the blocks available to unprivileged users times the fragment size). False when that
// cannot be told.
PLATFORM_API bool freeSpace(const std::string& path, std::uint64_t* bytes);
// Replaces what freeSpace answers (null: the file system's own), so that tests of a full
// file system need none.
PLATFORM_API void setFreeSpaceForTests(std::function<bool(const std::string&, std::uint64_t*)> hook);

// Writes every pending change of the file system that holds folder to disk (syncfs), so
// everything below folder is on disk afterwards. One sync of a whole tree: far cheaper
// than an fsync of each of its files, each of which may commit the file system's journal.
// False when folder cannot be opened or the sync reports an error.
PLATFORM_API bool syncFileSystem(const std::string& folder);
// Renames from onto to, which must not exist (rename alone would replace an empty folder),
// and writes the folder that holds to to disk. False, with from where it was, when to
// exists or the rename fails.
PLATFORM_API bool renameIntoPlace(const std::string& from, const std::string& to);
// Moves the folder at path (not a link) to a new name "<its folder>/<prefix>XXXXXX" beside it,
// reserved with mkdtemp so that nothing else is replaced, then writes the folder that holds
// it to disk (a failed sync is not reported: the move has happened): one step that takes the
// folder out from under its name, for a removal that must not leave half of it there.
// *aside receives the new path. False, with path where it was and no new name left behind,
// when path is no folder or the rename fails.
PLATFORM_API bool renameAside(const std::string& path, const std::string& prefix, std::string* aside);
// Gives a folder the permissions of one made by mkdir (0777 less the umask), for a folder
// that mkdtemp made private and that is to become an ordinary one.
PLATFORM_API bool setOrdinaryFolderMode(const std::string& folder);

// The folder for temporary items: TMPDIR when it names a folder, else /tmp.
PLATFORM_API std::string tempDirectory();
// A new private folder (mode 0700) "<parent>/<prefix>XXXXXX" made with mkdtemp.
PLATFORM_API bool makeTempFolder(const std::string& parent, const std::string& prefix, std::string* path);
// A new private file (mode 0600) "<folder>/<prefix>XXXXXX" made with mkstemp, open for
// reading and writing.
PLATFORM_API std::unique_ptr<FileHandle> makeTempFile(const std::string& folder, const std::string& prefix,
                                                      std::string* path);

// A file that appears complete or not at all: written under a temporary name beside the
// target and renamed onto it by commit. Dropped without commit, the temporary file is
// removed and the target is untouched.
class PLATFORM_API ReplacingFile {
 public:
  static std::unique_ptr<ReplacingFile> create(const std::string& target);

  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  FileHandle& handle() { return *handle_; }
  const std::string& temporaryPath() const { return tempPath_; }
  // Flushes to disk, closes and renames onto the target. With replaceExisting false, an
  // existing target is kept and commit fails. With durable false the flush to disk is left
  // out: the target still appears whole or not at all to every reader, but a power loss
  // right after may leave it empty (for files that can be made again, such as renderings).
  // After a failed commit the temporary file is gone.
  bool commit(bool replaceExisting = true, bool durable = true);

 private:
  ReplacingFile(std::string target, std::string temp, std::unique_ptr<FileHandle> handle);
  std::string target_;
  std::string tempPath_;
  std::unique_ptr<FileHandle> handle_;
  bool done_ = false;
};

// A folder held open, for the steps that change several of its files together: a lock
// that the holders of such handles share or hold alone (an exclusive holder waits for every
// other holder, in this process or another), and a sync that makes its renames and new
// names durable. Closing the handle lets go of the lock; so does the end of its process,
// also a killed one (flock), and the lock stays with the folder through a rename. The
// installer holds one on the folder it builds or removes, so that a start-up that removes
// what killed installers left tells a live one apart.
class PLATFORM_API FolderHandle {
 public:
  // Null when path is no folder or cannot be opened.
  static std::unique_ptr<FolderHandle> open(const std::string& path);

  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();

  // Waits for the lock; false when the file system refuses it.
  bool lock(bool exclusive);
  // Takes the exclusive lock if no other holder has any; false at once otherwise.
  bool tryLock();
  bool sync();

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  int fd_;
};

// Writes data to path through a ReplacingFile.
PLATFORM_API bool writeFileReplacing(const std::string& path, const void* data, std::size_t length,
                                     bool replaceExisting = true, bool durable = true);

}  // namespace yvplatform
