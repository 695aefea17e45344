// Skin pictures decoded ahead, on a thread of their own, while the window
// that shows them is still being built.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/handles_win32.h"
#include "skin/skin_picture_win32.h"

namespace kv {

// A decoded skin picture and a bitmap of its pixels (none when the image is
// not decoded), as `loadSkinPictureFile` and `SkinImage::toBitmap` give them.
struct PreparedPicture {
  SkinImage image;
  UniqueBitmap bitmap;
};

PreparedPicture preparePicture(const std::wstring& path);

// A picture file as `tryLoadPictureFile` gives it: its result code and, for
// 0, the bitmap.
struct LoadedPictureFile {
  int code = 0;
  UniqueBitmap bitmap;
};

class SkinPicturePreloader {
 public:
  // Starts decoding the files in this order (a name given twice is decoded
  // once). Without a thread each picture is decoded when it is taken.
  // `files` (a skinned window's background and mask) are loaded first, as
  // `tryLoadPictureFile` does.
  explicit SkinPicturePreloader(std::vector<std::wstring> paths, std::vector<std::wstring> files = {});
  ~SkinPicturePreloader();
  SkinPicturePreloader(const SkinPicturePreloader&) = delete;
  SkinPicturePreloader& operator=(const SkinPicturePreloader&) = delete;

  // The picture of `path`: one the thread has not started yet is decoded now
  // on the calling thread (which would otherwise only wait), one it is
  // decoding is waited for. A file not in the list, or one already taken, is
  // decoded now on the calling thread.
  PreparedPicture take(const std::wstring& path);
  // One of the files, as `take` gives a picture; nothing for any other path
  // or one already taken.
  std::optional<LoadedPictureFile> takeFile(const std::wstring& path);

 private:
  enum class Stage : unsigned char { kWaiting, kDecoding, kDone, kTaken };
  void run();
  // Claims the first waiting file, else the first waiting picture, for the
  // thread; false when none waits. Under the lock.
  bool claimNext(bool& isFile, size_t& index);
  // Waits (under `lock`) until entry `i` of `stages` is no longer being
  // decoded elsewhere; true when the caller is to decode it itself.
  bool waitOrClaim(std::unique_lock<std::mutex>& lock, std::vector<Stage>& stages, size_t i);

  std::vector<std::wstring> paths_;
  std::vector<std::optional<PreparedPicture>> pictures_;
  std::vector<Stage> pictureStages_;
  std::vector<std::wstring> filePaths_;
  std::vector<std::optional<LoadedPictureFile>> files_;
  std::vector<Stage> fileStages_;
  std::mutex mutex_;
  std::condition_variable decoded_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kv
