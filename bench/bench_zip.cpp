// Packing and unpacking a folder of about 33 MB of mixed content (text, incompressible
// data, already-compressed files, many small files), beside raw zlib deflate at level 8
// and inflate of the same bytes, which bound what the archive code can reach; and
// unpacking an archive of many small files beside Info-ZIP unzip on the same archive.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchdata.h"
#include "benchpeers.h"
#include "platform/file.h"
#include "platform/utf8.h"
#include "zip/zipreader.h"
#include "zip/zipwriter.h"

namespace {

using benchdata::Bytes;

// Each file exists twice: in memory for the raw zlib benchmarks, and on disk below root/src for
// pack(), which hands the writer paths.
struct SourceFile {
  std::string name;  // relative, "/" separators
  Bytes content;
};

using benchdata::noise;
using benchdata::records;
using benchdata::text;

// Built once and shared by the benchmarks that need the mixed folder. The sizes add up to
// 33,980,416 bytes: 40 texts of 409,600, 16 files of 1,048,576 and 200 small ones of 4,096.
struct Corpus {
  Corpus() {
    yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvzipbench.", &root);
    for (int i = 0; i < 40; ++i) files.push_back({"docs/part" + std::to_string(i / 10) + "/t" + std::to_string(i) + ".txt", text(400 << 10, i)});
    for (int i = 0; i < 8; ++i) files.push_back({"bin/n" + std::to_string(i) + ".bin", noise(1 << 20, i)});
    // Seeds from 100 keep these bytes different from those of the bin files. The content is plain
    // noise with a .gz name, not a gzip stream.
    for (int i = 0; i < 4; ++i) files.push_back({"packed/p" + std::to_string(i) + ".gz", noise(1 << 20, 100 + i)});
    for (int i = 0; i < 4; ++i) files.push_back({"scans/s" + std::to_string(i) + ".pts", records(1 << 20, i)});
    for (int i = 0; i < 200; ++i) files.push_back({"small/f" + std::to_string(i) + ".cfg", text(4096, 1000 + i)});
    for (const auto& f : files) {
      const std::string path = root + "/src/" + f.name;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      // The temporary stream is flushed and closed at the end of this statement, so the file is
      // complete on disk before pack() reads it.
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.content.data()),
                                                   static_cast<std::streamsize>(f.content.size()));
      // Uncompressed bytes, the base of each throughput figure taken over this folder, which makes
      // the archive code and raw zlib comparable.
      total += f.content.size();
    }
    archive = root + "/packed.zip";
  }
  ~Corpus() {
    // The error_code overload reports a failed removal through ec, which is ignored here, instead
    // of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root;
  std::string archive;
  std::vector<SourceFile> files;
  std::uint64_t total = 0;
};

// Created on the first call, which the benchmarks make before their timed loop, so generating and
// writing the files is not measured. A run filtered to the small-files benchmarks never builds it.
Corpus& corpus() {
  static Corpus c;
  return c;
}

// Once a file fails, the short-circuit in ok skips the remaining ones. The close stands first in
// the return expression so that it runs even then, and its own failure also makes the result
// false.
bool pack(const Corpus& c, const std::string& target) {
  using namespace yvzip;
  ZipArchiveHandle* h = writer::createArchive(yvplatform::fromUtf8(target).c_str(), nullptr);
  if (h == nullptr) return false;
  bool ok = true;
  for (const auto& f : c.files)
    ok = ok && writer::addFile(h, yvplatform::fromUtf8(f.name).c_str(),
                               yvplatform::fromUtf8(c.root + "/src/" + f.name).c_str()) == ZR_OK;
  return writer::closeArchive(h) == ZR_OK && ok;
}

void BM_PackFolder(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    if (!pack(c, c.archive)) state.SkipWithError("packing failed");
  }
  yvplatform::FileInfo info;
  // Read after the loop, so the counter shows the size of the archive that the last iteration
  // left.
  yvplatform::statPath(c.archive, &info);
  state.counters["archive_MB"] = static_cast<double>(info.size) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}

void BM_UnpackToFiles(benchmark::State& state) {
  using namespace yvzip;
  Corpus& c = corpus();
  // Packs its own input, untimed, so that this benchmark also works when a filter leaves
  // BM_PackFolder out.
  pack(c, c.archive);
  const std::string out = c.root + "/out";
  for (auto _ : state) {
    // Deleting the previous iteration's output is kept off the clock; each iteration then extracts
    // into a folder that does not exist yet.
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    state.ResumeTiming();
    ZipArchiveHandle* h = reader::openArchive(yvplatform::fromUtf8(c.archive).c_str(), nullptr);
    reader::setBaseDirectory(h, yvplatform::fromUtf8(out).c_str());
    ZipEntryInfo info;
    reader::getEntry(h, -1, &info);
    // Index -1 asks for the archive as a whole, and info.index then holds the number of entries.
    // It is copied because the loop reuses info for the single entries.
    const int count = info.index;
    for (int i = 0; i < count; ++i) {
      reader::getEntry(h, i, &info);
      if (reader::extractToFile(h, i, info.name) != ZR_OK) state.SkipWithError("extraction failed");
    }
    reader::closeArchive(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}

void BM_UnpackToMemory(benchmark::State& state) {
  using namespace yvzip;
  Corpus& c = corpus();
  pack(c, c.archive);
  // One buffer that each call overwrites, so no output is kept. An entry of 1 MiB needs at least
  // 16 calls of 64 KiB.
  Bytes piece(64 << 10);
  for (auto _ : state) {
    ZipArchiveHandle* h = reader::openArchive(yvplatform::fromUtf8(c.archive).c_str(), nullptr);
    ZipEntryInfo info;
    reader::getEntry(h, -1, &info);
    const int count = info.index;
    for (int i = 0; i < count; ++i) {
      // ZR_MORE means that the entry has bytes left; starting with it forces the first call. Any
      // other result ends the loop, and only ZR_OK counts as success.
      ZipResult r = ZR_MORE;
      while (r == ZR_MORE) r = reader::extractToMemory(h, i, piece.data(), static_cast<std::uint32_t>(piece.size()));
      if (r != ZR_OK) state.SkipWithError("extraction failed");
    }
    reader::closeArchive(h);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}

// 2,000 files of 1 to 4 KB in 20 folders, packed by our writer.
struct SmallFiles {
  SmallFiles() {
    using namespace yvzip;
    yvplatform::makeTempFolder(yvplatform::tempDirectory(), "yvzipsmall.", &root);
    archive = root + "/small.zip";
    ZipArchiveHandle* h = writer::createArchive(yvplatform::fromUtf8(archive).c_str(), nullptr);
    for (int i = 0; i < 2000; ++i) {
      // Sizes run from 1,024 to 4,095 bytes: i = 0 gives 1,024, i = 1 gives 2,567, and i = 2 gives
      // 1,038, since 3,086 % 3,072 is 14.
      const Bytes content = text(1024 + (i * 1543) % 3072, 5000 + i);
      const std::string name = "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt";
      writer::addMemory(h, yvplatform::fromUtf8(name).c_str(), content.data(),
                        static_cast<std::uint32_t>(content.size()));
      total += content.size();
    }
    writer::closeArchive(h);
  }
  ~SmallFiles() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root;
  std::string archive;
  std::uint64_t total = 0;
};

SmallFiles& smallFiles() {
  static SmallFiles s;
  return s;
}

// Extracts every entry of an archive below out with our reader.
bool unpack(const std::string& archive, const std::string& out) {
  using namespace yvzip;
  ZipArchiveHandle* h = reader::openArchive(yvplatform::fromUtf8(archive).c_str(), nullptr);
  if (h == nullptr) return false;
  reader::setBaseDirectory(h, yvplatform::fromUtf8(out).c_str());
  ZipEntryInfo info;
  reader::getEntry(h, -1, &info);
  const int count = info.index;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i)
    ok = reader::getEntry(h, i, &info) == ZR_OK && reader::extractToFile(h, i, info.name) == ZR_OK;
  // Closes the archive even after a failed entry, as pack() does.
  return reader::closeArchive(h) == ZR_OK && ok;
}

// Runs unzip on the archive into out, quietly; true when it exits with 0.
bool runUnzip(const std::string& archive, const std::string& out) {
  // With -o unzip overwrites without asking, so it cannot stop at a prompt; -d names the target
  // folder.
  return benchdata::runPeer({"unzip", "-qq", "-o", archive, "-d", out});
}

// Unpacks the small-files archive into a fresh folder per iteration, with our reader or unzip.
template <bool (*Unpack)(const std::string&, const std::string&)>
void unpackSmallFiles(benchmark::State& state) {
  // Unpack is a template argument, so unpack and runUnzip need the same signature and share the
  // same preparation and counters.
  SmallFiles& s = smallFiles();
  const std::string out = s.root + "/out";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    // Both programs start from an existing, empty folder.
    std::filesystem::create_directories(out, ec);
    state.ResumeTiming();
    if (!Unpack(s.archive, out)) state.SkipWithError("unpacking failed");
  }
  // 2000 has to match the number of files that the SmallFiles constructor adds.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.total));
}

void BM_UnpackSmallFiles(benchmark::State& state) { unpackSmallFiles<unpack>(state); }
void BM_UnzipSmallFiles(benchmark::State& state) { unpackSmallFiles<runUnzip>(state); }

// Compresses one buffer as a complete stream. The caller initialises z once and reuses it: the
// reset keeps its settings and clears total_out, which therefore counts this stream alone.
Bytes deflateRaw(z_stream& z, const Bytes& in) {
  deflateReset(&z);
  // With room for the worst case, the single Z_FINISH call below can complete the stream; a
  // smaller buffer would need a loop.
  Bytes out(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  return out;
}

void BM_ZlibDeflateLevel8(benchmark::State& state) {
  Corpus& c = corpus();
  z_stream z{};
  // Negative window bits select raw deflate, without zlib header or trailer, the form that zip
  // entries contain.
  deflateInit2(&z, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::uint64_t compressed = 0;
  for (auto _ : state) {
    // Reset per iteration, so that deflated_MB reports one pass over the files and not the sum of
    // them all.
    compressed = 0;
    for (const auto& f : c.files) compressed += deflateRaw(z, f.content).size();
  }
  deflateEnd(&z);
  state.counters["deflated_MB"] = static_cast<double>(compressed) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}

void BM_ZlibInflate(benchmark::State& state) {
  Corpus& c = corpus();
  z_stream z{};
  deflateInit2(&z, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<Bytes> streams;
  // The inputs are compressed before the timed loop, so only inflating is measured.
  for (const auto& f : c.files) streams.push_back(deflateRaw(z, f.content));
  deflateEnd(&z);
  z_stream in{};
  // Must be raw as well, to match the streams made above.
  inflateInit2(&in, -MAX_WBITS);
  Bytes out(1 << 20);
  for (auto _ : state) {
    for (std::size_t i = 0; i < streams.size(); ++i) {
      inflateReset(&in);
      in.next_in = streams[i].data();
      in.avail_in = static_cast<uInt>(streams[i].size());
      int ret = Z_OK;
      // Z_OK means that the stream has not ended, so the buffer is offered again from its start,
      // overwriting the earlier output. Z_STREAM_END is the good way out; an error code also
      // leaves the loop and is reported below.
      while (ret == Z_OK) {
        in.next_out = out.data();
        in.avail_out = static_cast<uInt>(out.size());
        ret = inflate(&in, Z_NO_FLUSH);
      }
      if (ret != Z_STREAM_END) state.SkipWithError("inflate failed");
    }
  }
  inflateEnd(&in);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}

}  // namespace

BENCHMARK(BM_PackFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflateLevel8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackToFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
// Real time is needed for this pair: unzip works in a child process, whose CPU time the
// benchmark's own CPU clock does not include.
BENCHMARK(BM_UnpackSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
