/*
 * Opens shared objects with dlopen and names each by its load base, keeping one loader handle and
 * an open count per base in a table guarded by a mutex. loadLibrary raises the count,
 * getProcAddress borrows the loader handle, and freeLibrary closes it when the count reaches zero,
 * so each successful load needs its own free. A handle that comes only from moduleHandleOf is not
 * in the table.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace yvplatform {
namespace {

struct Loaded {
  void* dl = nullptr;
  int opens = 0;
};

std::mutex& tableLock() {
  static std::mutex m;
  return m;
}

std::map<HINSTANCE, Loaded>& table() {
  static std::map<HINSTANCE, Loaded> t;
  return t;
}

HINSTANCE baseOfHandle(void* dl) {
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  // l_ld is the address of the dynamic section, which lies inside the object, so dladdr maps it to
  // the same base as other addresses in it.
  return moduleHandleOf(map->l_ld);
}

}  // namespace

HINSTANCE moduleHandleOf(const void* address) {
  Dl_info info{};
  // dladdr reports failure with 0, unlike dlinfo above.
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

HMODULE loadLibrary(const std::string& path, std::string* error) {
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    if (error) {
      const char* e = dlerror();
      *error = e ? e : "dlopen failed";
    }
    return nullptr;
  }
  using StatusFn = int (*)();
  // A library without this symbol is accepted. The check comes before the table is touched, so a
  // refused module leaves no entry.
  if (auto status = reinterpret_cast<StatusFn>(dlsym(dl, "yvModuleAttachStatus")); status && status() == 0) {
    dlclose(dl);
    if (error) *error = "module refused its attach";
    return nullptr;
  }
  HINSTANCE base = baseOfHandle(dl);
  if (base == nullptr) {
    dlclose(dl);
    if (error) *error = "no load base";
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(tableLock());
  // A base seen for the first time gets an empty entry here, recognised by its null dl.
  Loaded& entry = table()[base];
  if (entry.dl != nullptr) {
    dlclose(dl);  // the table keeps one dlopen handle and counts the opens
  } else {
    entry.dl = dl;
  }
  ++entry.opens;
  return base;
}

void* getProcAddress(HMODULE module, const char* name) {
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> lock(tableLock());
    auto it = table().find(module);
    if (it == table().end()) return nullptr;
    dl = it->second.dl;
  }
  return dlsym(dl, name);
}

bool freeLibrary(HMODULE module) {
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> lock(tableLock());
    auto it = table().find(module);
    if (it == table().end()) return false;
    // After two loads the first free lowers the count from 2 to 1 and leaves the library open; the
    // second reaches 0 and closes it.
    if (--it->second.opens > 0) return true;
    dl = it->second.dl;
    table().erase(it);
  }
  // Outside the lock: closing runs the library's static destructors.
  return dlclose(dl) == 0;
}

bool isLibraryLoaded(const std::string& path) {
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (dl == nullptr) return false;
  // RTLD_NOLOAD still takes a reference when the library is present; this gives it back.
  dlclose(dl);
  return true;
}

std::string modulePath(HINSTANCE module) {
  Dl_info info{};
  if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fname == nullptr) return {};
  if (info.dli_fname[0] == '/') return info.dli_fname;
  // Only the main program reports a name that is not a full path.
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string(info.dli_fname);
}

std::string executableDirectory() {
  std::string path(4096, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return ".";
    // A result that fills the buffer may be cut short, so 4096 bytes grow to 8192 and the link is
    // read again.
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.rfind('/');
  // "/opt/app/prog" gives "/opt/app", while "/prog" keeps its slash and gives "/".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace yvplatform
