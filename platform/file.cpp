/*
 * Wraps Linux system calls for files, folders and memory mappings in small owning types and free
 * functions, which report failure as false, null or an empty result and leave the cause in errno.
 * Opening by path goes through one helper that accepts only regular files; the descriptor then
 * belongs to a FileHandle, which reads, writes and closes it or lends it to a FileMapping.
 * ReplacingFile joins a temporary file with such a handle: create, write through handle(), then a
 * single commit that renames it onto the target. Helpers that clean up after a failure save errno
 * first, so the caller sees the original cause. The state shared between threads here is the
 * free-space hook, guarded by its mutex.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace yvplatform {
namespace {

FILETIME toFileTime(const statx_timestamp& t) {
  return fromTicks(unixToTicks(t.tv_sec, t.tv_nsec));
}

void fillInfo(const struct statx& sx, FileInfo* info) {
  *info = FileInfo{};
  info->mode = sx.stx_mode;
  info->size = sx.stx_size;
  info->isFolder = S_ISDIR(sx.stx_mode);
  info->isRegular = S_ISREG(sx.stx_mode);
  info->lastAccessTime = toFileTime(sx.stx_atime);
  info->lastWriteTime = toFileTime(sx.stx_mtime);
  // The kernel clears STATX_BTIME in stx_mask when the file system records no birth time;
  // stx_btime means nothing then.
  info->creationTime = (sx.stx_mask & STATX_BTIME) ? toFileTime(sx.stx_btime) : info->lastWriteTime;
  DWORD attributes = 0;
  if (info->isFolder) attributes |= kAttrFolder;
  if (info->isRegular) attributes |= kAttrArchive;
  // Only the owner's write bit counts: mode 0444 is read-only, 0644 is not, and a folder with mode
  // 0555 gets kAttrFolder and kAttrReadOnly, 0x11 together.
  if ((sx.stx_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  info->attributes = attributes;
}

// STATX_BASIC_STATS does not include the birth time, so it has to be asked for separately.
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

// F_SETFL replaces the whole set of status flags, so the present ones are read first and only
// O_NONBLOCK is taken out.
bool clearNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// close may overwrite errno, and callers use this after another call has failed and its error is
// the one to report.
void closeKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// Folder part of a path (without the last component), "." when there is none.
std::string folderOf(const std::string& path) {
  // "a/b" gives "a", "x" gives "." and "/x" gives "/"; without the case for slash 0, the last
  // would come out as an empty string.
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The process's umask without changing it (umask(2) would, for every thread at once).
mode_t currentUmask() {
  // 022 stands when /proc cannot be read or has no Umask line. The kernel prints the value in
  // octal, hence %o below.
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

}  // namespace

bool statPath(const std::string& path, FileInfo* info) {
  struct statx sx {};
  if (info == nullptr || statx(AT_FDCWD, path.c_str(), 0, kStatxMask, &sx) != 0) return false;
  fillInfo(sx, info);
  return true;
}

// stat follows links, so a symbolic link whose target is gone counts as not existing.
bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --- FileHandle ---

namespace {

// Opens path and keeps the descriptor only when it names a regular file, blocking again.
// O_NONBLOCK: opening a FIFO must not wait for its other end; it is refused anyway. No
// O_TRUNC at open: an existing FIFO or device must be left alone, so truncation waits
// until the file is known to be regular.
int openRegular(const std::string& path, int flags, mode_t mode, bool truncate) {
  // O_NOCTTY keeps a terminal opened by mistake from becoming the process's controlling terminal
  // before the type check refuses it.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st {};
  // The check asks the open descriptor, not the path, so it describes the file that was really
  // opened even if the name has since been given to another.
  if (fstat(fd, &st) != 0) {
    closeKeepingErrno(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, so that close cannot overwrite it. A folder opened for reading gets
    // this far and reports EISDIR.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if ((truncate && ftruncate(fd, 0) != 0) || !clearNonBlocking(fd)) {
    closeKeepingErrno(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<FileHandle> FileHandle::owning(int fd) {
  // With nothrow, a lack of memory shows as null instead of leaving this line by an exception,
  // which gives the chance to close fd before throwing.
  auto* handle = new (std::nothrow) FileHandle(fd, true);
  if (handle == nullptr) {
    closeKeepingErrno(fd);
    throw std::bad_alloc();
  }
  return std::unique_ptr<FileHandle>(handle);
}

std::unique_ptr<FileHandle> FileHandle::openForRead(const std::string& path) {
  const int fd = openRegular(path, O_RDONLY, 0, false);
  return fd < 0 ? nullptr : owning(fd);
}

std::unique_ptr<FileHandle> FileHandle::create(const std::string& path, bool readOnly) {
  // The mode counts only when the open makes the file, and the umask is taken off it. 0444 does
  // not hinder writing through the descriptor that created the file; it affects later opens.
  const mode_t mode = readOnly ? 0444 : 0666;
  // A file made here is empty: truncating it as well nearly doubles the cost of making
  // many small files on some file systems. Only an existing file is truncated.
  int fd = openRegular(path, O_WRONLY | O_CREAT | O_EXCL, mode, false);
  // O_CREAT stays in the second open, so a file removed between the two calls is simply made
  // again.
  if (fd < 0 && errno == EEXIST) fd = openRegular(path, O_WRONLY | O_CREAT, mode, true);
  return fd < 0 ? nullptr : owning(fd);
}

std::unique_ptr<FileHandle> FileHandle::createFresh(const std::string& path) {
  // O_EXCL: an existing name, a symbolic link included, is never opened.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && errno == EEXIST) {
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link is removed as a name and what it points
    // to is not touched.
    if (::lstat(path.c_str(), &st) != 0) return nullptr;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      return nullptr;
    }
    if (::unlink(path.c_str()) != 0) return nullptr;
    // Still O_EXCL: if another process takes the name after the unlink, this fails with EEXIST
    // rather than opening that file.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  }
  return fd < 0 ? nullptr : owning(fd);
}

std::unique_ptr<FileHandle> FileHandle::adopt(int fd, bool owned) {
  // F_GETFD has no side effect and fails for a number that is not an open descriptor. A refused
  // descriptor is not closed here.
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    errno = EBADF;
    return nullptr;
  }
  return std::unique_ptr<FileHandle>(new FileHandle(fd, owned));
}

FileHandle::~FileHandle() { close(); }

// Moving by 0 from the current position changes nothing, but fails on a pipe or socket.
bool FileHandle::isSeekable() const { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_CUR) >= 0; }

bool FileHandle::isRegularFile() const {
  struct stat st {};
  return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Reads until length bytes, the end of the data or an error; readSome(out, n, done) is one
// read(2) or pread(2) call.
template <class ReadSome>
bool readFully(bool ok, void* buffer, std::size_t length, std::size_t* got, ReadSome readSome) {
  std::size_t done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  // A null buffer is accepted only for a length of 0, which succeeds with a count of 0.
  ok = ok && (buffer != nullptr || length == 0);
  // One call may return less than asked. For 10 bytes from a pipe that delivers 4 and then 6,
  // readSome is asked for 10 at done 0, then for 6 at done 4.
  while (ok && done < length) {
    const ssize_t n = readSome(out + done, length - done, done);
    if (n < 0) {
      // A signal came before any data was transferred; the same request is made again.
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // Stored on failure too, so a closed handle reports 0 and a broken read reports what arrived
  // before the error.
  if (got) *got = done;
  return ok;
}

}  // namespace

bool FileHandle::read(void* buffer, std::size_t length, std::size_t* got) {
  return readFully(fd_ >= 0, buffer, length, got,
                   [this](unsigned char* out, std::size_t n, std::size_t) { return ::read(fd_, out, n); });
}

bool FileHandle::readAt(std::uint64_t offset, void* buffer, std::size_t length, std::size_t* got) const {
  // off_t is signed, so an offset above INT64_MAX would turn negative. pread leaves the position
  // alone, so the offset must advance by done: from 100, after 4 bytes, the next call reads at
  // 104.
  return readFully(fd_ >= 0 && offset <= static_cast<std::uint64_t>(INT64_MAX), buffer, length, got,
                   [this, offset](unsigned char* out, std::size_t n, std::size_t done) {
                     return ::pread(fd_, out, n, static_cast<off_t>(offset + done));
                   });
}

bool FileHandle::write(const void* buffer, std::size_t length) {
  if (fd_ < 0 || (buffer == nullptr && length != 0)) return false;
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd_, in + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress without an error would repeat forever, so it is turned into EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileHandle::seek(std::int64_t offset, Whence whence, std::uint64_t* newPosition) {
  if (fd_ < 0) return false;
  const int w = whence == Whence::Begin ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(fd_, static_cast<off_t>(offset), w);
  if (r < 0) return false;
  if (newPosition) *newPosition = static_cast<std::uint64_t>(r);
  return true;
}

bool FileHandle::position(std::uint64_t* position) const {
  if (fd_ < 0) return false;
  const off_t r = ::lseek(fd_, 0, SEEK_CUR);
  if (r < 0) return false;
  if (position) *position = static_cast<std::uint64_t>(r);
  return true;
}

bool FileHandle::size(std::uint64_t* size) const {
  if (fd_ < 0 || size == nullptr) return false;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return false;
  // A regular file's size comes from fstat, which leaves the position alone.
  if (S_ISREG(st.st_mode)) {
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
  }
  // Other descriptors are measured by seeking to the end and back; a pipe fails at this first
  // step. The position moves for a moment, so nothing else may use the descriptor during the call.
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return false;
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  ::lseek(fd_, here, SEEK_SET);
  if (end < 0) return false;
  *size = static_cast<std::uint64_t>(end);
  return true;
}

bool FileHandle::info(FileInfo* info) const {
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself.
  if (fd_ < 0 || info == nullptr || statx(fd_, "", AT_EMPTY_PATH, kStatxMask, &sx) != 0) return false;
  fillInfo(sx, info);
  return true;
}

bool FileHandle::setTimes(const FILETIME* lastAccess, const FILETIME* lastWrite) {
  if (fd_ < 0) return false;
  auto toSpec = [](const FILETIME* t) {
    timespec ts{};
    if (t == nullptr) {
      // UTIME_OMIT tells futimens to leave this one of the two times unchanged.
      ts.tv_nsec = UTIME_OMIT;
      return ts;
    }
    const std::uint64_t ticks = toTicks(*t);
    std::int64_t seconds = ticksToUnix(ticks);
    std::int64_t rest = static_cast<std::int64_t>(ticks % kTicksPerSecond) * 100;
    // tv_nsec must lie in 0..999999999 and counts forward from tv_sec. Half a second before 1970
    // is therefore second -1 plus 500000000 ns, and the decrement turns a quotient rounded toward
    // zero, 0, into that -1.
    if (ticks < kUnixEpochTicks && rest != 0) --seconds;  // floor for times before 1970
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest);
    return ts;
  };
  const timespec times[2] = {toSpec(lastAccess), toSpec(lastWrite)};
  return futimens(fd_, times) == 0;
}

bool FileHandle::flush() { return fd_ >= 0 && fsync(fd_) == 0; }

bool FileHandle::close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Cleared before the close, so a second call or the destructor finds nothing to do even if close
  // fails. Linux frees the number even then, and closing it again could hit a descriptor opened
  // since.
  fd_ = -1;
  return !owned_ || ::close(fd) == 0;
}

// --- FileMapping ---

std::unique_ptr<FileMapping> FileMapping::mapReadOnly(const FileHandle& file) {
  std::uint64_t size = 0;
  if (!file.isRegularFile() || !file.size(&size)) return nullptr;
  if (size > static_cast<std::uint64_t>(SIZE_MAX)) {
    errno = EFBIG;
    return nullptr;
  }
  // mmap refuses a length of 0, so an empty file is represented by a null address, which the
  // destructor does not unmap.
  if (size == 0) return std::unique_ptr<FileMapping>(new FileMapping(nullptr, 0, false));
  // The mapping outlives the handle's descriptor. The file must not shrink while it is mapped:
  // touching a page beyond the new end raises SIGBUS.
  void* address = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (address == MAP_FAILED) return nullptr;
  return std::unique_ptr<FileMapping>(new FileMapping(address, static_cast<std::size_t>(size), false));
}

std::unique_ptr<FileMapping> FileMapping::anonymous(std::size_t length) {
  if (length == 0) {
    errno = EINVAL;
    return nullptr;
  }
  void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return nullptr;
  return std::unique_ptr<FileMapping>(new FileMapping(address, length, true));
}

FileMapping::~FileMapping() {
  if (address_ != nullptr) munmap(address_, size_);
}

// --- folders and files ---

bool makeFolder(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // Creating first and checking afterwards means that a folder made by another process at the same
  // moment still counts as success.
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int saved = errno;
  if (isFolder(path)) return true;
  // isFolder may have changed errno; the caller gets mkdir's reason, such as EEXIST when a file
  // has the name.
  errno = saved;
  return false;
}

bool makeFolders(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  if (isFolder(path)) return true;
  // Walk down from the first level, creating what is missing.
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    // Skips the empty pieces of leading and doubled slashes: "/a//b" tries "/a" and then "/a//b",
    // since each level is the path from its start up to the next slash.
    if (next > 0 && next > pos) {
      const std::string level = path.substr(0, next);
      if (!isFolder(level) && !makeFolder(level)) return false;
    }
    pos = next + 1;
  }
  return isFolder(path);
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string currentDirectory() {
  std::vector<char> buffer(256);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    // ERANGE means the buffer is too small. It doubles from 256 bytes, and the last attempt is
    // made with 2 MiB.
    if (errno != ERANGE || buffer.size() > (1U << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

struct FreeSpaceHook {
  std::mutex lock;
  std::function<bool(const std::string&, std::uint64_t*)> hook;
};

FreeSpaceHook& freeSpaceHook() {
  // Leaving it undestroyed keeps the mutex usable for calls made while other static objects are
  // being torn down at exit.
  static auto* h = new FreeSpaceHook();  // lives as long as the process
  return *h;
}

// Opens a folder (not through a link) and hands its descriptor to use.
template <class Use>
bool withFolder(const std::string& folder, Use&& use) {
  // O_NOFOLLOW concerns only the last component; links higher up in the path are still followed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = use(fd);
  closeKeepingErrno(fd);
  return ok;
}

}  // namespace

bool freeSpace(const std::string& path, std::uint64_t* bytes) {
  if (bytes == nullptr) return false;
  {
    FreeSpaceHook& h = freeSpaceHook();
    std::lock_guard<std::mutex> lock(h.lock);
    // The hook runs with the lock held, so it must not call freeSpace or setFreeSpaceForTests
    // itself: std::mutex is not recursive.
    if (h.hook) return h.hook(path, bytes);
  }
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) return false;
  *bytes = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  return true;
}

void setFreeSpaceForTests(std::function<bool(const std::string&, std::uint64_t*)> hook) {
  FreeSpaceHook& h = freeSpaceHook();
  std::lock_guard<std::mutex> lock(h.lock);
  h.hook = std::move(hook);
}

bool syncFileSystem(const std::string& folder) {
  return withFolder(folder, [](int fd) { return ::syncfs(fd) == 0; });
}

bool renameIntoPlace(const std::string& from, const std::string& to) {
  // The kernel checks for an existing target and renames in one step, so no other process can slip
  // a file in between.
  bool ok = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
  if (!ok && errno == EINVAL) {
    // A file system without RENAME_NOREPLACE: the check and the rename are not one step.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
      return false;
    }
    ok = ::rename(from.c_str(), to.c_str()) == 0;
  }
  // The new name is durable only once the folder holding it is synced. A false result can
  // therefore also mean that the rename was done and the sync failed.
  return ok && withFolder(folderOf(to), [](int fd) { return ::fsync(fd) == 0; });
}

bool renameAside(const std::string& path, const std::string& prefix, std::string* aside) {
  struct stat st {};
  if (aside == nullptr || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (aside != nullptr) errno = ENOTDIR;
    return false;
  }
  // The new name must lie in the same folder: rename does not work across file systems.
  const std::string parent = folderOf(path);
  std::string reserved;
  if (!makeTempFolder(parent, prefix, &reserved)) return false;
  // rename replaces the empty folder that reserved the name, in one step.
  if (::rename(path.c_str(), reserved.c_str()) != 0) {
    // The reserved empty folder is removed again, and rename's error is kept for the caller.
    const int saved = errno;
    ::rmdir(reserved.c_str());
    errno = saved;
    return false;
  }
  *aside = reserved;
  withFolder(parent, [](int fd) { return ::fsync(fd) == 0; });  // the move is done either way
  return true;
}

// With a umask of 022 this gives 0755. chmod does not apply the umask by itself, as mkdir does, so
// it is taken off here.
bool setOrdinaryFolderMode(const std::string& folder) { return ::chmod(folder.c_str(), 0777 & ~currentUmask()) == 0; }

std::string tempDirectory() {
  const char* env = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored, as its meaning would change with the working folder. Trailing
  // slashes are dropped below, but a lone "/" stays.
  if (env != nullptr && env[0] == '/' && isFolder(env)) {
    std::string dir(env);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  return "/tmp";
}

namespace {

// "<folder>/<prefix>XXXXXX" as the writable, NUL-terminated template mkdtemp and mkostemp
// fill in; empty when the prefix would reach into another folder.
std::vector<char> tempTemplate(const std::string& folder, const std::string& prefix) {
  std::vector<char> name;
  if (prefix.find('/') != std::string::npos) {
    errno = EINVAL;
    return name;
  }
  // An empty folder with prefix "a" gives "./aXXXXXX"; without the "." the name would land in the
  // root folder.
  const std::string text = (folder.empty() ? std::string(".") : folder) + "/" + prefix + "XXXXXX";
  name.assign(text.begin(), text.end());
  // The string's iterators do not cover its terminator, which the C functions need.
  name.push_back('\0');
  return name;
}

}  // namespace

bool makeTempFolder(const std::string& parent, const std::string& prefix, std::string* path) {
  if (path == nullptr) {
    errno = EINVAL;
    return false;
  }
  std::vector<char> buffer = tempTemplate(parent, prefix);
  // mkdtemp overwrites the X characters in the buffer, so the final name is read back from it;
  // *path is set only on success.
  if (buffer.empty() || ::mkdtemp(buffer.data()) == nullptr) return false;
  *path = buffer.data();
  return true;
}

std::unique_ptr<FileHandle> makeTempFile(const std::string& folder, const std::string& prefix, std::string* path) {
  std::vector<char> buffer = tempTemplate(folder, prefix);
  if (buffer.empty()) return nullptr;
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (path) *path = buffer.data();
  return FileHandle::adopt(fd, true);
}

// --- ReplacingFile ---

ReplacingFile::ReplacingFile(std::string target, std::string temp, std::unique_ptr<FileHandle> handle)
    : target_(std::move(target)), tempPath_(std::move(temp)), handle_(std::move(handle)) {}

std::unique_ptr<ReplacingFile> ReplacingFile::create(const std::string& target) {
  if (target.empty() || target.back() == '/') {
    errno = EINVAL;
    return nullptr;
  }
  const auto slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp;
  // For "out/a.png" the temporary name is "out/.a.png.XXXXXX". Being in the target's folder keeps
  // both on one file system, so commit can rename.
  auto handle = makeTempFile(folderOf(target), "." + base + ".", &temp);
  if (!handle) return nullptr;
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(target, temp, std::move(handle)));
}

ReplacingFile::~ReplacingFile() {
  // Only a file that was never committed is cleaned up here; a failed commit has already removed
  // its own temporary file.
  if (!done_) {
    handle_->close();
    ::unlink(tempPath_.c_str());
  }
}

bool ReplacingFile::commit(bool replaceExisting, bool durable) {
  if (done_) return false;
  // Set before the first step, whatever the outcome: commit works once, and the destructor will
  // not touch the temporary name afterwards.
  done_ = true;
  // Give the file the mode of an ordinary new file rather than mkstemp's 0600.
  bool ok = fchmod(handle_->fd(), 0666 & ~currentUmask()) == 0;
  // The flush comes before the rename, so that the target's name does not reach the disk ahead of
  // its content. The call stands left of && here and at the close, so both run even after an
  // earlier step failed.
  if (durable) ok = handle_->flush() && ok;
  ok = handle_->close() && ok;
  if (ok) {
    if (replaceExisting) {
      ok = ::rename(tempPath_.c_str(), target_.c_str()) == 0;
    } else {
      ok = ::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
      if (!ok && errno == EINVAL) {
        // File systems without RENAME_NOREPLACE: link refuses an existing target too.
        ok = ::link(tempPath_.c_str(), target_.c_str()) == 0;
        if (ok) ::unlink(tempPath_.c_str());
      }
    }
  }
  if (!ok) {
    const int saved = errno;
    ::unlink(tempPath_.c_str());
    errno = saved;
  }
  return ok;
}

// --- FolderHandle ---

std::unique_ptr<FolderHandle> FolderHandle::open(const std::string& path) {
  // Reading access is enough for flock and fsync on a folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<FolderHandle>(new FolderHandle(fd));
}

FolderHandle::~FolderHandle() { ::close(fd_); }

bool FolderHandle::lock(bool exclusive) {
  int r = 0;
  do {
    // The lock belongs to this open of the folder, so two handles in one process exclude each
    // other as two processes would. Calling again with the other mode converts the lock, but not
    // in one step: another waiter may get it in between.
    r = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool FolderHandle::tryLock() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

bool FolderHandle::sync() { return fsync(fd_) == 0; }

bool writeFileReplacing(const std::string& path, const void* data, std::size_t length, bool replaceExisting,
                        bool durable) {
  auto file = ReplacingFile::create(path);
  if (!file) return false;
  // Returning early drops the ReplacingFile uncommitted, and its destructor removes the partly
  // written temporary file.
  if (!file->handle().write(data, length)) return false;
  return file->commit(replaceExisting, durable);
}

}  // namespace yvplatform
