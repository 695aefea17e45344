// The skin's picture sets: the pictures drawn for 96 DPI in the skin folder
// itself, and the same pictures drawn at 1.5x and 2x in its folders "150"
// and "200". A window takes each picture from the set drawn nearest to its
// DPI and resizes only what remains. Portable, so the choice is tested
// natively; the Win32 side looks for the files.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kv {

struct SkinSet {
  unsigned dpi;             // the DPI the set's pictures are drawn for
  std::wstring_view folder;  // below the skin folder; empty for the folder itself
};

inline constexpr std::array<SkinSet, 3> kSkinSets{{{96, L""}, {144, L"150"}, {192, L"200"}}};

// The sets in the order a window at `dpi` tries them: nearest first, and of
// two as near the larger (shrinking keeps more detail than enlarging); the
// 96 DPI set, which every skin has, is always among them.
std::array<size_t, kSkinSets.size()> skinSetOrder(unsigned dpi);

}  // namespace kv
