#include "widgets/menu_texts_win32.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/handles_win32.h"
#include "base/log_win32.h"
#include "widgets/ui_font_win32.h"

namespace kv {
namespace {

// Our items' data: kTag plus a serial number, never the same for two items
// of the menus converted while they live.
constexpr ULONG_PTR kTag = 0x4B56'0000;

struct Entry {
  HMENU menu;
  std::wstring text;
  std::wstring face;
};

// By item data. Menus are made and shown on the window's thread, but the
// lock costs nothing.
std::mutex& entriesLock() {
  static std::mutex m;
  return m;
}
std::map<ULONG_PTR, Entry>& entries() {
  static std::map<ULONG_PTR, Entry> m;
  return m;
}
ULONG_PTR nextData = kTag;

LOGFONTW systemMenuFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    ReportWin32Failure(L"SystemParametersInfoW(SPI_GETNONCLIENTMETRICS)");
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(lf.lfFaceName, L"Tahoma");
    return lf;
  }
  return metrics.lfMenuFont;
}

// The menu font in `face`, bold for the default item. Made once per face.
HFONT menuFont(const std::wstring& face, bool bold) {
  static std::map<std::pair<std::wstring, bool>, UniqueFont> fonts;
  auto& font = fonts[{face, bold}];
  if (!font) {
    LOGFONTW lf = systemMenuFont();
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    if (bold) lf.lfWeight = FW_BOLD;
    font.reset(CreateFontIndirectW(&lf));
    if (!font) ReportWin32Failure(L"CreateFontIndirectW(menu)");
  }
  return font.get();
}

const Entry* entryOf(ULONG_PTR data) {
  auto it = entries().find(data);
  return it == entries().end() ? nullptr : &it->second;
}

}  // namespace

void DrawMenuTextsWhereNeeded(HMENU menu) {
  if (!menu) return;
  const int count = GetMenuItemCount(menu);
  struct Item {
    UINT position;
    std::wstring text;
  };
  std::vector<Item> items;
  std::u16string all;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING;
    wchar_t buffer[256] = {};
    info.dwTypeData = buffer;
    info.cch = 255;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) continue;
    items.push_back({static_cast<UINT>(i), buffer});
    for (wchar_t c : items.back().text) all.push_back(static_cast<char16_t>(c));
  }
  if (items.empty()) return;
  const LOGFONTW system = systemMenuFont();
  UniqueFont systemFont(CreateFontIndirectW(&system));
  WindowDc screen(nullptr);
  if (MissingGlyphs(screen.get(), systemFont.get(), all) == 0) return;  // the system draws them
  std::vector<const wchar_t*> faces{system.lfFaceName};
  faces.insert(faces.end(), std::begin(kCjkFaces), std::end(kCjkFaces));
  const std::wstring face = ChooseFace(faces, all);
  std::lock_guard lock(entriesLock());
  // Menus gone (shown and destroyed) take their entries with them.
  for (auto it = entries().begin(); it != entries().end();) it = IsMenu(it->second.menu) ? std::next(it) : entries().erase(it);
  for (const Item& item : items) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    info.fType = MFT_OWNERDRAW;
    info.dwItemData = ++nextData;
    if (!SetMenuItemInfoW(menu, item.position, TRUE, &info)) {
      ReportWin32Failure(L"SetMenuItemInfoW(owner-drawn)");
      continue;
    }
    entries()[info.dwItemData] = Entry{menu, item.text, face};
  }
}

bool MeasureMenuText(MEASUREITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU) return false;
  std::lock_guard lock(entriesLock());
  const Entry* entry = entryOf(item.itemData);
  if (!entry) return false;
  WindowDc screen(nullptr);
  SelectObjectRestorer font(screen.get(), menuFont(entry->face, true));
  RECT r{};
  (void)DrawTextW(screen.get(), entry->text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT | DT_EXPANDTABS);
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  item.itemWidth = static_cast<UINT>(r.right - r.left + 2 * check + 8);
  item.itemHeight = static_cast<UINT>(std::max<LONG>(r.bottom - r.top + 6, GetSystemMetrics(SM_CYMENUSIZE)));
  return true;
}

bool DrawMenuText(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU) return false;
  std::wstring face;
  std::wstring text;
  {
    std::lock_guard lock(entriesLock());
    const Entry* entry = entryOf(item.itemData);
    if (!entry || entry->menu != reinterpret_cast<HMENU>(item.hwndItem)) return false;
    text = entry->text;
    face = entry->face;
  }
  HDC dc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool greyed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  RECT r = item.rcItem;
  (void)FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  if (item.itemState & ODS_CHECKED) {
    RECT c{r.left, r.top + (r.bottom - r.top - check) / 2, r.left + check, r.top + (r.bottom - r.top + check) / 2};
    (void)DrawFrameControl(dc, &c, DFC_MENU, DFCS_MENUCHECK);
  }
  SelectObjectRestorer font(dc, menuFont(face, (item.itemState & ODS_DEFAULT) != 0));
  (void)SetBkMode(dc, TRANSPARENT);
  (void)SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  r.left += check + 4;
  r.right -= check;
  const size_t tab = text.find(L'\t');
  const UINT format = DT_SINGLELINE | DT_VCENTER | ((item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
  (void)DrawTextW(dc, text.c_str(), static_cast<int>(tab == std::wstring::npos ? text.size() : tab), &r,
                  format | DT_LEFT);
  if (tab != std::wstring::npos)
    (void)DrawTextW(dc, text.c_str() + tab + 1, -1, &r, format | DT_RIGHT);
  return true;
}

std::wstring MenuItemFace(ULONG_PTR itemData) {
  std::lock_guard lock(entriesLock());
  const Entry* entry = entryOf(itemData);
  return entry ? entry->face : std::wstring();
}

}  // namespace kv
