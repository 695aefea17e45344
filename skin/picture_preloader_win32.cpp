#include "skin/picture_preloader_win32.h"

#include <objbase.h>

#include <algorithm>
#include <system_error>

#include "base/log_win32.h"

namespace kv {

PreparedPicture preparePicture(const std::wstring& path) {
  PreparedPicture p;
  p.image = loadSkinPictureFile(path);
  p.bitmap = p.image.toBitmap();
  return p;
}

namespace {
LoadedPictureFile loadFile(const std::wstring& path) {
  LoadedPictureFile f;
  f.code = tryLoadPictureFile(path, f.bitmap);
  return f;
}
}  // namespace

SkinPicturePreloader::SkinPicturePreloader(std::vector<std::wstring> paths, std::vector<std::wstring> files)
    : filePaths_(std::move(files)) {
  files_.resize(filePaths_.size());
  fileStages_.assign(filePaths_.size(), Stage::kWaiting);
  for (auto& p : paths)
    if (std::find(paths_.begin(), paths_.end(), p) == paths_.end()) paths_.push_back(std::move(p));
  pictures_.resize(paths_.size());
  pictureStages_.assign(paths_.size(), Stage::kWaiting);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: every picture is decoded when it is taken.
    LogLine(L"no thread to decode the skin pictures ahead");
  }
}

SkinPicturePreloader::~SkinPicturePreloader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

bool SkinPicturePreloader::claimNext(bool& isFile, size_t& index) {
  const auto claim = [&](std::vector<Stage>& stages, bool files) {
    auto it = std::find(stages.begin(), stages.end(), Stage::kWaiting);
    if (it == stages.end()) return false;
    *it = Stage::kDecoding;
    isFile = files;
    index = static_cast<size_t>(it - stages.begin());
    return true;
  };
  return claim(fileStages_, true) || claim(pictureStages_, false);
}

void SkinPicturePreloader::run() {
  // The image library may decode through COM objects; this thread is their
  // apartment while it decodes.
  HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // In order: the files, then the pictures. Each is made outside the lock
  // and stored under it; a taker may have claimed one first.
  for (;;) {
    bool isFile = false;
    size_t i = 0;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || !claimNext(isFile, i)) break;
    }
    if (isFile) {
      LoadedPictureFile f = loadFile(filePaths_[i]);
      std::lock_guard lock(mutex_);
      files_[i] = std::move(f);
      fileStages_[i] = Stage::kDone;
    } else {
      PreparedPicture p = preparePicture(paths_[i]);
      std::lock_guard lock(mutex_);
      pictures_[i] = std::move(p);
      pictureStages_[i] = Stage::kDone;
    }
    decoded_.notify_all();
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

bool SkinPicturePreloader::waitOrClaim(std::unique_lock<std::mutex>& lock, std::vector<Stage>& stages, size_t i) {
  decoded_.wait(lock, [&] { return stages[i] != Stage::kDecoding; });
  if (stages[i] != Stage::kWaiting) return false;
  stages[i] = Stage::kTaken;  // decoded by the caller, never by the thread
  return true;
}

PreparedPicture SkinPicturePreloader::take(const std::wstring& path) {
  auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it == paths_.end()) return preparePicture(path);
  const size_t i = static_cast<size_t>(it - paths_.begin());
  std::unique_lock lock(mutex_);
  if (waitOrClaim(lock, pictureStages_, i)) {
    lock.unlock();
    return preparePicture(path);
  }
  if (pictureStages_[i] != Stage::kDone || !pictures_[i]) {
    lock.unlock();
    return preparePicture(path);  // taken before
  }
  pictureStages_[i] = Stage::kTaken;
  PreparedPicture p = std::move(*pictures_[i]);
  pictures_[i].reset();
  return p;
}

std::optional<LoadedPictureFile> SkinPicturePreloader::takeFile(const std::wstring& path) {
  auto it = std::find(filePaths_.begin(), filePaths_.end(), path);
  if (it == filePaths_.end()) return std::nullopt;
  const size_t i = static_cast<size_t>(it - filePaths_.begin());
  std::unique_lock lock(mutex_);
  if (waitOrClaim(lock, fileStages_, i)) {
    lock.unlock();
    return loadFile(path);
  }
  if (fileStages_[i] != Stage::kDone || !files_[i]) return std::nullopt;  // taken before
  fileStages_[i] = Stage::kTaken;
  std::optional<LoadedPictureFile> f = std::move(files_[i]);
  files_[i].reset();
  return f;
}

}  // namespace kv
