#pragma once
// MFC's dialogs over the window model: a dialog is made from a dialog template of a
// module's resources (platform/resources.h), in dialog units converted with the template's
// font (DejaVu Sans in place of every face: a dialog unit is a quarter of the font's
// average character width across and an eighth of its height down). Its controls become
// windows of the standard classes (platform/controls.h) that member objects take over with
// DDX_Control.
//
// DoModal creates the dialog, runs OnInitDialog, disables the owner, paints the dialog
// (UpdateWindow) and hands it to the user responder (platform/userinteraction.h), which acts on it and ends it; modal
// loops nest, one inside the responder's call of the loop around it. A dialog nobody ends
// ends with IDCANCEL. The dialog's windows are destroyed before DoModal returns.
#include <memory>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/gdi.h"
#include "platform/userinteraction.h"
#include "platform/window.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Binds the dialog's control of that id to the member object (once: a bound member stays).
PLATFORM_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class PLATFORM_API CDialog : public CWnd {
 public:
  // The template named so (ASCII case ignored) or numbered so in the module's resources;
  // the dialog belongs to `parent` (its owner).
  CDialog(const wchar_t* templateName, CWnd* parent, HINSTANCE module);
  CDialog(UINT templateId, CWnd* parent, HINSTANCE module);
  // By number when templateId is not 0, else by name.
  CDialog(const wchar_t* templateName, UINT templateId, CWnd* parent, HINSTANCE module);
  ~CDialog() override;

  // IDOK, IDCANCEL or what EndDialog gave; -1 when the dialog could not be made
  // (creationProblem says why).
  virtual INT_PTR DoModal();
  // The base binds the controls (UpdateData(FALSE)).
  virtual BOOL OnInitDialog();
  // OK saves the controls' data and ends with IDOK; Cancel ends with IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* dx);
  // Dialog units to pixels with the template's font.
  void MapDialogRect(RECT* rect) const;

  // What a responder knows the dialog by: the template's name (or empty for a numbered
  // one) and number.
  const std::wstring& templateName() const noexcept { return templateName_; }
  UINT templateId() const noexcept { return templateId_; }
  CWnd* parentWindow() const noexcept { return parentWnd_; }
  bool isEnded() const noexcept { return ended_; }
  const std::string& creationProblem() const noexcept { return problem_; }
  // Modal loops running on the calling thread.
  static int modalDepth();

  DECLARE_MESSAGE_MAP()

 protected:
  void OnClose() override;

 private:
  bool createFromTemplate();
  void destroyDialog();

  HINSTANCE module_;
  std::wstring templateName_;
  UINT templateId_ = 0;
  CWnd* parentWnd_;
  CFont font_;
  SIZE baseUnits_{};
  std::vector<std::unique_ptr<CWnd>> templateControls_;
  bool ended_ = false;
  int result_ = IDCANCEL;
  std::string problem_;
};
