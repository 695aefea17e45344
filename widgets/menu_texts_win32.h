// Popup menus whose texts the system's menu font cannot show (Chinese under
// Wine, which links no fallback face to the menu font) draw their items
// themselves, in the first face of the system's and kCjkFaces that has
// every character of them.
#pragma once

#include <windows.h>

#include <string>

namespace kv {

// Turns `menu`'s text items into items the menu's owner draws, keeping their
// texts, when the system's menu font lacks a character of them; leaves the
// menu as it is otherwise. Call before the menu is shown.
void DrawMenuTextsWhereNeeded(HMENU menu);

// The owner's handling of WM_MEASUREITEM and WM_DRAWITEM for such items:
// false for anything else (another control, another menu's item).
[[nodiscard]] bool MeasureMenuText(MEASUREITEMSTRUCT& item);
[[nodiscard]] bool DrawMenuText(const DRAWITEMSTRUCT& item);

// The face such an item (by its data) is drawn in; empty for any other.
[[nodiscard]] std::wstring MenuItemFace(ULONG_PTR itemData);

}  // namespace kv
