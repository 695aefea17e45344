// The skinned dialog: no frame or caption; its size and outline come from
// the pictures its skin description file names, it paints itself from the
// background and the user moves it by dragging anywhere.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/handles_win32.h"
#include "skin/ini_file_win32.h"
#include "widgets/dialog_win32.h"

namespace kv {

struct SkinPicturePaths {
  std::wstring background;
  std::wstring mask;
  UINT backgroundDrawnAt = 96;  // the DPI of the set each file is from
  UINT maskDrawnAt = 96;
};

class CBaseDialog : public CDialog {
 public:
  // dataFile: the skin description file; folder: the folder its pictures
  // are in (a separator is added when missing).
  CBaseDialog(UINT templateId, CWindow* parent, std::wstring dataFile, std::wstring folder);
  CBaseDialog(const DialogTemplate& tmpl, CWindow* parent, std::wstring dataFile, std::wstring folder);
  ~CBaseDialog() override;

  HBITMAP background() const noexcept { return background_.get(); }
  HBITMAP mask() const noexcept { return mask_.get(); }
  bool loading() const noexcept { return loading_ != 0; }
  const std::wstring& dataFile() const noexcept { return dataFile_; }
  const std::wstring& folder() const noexcept { return folder_; }
  const CIniFile& ini() const noexcept { return ini_; }

  // The background and mask pictures a skin description names (SCREEN Main
  // and Mask, the mask defaulting to the background) in `folder`, from the
  // picture set drawn nearest to `dpi`.
  static SkinPicturePaths PicturePaths(const CIniFile& ini, const std::wstring& folder, UINT dpi);
  // The DPI the skin is drawn for (set when it is loaded).
  UINT skinDpi() const noexcept { return skinDpi_; }

  // Deletes the background and mask pictures. Called on OK and Cancel;
  // derived dialogs that close another way call it first.
  void releaseSkin();

 protected:
  // Loads the skin; derived dialogs call it first in their own initialisation.
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPaint() override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  void OnNcPaint(HRGN region) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // The background or mask picture of path, or the end of the program with
  // the picture's exit code (`loadPictureFile`). A dialog that loaded it
  // ahead hands it over.
  virtual UniqueBitmap LoadSkinPicture(const std::wstring& path);
  // After the skin was drawn again for a new DPI (WM_DPICHANGED; the
  // background, outline and dialog font are new): derived dialogs make their
  // faces again and place their controls. Nothing by default.
  virtual void OnSkinRescaled();
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  // A dialog whose skin has a mask of its own may take its background after
  // its initialisation began (it decodes meanwhile): it calls TakeBackground
  // before it is shown (painting takes it too).
  virtual bool DefersBackground() const { return false; }
  void TakeBackground();

 private:
  void loadSkin();
  void loadPictures(UINT dpi, bool deferBackground);
  void applyOutline();

  UniqueBitmap background_;
  UniqueBitmap mask_;
  int loading_ = 0;
  UINT skinDpi_ = 96;
  std::optional<SkinPicturePaths> deferredBackground_;
  std::wstring dataFile_;
  std::wstring folder_;
  CIniFile ini_;
};

}  // namespace kv
