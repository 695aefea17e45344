// The committed skin's picture sets for 144 and 192 DPI (Skins/150, Skins/200)
// against its 96 DPI pictures: the program loads a scaled twin by the same
// name and places it at each 1x number scaled on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

struct ScaledSet {
  const char* folder;
  int dpi;
};
constexpr ScaledSet kSets[] = {{"150", 144}, {"200", 192}};

// The program's scaling of a 1x number: MulDiv(v, dpi, 96) for v >= 0.
int scaled(int v, int dpi) { return (v * dpi + 48) / 96; }

fs::path skins() { return fs::path(KV_SOURCE_DIR) / "resources" / "Skins"; }

// The file's first `limit` bytes.
std::string readBytes(const fs::path& path, size_t limit = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  std::string out(ec ? 0 : std::min<size_t>(size, limit), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return out;
}

unsigned byteAt(const std::string& b, size_t i) { return static_cast<unsigned char>(b[i]); }
uint32_t le32(const std::string& b, size_t i) {
  return byteAt(b, i) | byteAt(b, i + 1) << 8 | byteAt(b, i + 2) << 16 | static_cast<uint32_t>(byteAt(b, i + 3)) << 24;
}
unsigned be16(const std::string& b, size_t i) { return byteAt(b, i) << 8 | byteAt(b, i + 1); }

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << "x" << s.h; }

// Width and height from a BMP's info header or a JPEG's start-of-frame marker.
std::optional<Size> pictureSize(const fs::path& path) {
  const std::string b = readBytes(path, 64 * 1024);  // the frame header comes before the scan
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    return Size{static_cast<int32_t>(le32(b, 18)), std::abs(static_cast<int32_t>(le32(b, 22)))};
  }
  if (b.size() < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) return std::nullopt;
  for (size_t i = 2; i + 9 <= b.size();) {
    if (byteAt(b, i) != 0xFF) return std::nullopt;
    const unsigned marker = byteAt(b, i + 1);
    if (marker >= 0xC0 && marker <= 0xC2) return Size{static_cast<int>(be16(b, i + 7)), static_cast<int>(be16(b, i + 5))};
    i += 2 + be16(b, i + 2);
  }
  return std::nullopt;
}

// A BMP of 1 or 24 bits a pixel, as (r, g, b) rows from the top.
struct Bitmap {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
};

std::optional<Bitmap> readBitmap(const fs::path& path) {
  const std::string b = readBytes(path);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const uint32_t offset = le32(b, 10), header = le32(b, 14);
  const int32_t w = static_cast<int32_t>(le32(b, 18)), rawH = static_cast<int32_t>(le32(b, 22));
  const unsigned bits = byteAt(b, 28) | byteAt(b, 29) << 8;
  if (w <= 0 || rawH == 0 || (bits != 1 && bits != 24)) return std::nullopt;
  Bitmap out;
  out.w = w;
  out.h = std::abs(rawH);
  const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  if (b.size() < offset + stride * static_cast<size_t>(out.h)) return std::nullopt;
  out.px.resize(static_cast<size_t>(out.w) * static_cast<size_t>(out.h));
  uint32_t palette[2] = {};
  for (size_t i = 0; bits == 1 && i < 2; ++i) {
    const size_t entry = 14 + header + i * 4;  // blue, green, red, unused
    palette[i] = byteAt(b, entry + 2) << 16 | byteAt(b, entry + 1) << 8 | byteAt(b, entry);
  }
  for (int y = 0; y < out.h; ++y) {
    const size_t row = offset + stride * static_cast<size_t>(rawH > 0 ? out.h - 1 - y : y);
    for (int x = 0; x < w; ++x) {
      uint32_t c;
      if (bits == 24) {
        const size_t p = row + static_cast<size_t>(x) * 3;
        c = byteAt(b, p + 2) << 16 | byteAt(b, p + 1) << 8 | byteAt(b, p);
      } else {
        c = palette[byteAt(b, row + static_cast<size_t>(x) / 8) >> (7 - x % 8) & 1];
      }
      out.px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
    }
  }
  return out;
}

bool isPicture(const fs::path& p) { return p.extension() == ".jpg" || p.extension() == ".bmp"; }

TEST(SkinScaledSets, EveryPictureHasItsTwinAtTheScaledSizeAndNothingElse) {
  std::set<std::string> pictures;
  for (const auto& e : fs::directory_iterator(skins()))
    if (e.is_regular_file() && isPicture(e.path())) pictures.insert(e.path().filename().string());
  ASSERT_GE(pictures.size(), 70u);
  for (const ScaledSet& set : kSets) {
    SCOPED_TRACE(set.folder);
    const fs::path folder = skins() / set.folder;
    ASSERT_TRUE(fs::is_directory(folder)) << "regenerate with tools/skingen/generate";
    for (const std::string& name : pictures) {
      const auto one = pictureSize(skins() / name);
      const auto twin = pictureSize(folder / name);
      ASSERT_TRUE(one.has_value()) << name;
      ASSERT_TRUE(twin.has_value()) << name << " missing or unreadable";
      EXPECT_EQ(*twin, (Size{scaled(one->w, set.dpi), scaled(one->h, set.dpi)})) << name << " at 1x " << *one;
    }
    // Only pictures, each with a 1x twin: the skin files are read from the 1x folder.
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(pictures.count(name)) << set.folder << "/" << name << " has no 1x twin";
    }
  }
  // The window sizes the program computes for itself, as a check on the rule.
  const struct {
    const char* file;
    Size at150, at200;
  } windows[] = {{"main_bg.jpg", {1770, 960}, {2360, 1280}},
                 {"composite_mask.bmp", {840, 672}, {1120, 896}},
                 {"Profile_over.jpg", {810, 606}, {1080, 808}},
                 {"0.bmp", {183, 33}, {244, 44}}};
  for (const auto& w : windows) {
    EXPECT_EQ(pictureSize(skins() / "150" / w.file), w.at150) << w.file;
    EXPECT_EQ(pictureSize(skins() / "200" / w.file), w.at200) << w.file;
  }
}

// The scaled masks cut the same window: away from the outline's edge each
// pixel is the 1x pixel under it, and the corners are rounded, not square.
TEST(SkinScaledSets, MasksAreTheOneXOutlineScaled) {
  for (const char* mask : {"main_mask.bmp", "composite_mask.bmp", "profile_mask.bmp"}) {
    const auto one = readBitmap(skins() / mask);
    ASSERT_TRUE(one.has_value()) << mask;
    // 1x pixels whose neighbours within two pixels all match them (counted in
    // a table of sums); along the flat ends of a corner's arc a rounding step
    // moves the edge by more than one pixel.
    const int w = one->w, h = one->h;
    std::vector<int> sums(static_cast<size_t>((w + 1) * (h + 1)), 0);
    auto sum = [&](int x, int y) -> int& { return sums[static_cast<size_t>(y * (w + 1) + x)]; };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        sum(x + 1, y + 1) = (one->at(x, y) == 0xFFFFFF) + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
    auto settled = [&](int x, int y) {
      const int x0 = std::max(x - 2, 0), y0 = std::max(y - 2, 0), x1 = std::min(x + 3, w), y1 = std::min(y + 3, h);
      const int white = sum(x1, y1) - sum(x0, y1) - sum(x1, y0) + sum(x0, y0);
      return white == 0 || white == (x1 - x0) * (y1 - y0);
    };
    for (const ScaledSet& set : kSets) {
      SCOPED_TRACE(std::string(set.folder) + "/" + mask);
      const auto big = readBitmap(skins() / set.folder / mask);
      ASSERT_TRUE(big.has_value());
      ASSERT_EQ(big->w, scaled(one->w, set.dpi));
      ASSERT_EQ(big->h, scaled(one->h, set.dpi));
      int wrong = 0, cut = 0;
      for (int y = 0; y < big->h; ++y)
        for (int x = 0; x < big->w; ++x) {
          const int ox = x * 96 / set.dpi, oy = y * 96 / set.dpi;
          if (big->at(x, y) == 0xFFFFFF) ++cut;
          if (settled(ox, oy) && big->at(x, y) != one->at(ox, oy)) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(big->at(0, 0), 0xFFFFFFu) << "the corner is cut away";
      EXPECT_EQ(big->at(big->w / 2, big->h / 2), 0u);
      // Four rounded corners of a scaled radius cut about scale² as many pixels.
      int oneCut = 0;
      for (uint32_t c : one->px) oneCut += c == 0xFFFFFF;
      const double ratio = static_cast<double>(cut) / oneCut, s = set.dpi / 96.0;
      EXPECT_NEAR(ratio, s * s, 0.25 * s * s);
    }
  }
}

// The knob of each slider position sits where the 1x knob does, scaled: the
// program reads the position from where the user clicks.
TEST(SkinScaledSets, SliderKnobsSitWhereTheOneXKnobsDoScaled) {
  // The knob's light fill along the row through its middle; its centre in
  // continuous coordinates (pixel x covers [x, x + 1)).
  auto knobCentre = [](const Bitmap& b) {
    const int y = b.h * 10 / 22;
    double sum = 0;
    int n = 0;
    for (int x = 0; x < b.w; ++x) {
      const uint32_t c = b.at(x, y);
      if ((c >> 16 & 0xFF) >= 225 && (c >> 8 & 0xFF) >= 225 && (c & 0xFF) >= 225) {
        sum += x + 0.5;
        ++n;
      }
    }
    return n ? sum / n : -1.0;
  };
  for (int p = 0; p < 10; ++p) {
    const std::string name = std::to_string(p) + ".bmp";
    const auto one = readBitmap(skins() / name);
    ASSERT_TRUE(one.has_value()) << name;
    const double c1 = knobCentre(*one);
    ASSERT_GT(c1, 0) << name;
    for (const ScaledSet& set : kSets) {
      const auto big = readBitmap(skins() / set.folder / name);
      ASSERT_TRUE(big.has_value()) << set.folder << "/" << name;
      EXPECT_NEAR(knobCentre(*big), c1 * set.dpi / 96.0, 1.5) << set.folder << "/" << name;
    }
  }
}

}  // namespace
}  // namespace kv
