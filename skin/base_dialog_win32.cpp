#include "skin/base_dialog_win32.h"

#include "base/log_win32.h"
#include "skin/skin_picture_win32.h"
#include "widgets/ui_font_win32.h"

namespace kv {

namespace {
std::wstring withSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}
}  // namespace

CBaseDialog::CBaseDialog(UINT templateId, CWindow* parent, std::wstring dataFile, std::wstring folder)
    : CDialog(templateId, parent), dataFile_(std::move(dataFile)), folder_(withSeparator(std::move(folder))) {
  TakeOverDpiScaling();
}

CBaseDialog::CBaseDialog(const DialogTemplate& tmpl, CWindow* parent, std::wstring dataFile, std::wstring folder)
    : CDialog(tmpl, parent), dataFile_(std::move(dataFile)), folder_(withSeparator(std::move(folder))) {
  TakeOverDpiScaling();
}

CBaseDialog::~CBaseDialog() = default;

void CBaseDialog::releaseSkin() {
  background_.reset();
  mask_.reset();
}

BOOL CBaseDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  loadSkin();
  return TRUE;
}

SkinPicturePaths CBaseDialog::PicturePaths(const CIniFile& ini, const std::wstring& folder, UINT dpi) {
  std::wstring mainName = ini.getString(L"SCREEN", L"Main").value_or(L"");
  std::wstring maskName = ini.getString(L"SCREEN", L"Mask", mainName).value_or(L"");
  // A missing name leaves just the folder, which cannot be opened: fatal.
  if (mainName.empty() || maskName.empty())
    return {withSeparator(folder) + mainName, withSeparator(folder) + maskName};
  SkinPictureFile background = skinPictureFor(withSeparator(folder) + mainName, dpi);
  SkinPictureFile mask = skinPictureFor(withSeparator(folder) + maskName, dpi);
  return {background.path, mask.path, background.drawnAt, mask.drawnAt};
}

UniqueBitmap CBaseDialog::LoadSkinPicture(const std::wstring& path) { return loadPictureFile(path); }

void CBaseDialog::loadPictures(UINT dpi, bool deferBackground) {
  // The skin is drawn for the window's DPI: the pictures of the nearest set,
  // resized for what remains, and every placement scaled from 96 DPI.
  skinDpi_ = dpi;
  SetSkinDpi(hwnd(), dpi);
  SkinPicturePaths paths = PicturePaths(ini_, folder_, dpi);
  // A mask of its own gives the window its size and outline; the background
  // can then come later, while the window is built.
  deferredBackground_.reset();
  if (deferBackground && paths.mask != paths.background) {
    deferredBackground_ = paths;
    background_.reset();
  } else {
    background_ = fitPictureToDpi(LoadSkinPicture(paths.background), paths.backgroundDrawnAt, dpi);
  }
  mask_ = fitPictureToDpi(LoadSkinPicture(paths.mask), paths.maskDrawnAt, dpi, true);
}

void CBaseDialog::TakeBackground() {
  if (!deferredBackground_) return;
  const SkinPicturePaths paths = std::move(*deferredBackground_);
  deferredBackground_.reset();
  background_ = fitPictureToDpi(LoadSkinPicture(paths.background), paths.backgroundDrawnAt, skinDpi_);
  // The window is as large as its background, which may differ from its mask.
  BITMAP bm{};
  RECT client{};
  if (GetObjectW(background_.get(), sizeof(bm), &bm) && GetClientRect(hwnd(), &client) &&
      (client.right != bm.bmWidth || client.bottom != bm.bmHeight))
    SetWindowPos(hwnd(), nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBaseDialog::applyOutline() {
  UniqueRegion outline = regionFromMask(mask_.get(), RGB(255, 255, 255), RGB(0, 0, 0));
  if (outline && SetWindowRgn(hwnd(), outline.get(), TRUE)) outline.release();  // the system owns it now
}

void CBaseDialog::loadSkin() {
  loading_ = 1;
  (void)ini_.setFile(dataFile_);  // unbound, it names no picture: the fatal path below
  loadPictures(WindowDpi(hwnd()), DefersBackground());
  BITMAP bm{};
  if (GetObjectW(background_ ? background_.get() : mask_.get(), sizeof(bm), &bm)) {
    SetWindowPos(hwnd(), nullptr, 0, 0, bm.bmWidth, bm.bmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
  applyOutline();
  loading_ = 0;
}

void CBaseDialog::OnDpiChanged(UINT dpi, const RECT& suggested) {
  // Moved to a monitor of another scale: the skin is drawn again for it,
  // the window as large as its new background where the system suggests.
  if (dpi == 0 || dpi == skinDpi_ || (!background_ && !deferredBackground_)) return;
  loadPictures(dpi, false);
  BITMAP bm{};
  if (GetObjectW(background_.get(), sizeof(bm), &bm) &&
      !SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, bm.bmWidth, bm.bmHeight,
                    SWP_NOZORDER | SWP_NOACTIVATE))
    ReportWin32Failure(L"SetWindowPos(new scale)");
  applyOutline();
  useSkinSizedFont();
  OnSkinRescaled();
  (void)RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CBaseDialog::OnSkinRescaled() {}

bool CBaseDialog::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_DPICHANGED && lp) {
    OnDpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
    result = 0;
    return true;
  }
  // The property must go before the window does.
  if (msg == WM_DESTROY) SetSkinDpi(hwnd(), 0);
  return false;
}

void CBaseDialog::OnOK() {
  releaseSkin();
  CDialog::OnOK();
}

void CBaseDialog::OnCancel() {
  releaseSkin();
  CDialog::OnCancel();
}

void CBaseDialog::OnPaint() {
  TakeBackground();  // a window shown before it took its background
  PaintDc paint(hwnd());
  if (!paint.get() || !background_) return;
  BITMAP bm{};
  UniqueMemoryDc src(CreateCompatibleDC(paint.get()));
  if (!src || !GetObjectW(background_.get(), sizeof(bm), &bm)) return;
  SelectObjectRestorer sel(src.get(), background_.get());
  if (sel) BitBlt(paint.get(), 0, 0, bm.bmWidth, bm.bmHeight, src.get(), 0, 0, SRCCOPY);
}

LRESULT CBaseDialog::OnEraseBkgnd(HDC) { return 1; }

void CBaseDialog::OnNcPaint(HRGN) {}

void CBaseDialog::OnLButtonDown(UINT, POINT point) {
  POINT screen = point;
  ClientToScreen(hwnd(), &screen);
  SendMessageW(hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
  UpdateWindow(hwnd());
  Default();
}

}  // namespace kv
