// The ZIP writer for the tests that kill it at a step: stoppingwriter ARCHIVE SOURCES STEP
// writes ARCHIVE from the files of the folder SOURCES (text.txt deflated, noise.zip stored),
// a folder entry and a block from memory, one step at a time: 0 creates the archive, 1 to
// 4 add the entries, 5 closes it. After step STEP it writes one byte to standard output and
// waits there for ever, for the test to kill it.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/utf8.h"
#include "zip/zipwriter.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  using namespace yvzip;
  const std::wstring archive = yvplatform::fromUtf8(argv[1]);
  const std::string sources = argv[2];
  const int stop = std::atoi(argv[3]);
  const std::string memory = "a block from memory\n";
  ZipArchiveHandle* h = nullptr;
  const std::function<bool()> steps[] = {
      [&] { return (h = writer::createArchive(archive.c_str(), nullptr)) != nullptr; },
      [&] { return writer::addFile(h, L"text.txt", yvplatform::fromUtf8(sources + "/text.txt").c_str()) == ZR_OK; },
      [&] { return writer::addFile(h, L"noise.zip", yvplatform::fromUtf8(sources + "/noise.zip").c_str()) == ZR_OK; },
      [&] { return writer::addFolder(h, L"sub") == ZR_OK; },
      [&] {
        return writer::addMemory(h, L"sub/memory.txt", memory.data(), static_cast<std::uint32_t>(memory.size())) ==
               ZR_OK;
      },
      [&] { return writer::closeArchive(h) == ZR_OK; },
  };
  for (int step = 0; step < static_cast<int>(std::size(steps)); ++step) {
    if (!steps[step]()) return 1;
    if (step != stop) continue;
    if (write(STDOUT_FILENO, "!", 1) != 1) return 1;
    for (;;) pause();
  }
  return 0;
}
