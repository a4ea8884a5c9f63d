#pragma once
// Workspace files (docs/workspace-file.md): the object tree with its attributes in the
// model stream, the scans' point records in a binary side file beside it
// ("<file>.<stamp>.points", a new one each save). A save writes and syncs the side file, then
// replaces the workspace file by one rename (the commit) and only then removes the previous
// side file; a load checks both files, their checksums included, and changes the model only
// when both read completely. Both take a lock on the folder, so that a save removes no side
// file that a load is about to open.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/export.h"
#include "uzlib/modelcontext.h"
#include "uzlib/object.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"

namespace uZv7m5p1i3199t0 {

class UZ_API ModelStorage {
 public:
  static constexpr char PointFileSuffix[] = ".points";
  static constexpr char PointFileMagic[8] = {'Y', 'V', 'P', 'O', 'I', 'N', 'T', 'S'};
  static constexpr std::uint32_t PointFileVersion = 2;
  static constexpr int WorkspaceVersion = 2;

  // The steps of a save, in order, at which a test hook is called: the side file written
  // (under a temporary name), named (renamed to its own name and synced), the workspace
  // file written (under a temporary name), committed (renamed into place, folder synced).
  enum class SaveStep { PointsWritten, PointsNamed, TreeWritten, Committed };
  using SaveStepHook = std::function<void(SaveStep step)>;
  // Test hook, called on the saving thread; null: none.
  static void setSaveStepHook(SaveStepHook hook);

  // flag is accepted for the call shape. Loads go into target, or, without one, into the
  // context current for the calling thread (Models::context(-1)).
  explicit ModelStorage(bool flag, SmartPtr<ModelContext> target = {});

  // Loads the workspace file into the context: its new root (also its context's root from
  // then on), or null on failure, with the model untouched (lastCode, lastError tell why).
  // The remaining arguments are accepted for the call shape. The caller holds no model
  // lock. When the context uses a point loader, the spatial database's structure is built
  // on the loader's thread; otherwise it is there at once.
  SmartPtr<RootObject> load(const String& path, bool flag1, bool flag2, int count);
  // Writes the context's model to path (and its side file); the context's file path
  // becomes path, and its scans read from the new side file. A save that fails before the
  // commit leaves the files at path as they were. IoCode; the caller holds no model lock.
  int save(ModelContext& context, const String& path);

  int lastCode() const noexcept { return code_; }
  const std::string& lastError() const noexcept { return error_; }

 private:
  int setError(int code, std::string message);

  SmartPtr<ModelContext> target_;
  int code_ = 0;
  std::string error_;
};

}  // namespace uZv7m5p1i3199t0
