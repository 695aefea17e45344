// The program at other display scales (Wine's LogPixels: 96, 144 and 192
// DPI). The skin is drawn for the display's scale: the window is 1.5 and 2
// times its size at 96 DPI, it looks as it does at 96 DPI only larger (no
// control left at its 96 DPI place, no label grown out of its slot), and a
// click on a key's scaled place opens that key's editor, itself scaled.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/e2e/korvalin_fixture_win32.h"

namespace kv::e2e {
namespace {

namespace M = ids::main_dlg;

// Wine's display scale for the programs started while it lives (read at a
// process's start), put back after.
class LogPixels {
 public:
  explicit LogPixels(DWORD dpi) {
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &old_, &size_) == ERROR_SUCCESS;
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi), ERROR_SUCCESS);
  }
  ~LogPixels() {
    if (had_)
      (void)RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &old_, sizeof old_);
    else
      (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
  }
  LogPixels(const LogPixels&) = delete;
  LogPixels& operator=(const LogPixels&) = delete;

 private:
  static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
  DWORD old_ = 0, size_ = sizeof(DWORD);
  bool had_ = false;
};

// The screen's pixels under a window.
std::vector<COLORREF> pixelsOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<COLORREF> out;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const COLORREF*>(bits);
    out.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h));
    SelectObject(mem, old);
    DeleteObject(bitmap);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

class DisplayScale : public KorvalinFixture {
 protected:
  HWND e(int id) const { return GetDlgItem(editor(), id); }
};

// How far a picture `scale` times the size of `small` is from it: the share
// of small's pixels whose scale x scale block of `large` averages more than
// 40 away from it in some channel.
double shareUnlike(const std::vector<COLORREF>& small, int w, int h, const std::vector<COLORREF>& large, int scale) {
  const int lw = w * scale;
  size_t unlike = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) {
          const COLORREF c = large[static_cast<size_t>(y * scale + dy) * lw + static_cast<size_t>(x * scale + dx)];
          sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
        }
      const COLORREF c = small[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
      const int n = scale * scale;
      unlike += std::abs(sum[0] / n - GetRValue(c)) > 40 || std::abs(sum[1] / n - GetGValue(c)) > 40 ||
                std::abs(sum[2] / n - GetBValue(c)) > 40;
    }
  return static_cast<double>(unlike) / (static_cast<double>(w) * h);
}

TEST_F(DisplayScale, TheWindowIsDrawnForEveryScale) {
  std::vector<COLORREF> at96;
  POINT keyA96{};
  for (DWORD dpi : {96u, 144u, 192u}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    LogPixels scale(dpi);
    startShown();
    RECT r{};
    ASSERT_TRUE(GetWindowRect(main(), &r));
    EXPECT_NEAR(r.right - r.left, MulDiv(1180, static_cast<int>(dpi), 96), 2);
    EXPECT_NEAR(r.bottom - r.top, MulDiv(640, static_cast<int>(dpi), 96), 2);
    pointerAway();
    Sleep(500);
    std::vector<COLORREF> pixels = pixelsOf(main());
    shot("display_main_" + std::to_string(dpi) + "dpi");
    if (dpi == 96) {
      at96 = pixels;
      ASSERT_EQ(at96.size(), 1180u * 640u);
    } else if (dpi == 192) {
      ASSERT_EQ(pixels.size(), at96.size() * 4);
      // Drawn at twice the size, the window shrunk to half is the one at 96
      // DPI but for the edges of texts and pictures drawn anew: a control
      // left at its 96 DPI place, or a picture not scaled, changes far more.
      const double unlike = shareUnlike(at96, 1180, 640, pixels, 2);
      std::printf("[ display ] 192 DPI shrunk to 96: %.2f %% of the pixels unlike\n", unlike * 100);
      EXPECT_LT(unlike, 0.03);
    }
    // A click on key A's place at 96 DPI, scaled, opens A's editor.
    RECT a{};
    ASSERT_TRUE(GetWindowRect(mainItem(M::KEY_01E.id), &a));
    if (dpi == 96) keyA96 = {(a.left + a.right) / 2 - r.left, (a.top + a.bottom) / 2 - r.top};
    const POINT scaled{MulDiv(keyA96.x, static_cast<int>(dpi), 96), MulDiv(keyA96.y, static_cast<int>(dpi), 96)};
    EXPECT_NEAR((a.left + a.right) / 2 - r.left, scaled.x, 2);
    EXPECT_NEAR((a.top + a.bottom) / 2 - r.top, scaled.y, 2);
    ASSERT_TRUE(waitClickable(mainItem(M::KEY_01E.id)));
    click(r.left + scaled.x, r.top + scaled.y);
    ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }, 5000)) << "no editor from key A";
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(editor()) != FALSE; }, 3000));
    EXPECT_EQ(controlText(e(IDC_COMPOSITE_CONTROL_TITLE)), L"A") << "another key's editor";
    RECT er{};
    ASSERT_TRUE(GetWindowRect(editor(), &er));
    EXPECT_NEAR(er.right - er.left, MulDiv(560, static_cast<int>(dpi), 96), 2);
    EXPECT_NEAR(er.bottom - er.top, MulDiv(448, static_cast<int>(dpi), 96), 2);
    shot("display_editor_" + std::to_string(dpi) + "dpi");
    clickCentre(e(IDC_COMPOSITE_CONTROL_CANCEL));
    ASSERT_TRUE(waitEditorClosed());
    app_.reset();  // ends the program
  }
}

}  // namespace
}  // namespace kv::e2e
