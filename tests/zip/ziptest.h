/*
 * Builds ZIP input for tests and checks ZIP output independently of the code under test. Archives
 * come either from the writer, through MemoryArchive, or byte by byte from rawArchive, which can
 * also make broken ones. The bytes then go to Reader for the library's own view, to parseArchive
 * for the raw header fields, or to a file in a TempFolder for an outside program started by run.
 * The sample generators are deterministic, so a failing case repeats with the same size and seed.
 * The byte helpers share one little-endian convention.
 */
#pragma once
// Helpers of the ZIP suite: private temporary folders, file contents, running the real
// peers (Info-ZIP, Python) by argument vector, and small archive builders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/utf8.h"
#include "testsupport.h"
#include "zip/zipreader.h"
#include "zip/zipwriter.h"

// run passes this to the child, so peers see the same environment as the test process.
extern char** environ;

namespace ziptest {

using Bytes = std::vector<unsigned char>;

inline std::wstring W(const std::string& utf8) { return yvplatform::fromUtf8(utf8); }

// A private folder made with mkdtemp, removed with everything in it.
class TempFolder {
 public:
  // An empty path_ marks a folder that could not be made; the destructor then has nothing to
  // remove.
  TempFolder() {
    if (!yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvziptest.", &path_)) path_.clear();
  }
  ~TempFolder() {
    if (!path_.empty()) {
      std::error_code ec;
      // Read-only extraction results must not stop the clean-up.
      for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      // The error_code overload keeps a failed removal from throwing out of the destructor.
      std::filesystem::remove_all(path_, ec);
    }
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file that cannot be opened gives an empty vector, just like an empty file, so check existence
// separately where the difference matters.
inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Missing parent folders are created first, and an existing file is replaced rather than appended
// to.
inline void writeFile(const std::string& path, const Bytes& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Content that compresses somewhat: words with a little noise.
inline Bytes sampleText(std::size_t size, unsigned seed = 1) {
  static const char* kWords[] = {"scan ", "point ", "cloud ", "view ", "laser ", "mesh ", "grid ", "\n"};
  Bytes out;
  out.reserve(size);
  std::uint32_t x = seed * 2654435761U + 1;
  while (out.size() < size) {
    // A linear congruential step. The picks below shift x right first, because the low bits of
    // such a generator repeat with very short periods.
    x = x * 1103515245U + 12345U;
    const char* w = kWords[(x >> 16) % 8];
    // The size test inside the loop cuts the last word short, so the result has exactly the
    // requested length.
    for (const char* p = w; *p && out.size() < size; ++p) out.push_back(static_cast<unsigned char>(*p));
    if ((x >> 8) % 7 == 0 && out.size() < size) out.push_back(static_cast<unsigned char>('0' + (x >> 4) % 10));
  }
  return out;
}

// Bytes that do not compress.
inline Bytes sampleNoise(std::size_t size, unsigned seed = 7) {
  Bytes out(size);
  // The xorshift state must not be zero, since it would then stay zero and produce only zero
  // bytes; seed + 1 keeps seed 0 usable.
  std::uint64_t x = 0x9E3779B97F4A7C15ULL * (seed + 1);
  for (auto& b : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = static_cast<unsigned char>(x >> 24);
  }
  return out;
}

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

inline bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t pos = 0;
  // An entry without a following colon ends at the string's end, and pos then moves one past it to
  // stop the loop. With "/usr/bin:/bin" (13 characters) pos goes 0, 9, 14.
  while (pos <= p.size()) {
    std::size_t next = p.find(':', pos);
    if (next == std::string::npos) next = p.size();
    const std::string candidate = p.substr(pos, next - pos) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    pos = next + 1;
  }
  return false;
}

// Empty strings mean the default. If stdout goes to a file and captureStderr is false, nothing
// reaches the pipe and RunResult::output stays empty.
struct RunOptions {
  std::string stdinPath;   // default /dev/null
  std::string stdoutPath;  // default: captured
  std::string cwd;
  bool captureStderr = true;  // else discarded
};

// Runs a program found on PATH with exactly these arguments (no shell).
inline RunResult run(const std::vector<std::string>& args, const RunOptions& o = {}) {
  RunResult result;
  int pipeFds[2];
  // Close-on-exec keeps the raw pipe ends out of the child; the dup2 actions below make copies
  // without that flag, so only descriptors 1 and 2 carry the pipe there.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they were added, so relative stdinPath and stdoutPath are
  // resolved against cwd.
  if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, o.stdinPath.empty() ? "/dev/null" : o.stdinPath.c_str(), O_RDONLY, 0);
  if (o.stdoutPath.empty())
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, o.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (o.captureStderr)
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the spawn call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before reading, or the read loop would never see end of
  // file.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after draining the pipe: a child with more output than the pipe holds would
  // otherwise block on its write while the parent blocks here.
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs a Python script (a fixed text of the test) with arguments.
inline RunResult python(const std::string& script, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {"python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv);
}

inline std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) s += d[c >> 4], s += d[c & 15];
  return s;
}

// Writes an archive into memory through the writer and hands its bytes out.
struct MemoryArchive {
  explicit MemoryArchive(const char* password = nullptr, std::uint32_t capacity = 1U << 24)
      : handle(yvzip::writer::createArchiveFrom(nullptr, capacity, yvzip::ZIP_MEMORY, password)) {}
  ~MemoryArchive() {
    if (handle) yvzip::writer::closeArchive(handle);
  }
  yvzip::ZipResult add(const std::string& name, const Bytes& data) {
    return yvzip::writer::addMemory(handle, W(name).c_str(), data.data(), static_cast<std::uint32_t>(data.size()));
  }
  yvzip::ZipResult folder(const std::string& name) { return yvzip::writer::addFolder(handle, W(name).c_str()); }
  // Returns a copy that stays valid after the archive is closed. A failed getMemory is recorded as
  // a test failure without stopping the test.
  Bytes bytes() {
    void* block = nullptr;
    std::uint32_t length = 0;
    EXPECT_EQ(yvzip::writer::getMemory(handle, &block, &length), yvzip::ZR_OK);
    const auto* p = static_cast<const unsigned char*>(block);
    return Bytes(p, p + length);
  }
  yvzip::ZipArchiveHandle* handle;
};

// An open reader over bytes that it keeps.
struct Reader {
  explicit Reader(Bytes bytes, const char* password = nullptr) : data(std::move(bytes)) {
    // The open gets a pointer into data, not into the parameter, which has been moved from by now.
    handle = yvzip::reader::openArchiveFrom(data.data(), static_cast<std::uint32_t>(data.size()), yvzip::ZIP_MEMORY,
                                            password);
  }
  ~Reader() {
    if (handle) yvzip::reader::closeArchive(handle);
  }
  // Index -1 asks about the archive as a whole, and info.index then carries the number of entries.
  // A failed query gives -1.
  int count() {
    yvzip::ZipEntryInfo info;
    return yvzip::reader::getEntry(handle, -1, &info) == yvzip::ZR_OK ? info.index : -1;
  }
  // Whole content of an entry through extractToMemory in pieces; the result of the last call.
  yvzip::ZipResult content(int index, Bytes* out, std::uint32_t piece = 4096) {
    out->clear();
    Bytes buf(piece);
    yvzip::ZipEntryInfo info;
    yvzip::ZipResult r = yvzip::reader::getEntry(handle, index, &info);
    if (r != yvzip::ZR_OK) return r;
    // The last call does not say how many bytes it delivered, so the total is needed to work out
    // the tail.
    const auto total = static_cast<std::size_t>(info.uncompressedSize);
    while (true) {
      r = yvzip::reader::extractToMemory(handle, index, buf.data(), piece);
      if (r == yvzip::ZR_MORE) {
        out->insert(out->end(), buf.begin(), buf.end());
        continue;
      }
      // Only the rest of the buffer is new here. For 10000 bytes in pieces of 4096, two ZR_MORE
      // rounds append 8192 and this appends 1808. On an error, out keeps the pieces gathered so
      // far.
      if (r == yvzip::ZR_OK) out->insert(out->end(), buf.begin(), buf.begin() + (total - out->size()));
      return r;
    }
  }
  Bytes data;
  yvzip::ZipArchiveHandle* handle = nullptr;
};

// The write end of a pipe as a handle; a thread collects what arrives at the read end.
struct PipeSink {
  PipeSink() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    readFd = fds[0];
    writeEnd = yvplatform::FileHandle::adopt(fds[1], true);
    // Started last, once readFd is set and all members exist. Draining in parallel lets a writer
    // send more than the pipe's capacity without blocking.
    reader = std::thread([this] {
      unsigned char buf[4096];
      ssize_t n;
      while ((n = read(readFd, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    });
  }
  // Closes the write end and hands out everything that came.
  Bytes finish() {
    writeEnd.reset();
    reader.join();
    close(readFd);
    return data;
  }
  int readFd = -1;
  std::unique_ptr<yvplatform::FileHandle> writeEnd;
  std::thread reader;
  Bytes data;
};

inline Bytes rawDeflate(const Bytes& in, int level = 6) {
  z_stream z{};
  // Negative window bits select a raw deflate stream without zlib header or trailer, which is the
  // form ZIP method 8 stores.
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound depends on the parameters set above. With a buffer of that size, one Z_FINISH
  // call takes the whole input.
  Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 16);
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::uint32_t crcOf(const Bytes& b) {
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// Low byte first, as ZIP requires: 0x0314 becomes 14 03.
inline void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}
// The getters do not check bounds; the caller must make sure that the whole field lies inside b.
inline std::uint16_t get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
inline std::uint32_t get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(get16(b, at)) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}
// Overwrites four bytes in place, so a finished archive can be altered without shifting any
// offset.
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// One entry of a hand-made archive, for input our writer never produces.
struct RawEntry {
  std::string name;
  Bytes content;
  std::uint16_t method = 0;
  // The high byte 3 names the host system and the low byte 0x14 is 20, meaning version 2.0.
  std::uint16_t versionMadeBy = 0x0314;  // Unix
  // The Unix mode sits in the upper half: 0x81A4 is octal 100644.
  std::uint32_t externalAttributes = 0x81A40000;  // regular file, 0644
  // The date is the upper half and the time the lower. 0x52E1 splits into 41, 7 and 1 (years from
  // 1980, month, day), 0x6293 into 12, 20 and 19, with seconds counted in twos.
  std::uint32_t dosStamp = 0x52E16293;            // 2021-07-01 12:20:38
  // Goes into the local header only; the central record gets an extra length of 0.
  Bytes localExtra;
  // Overrides of what is derived from the content, to make broken records.
  bool overrideCrc = false;
  std::uint32_t crc = 0;
  // Switches both sizes together, so set both fields even if just one should be wrong.
  bool overrideSizes = false;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  // An empty vector means not set. The CRC and uncompressed size still come from content, so
  // stored can disagree with them.
  Bytes stored;  // stored bytes instead of the content (method 0) or its deflate stream (8)
};

// Builds an archive; offsets count from the archive's start, after any prefix.
inline Bytes rawArchive(const std::vector<RawEntry>& entries, const std::string& comment = "",
                        const Bytes& prefix = {}) {
  Bytes body, central;
  for (const RawEntry& e : entries) {
    const Bytes data = !e.stored.empty() ? e.stored : (e.method == 8 ? rawDeflate(e.content) : e.content);
    const std::uint32_t crc = e.overrideCrc ? e.crc : crcOf(e.content);
    const std::uint32_t cs = e.overrideSizes ? e.compressedSize : static_cast<std::uint32_t>(data.size());
    const std::uint32_t us = e.overrideSizes ? e.uncompressedSize : static_cast<std::uint32_t>(e.content.size());
    // Taken before the local header is appended, so it points at the header's signature. After a
    // first entry named "a" with 3 stored bytes the next offset is 30 + 1 + 3 = 34.
    const auto offset = static_cast<std::uint32_t>(body.size());
    // The fields both headers share, from version needed to the name's length.
    auto sharedFields = [&](Bytes& b) {
      put16(b, 20);
      put16(b, 0);
      put16(b, e.method);
      put32(b, e.dosStamp);
      put32(b, crc);
      put32(b, cs);
      put32(b, us);
      put16(b, static_cast<std::uint16_t>(e.name.size()));
    };
    put32(body, 0x04034B50);
    sharedFields(body);
    put16(body, static_cast<std::uint16_t>(e.localExtra.size()));
    body.insert(body.end(), e.name.begin(), e.name.end());
    body.insert(body.end(), e.localExtra.begin(), e.localExtra.end());
    body.insert(body.end(), data.begin(), data.end());
    put32(central, 0x02014B50);
    put16(central, e.versionMadeBy);
    sharedFields(central);
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, e.externalAttributes);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  Bytes out = prefix;
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  // The central directory's offset, again without the prefix, in line with the entry offsets.
  put32(out, static_cast<std::uint32_t>(body.size()));
  put16(out, static_cast<std::uint16_t>(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

// The records of an archive without comment, read straight from its bytes.
struct ParsedEntry {
  std::size_t localOffset = 0;
  std::uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, localFlags = 0, method = 0;
  std::uint32_t dosStamp = 0, crc = 0, compressedSize = 0, uncompressedSize = 0;
  std::uint32_t localCrc = 0, localCompressedSize = 0, localUncompressedSize = 0;
  std::uint32_t externalAttributes = 0;
  std::string name;
  Bytes localExtra, centralExtra;
  std::size_t dataOffset = 0;
};

// Expects a well-formed archive whose offsets count from b[0]; positions from the headers are
// followed unchecked. The result is empty if the last 22 bytes are not an end record, which is
// also the case when a comment follows it.
inline std::vector<ParsedEntry> parseArchive(const Bytes& b) {
  std::vector<ParsedEntry> out;
  if (b.size() < 22) return out;
  const std::size_t end = b.size() - 22;
  if (get32(b, end) != 0x06054B50) return out;
  const std::uint16_t count = get16(b, end + 10);
  std::size_t p = get32(b, end + 16);
  for (std::uint16_t i = 0; i < count; ++i) {
    ParsedEntry e;
    e.versionMadeBy = get16(b, p + 4);
    e.versionNeeded = get16(b, p + 6);
    e.flags = get16(b, p + 8);
    e.method = get16(b, p + 10);
    e.dosStamp = get32(b, p + 12);
    e.crc = get32(b, p + 16);
    e.compressedSize = get32(b, p + 20);
    e.uncompressedSize = get32(b, p + 24);
    // Lengths of name, extra field and comment, in that order; they follow the 46 fixed bytes and
    // decide where the next record starts.
    const std::uint16_t n = get16(b, p + 28), x = get16(b, p + 30), c = get16(b, p + 32);
    e.externalAttributes = get32(b, p + 38);
    e.localOffset = get32(b, p + 42);
    e.name.assign(b.begin() + static_cast<long>(p + 46), b.begin() + static_cast<long>(p + 46 + n));
    e.centralExtra.assign(b.begin() + static_cast<long>(p + 46 + n), b.begin() + static_cast<long>(p + 46 + n + x));
    p += 46 + n + x + c;
    const std::size_t l = e.localOffset;
    e.localFlags = get16(b, l + 6);
    e.localCrc = get32(b, l + 14);
    e.localCompressedSize = get32(b, l + 18);
    e.localUncompressedSize = get32(b, l + 22);
    // The local header has its own lengths, and its extra field may differ from the central one,
    // so the data position must be computed from these.
    const std::uint16_t ln = get16(b, l + 26), lx = get16(b, l + 28);
    e.localExtra.assign(b.begin() + static_cast<long>(l + 30 + ln), b.begin() + static_cast<long>(l + 30 + ln + lx));
    e.dataOffset = l + 30 + ln + lx;
    out.push_back(e);
  }
  return out;
}

}  // namespace ziptest
