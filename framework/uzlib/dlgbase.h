#pragma once
// The framework's dialog base and its helpers: DlgBase (an MFC dialog made from a template
// of a module's resources that is also a reference-counted BaseNode), the file and folder
// chooser DlgFilename, and the synchronous message box. All of them answer through the
// user responder of platform/userinteraction.h; without one they decline and the message
// goes to the framework's log.
//
// Dialog blocking: while a DlgBaseBlock lives, the framework opens no dialog (DoModal gives
// IDCANCEL, a message box its declining answer, a chooser nothing) and logs what it held
// back.
#include <utility>

#include "platform/dialog.h"
#include "platform/export.h"
#include "platform/userinteraction.h"
#include "yvbase/basenode.h"
#include "yvbase/module.h"
#include "yvbase/namespaces.h"
#include "yvbase/string.h"
#include "yvbase/uzclass.h"

namespace uZv7m5p1i3199t0 {

class UZ_API DlgBaseBlock {
 public:
  DlgBaseBlock() noexcept;
  DlgBaseBlock(const DlgBaseBlock&) = delete;
  DlgBaseBlock& operator=(const DlgBaseBlock&) = delete;
  ~DlgBaseBlock();

  // Blocks alive in the process.
  static int blockCount() noexcept;
  static bool dialogsBlocked() noexcept { return blockCount() > 0; }
};

class UZ_API DlgBase : public CDialog, public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  // The template is resource.first (by name, ASCII case ignored) when resource.second is 0,
  // else the number resource.second, in the module's resources. `flags` is kept for the
  // call shape.
  DlgBase(CWnd* parent, const std::pair<const wchar_t*, unsigned>& resource, const Module& module, int flags);
  ~DlgBase() override;

  // CDialog's DoModal, unless dialogs are blocked (IDCANCEL); a dialog that cannot be made
  // is logged with the reason and gives -1.
  INT_PTR DoModal() override;
  int flags() const noexcept { return flags_; }

 private:
  int flags_;
};

// A file or folder chooser. open true asks for an existing file or folder, false for a file
// to save; folder true asks for a folder.
class UZ_API DlgFilename {
 public:
  DlgFilename(bool open, bool folder);

  void setTitle(const String& title) { request_.title = title.str(); }
  // Pairs of a description and a pattern, "description\npattern".
  void setFilter(const String& filter) { request_.filter = filter.str(); }
  void setDefaultExtension(const String& extension) { request_.defaultExtension = extension.str(); }
  void setFileName(const String& name) { request_.fileName = name.str(); }
  const yvplatform::PathRequest& request() const noexcept { return request_; }

  // True when the user chose a path (getResult then gives it).
  bool show();
  String getResult() const { return result_; }

 private:
  yvplatform::PathRequest request_;
  String result_;
};

// A modal message box with the text; type holds MB_ICONxxx and the buttons (MB_OK, ...);
// help is kept for the call shape. The answer (IDOK, ...), or the declining one when no
// responder answers, in which case the text goes to the log.
UZ_API int SyncMessageBoxUserInform(const String& text, unsigned type, unsigned help);

}  // namespace uZv7m5p1i3199t0
