// The data folder's lock: one hub at a time on a data folder.
//
// The lock is an exclusive flock(2) on the file "hub.lock" of the folder (created with mode
// 0600 when missing), held while the object lives. The system drops it when the process ends,
// however it ends, so a hub that crashed never leaves its folder locked. A second hub asking
// for a folder in use is refused at once: it never waits, and it changes nothing in the folder.
#pragma once

#include <string>

namespace runner {

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "hub.lock";

  enum class Result { kTaken, kInUse, kFailed };

  DataFolderLock() = default;
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Takes the lock of `dataDir` (an existing folder). kInUse: another hub holds it;
  // kFailed: the lock file cannot be opened (`error` tells why).
  Result Take(const std::string& dataDir, std::string& error);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace runner
