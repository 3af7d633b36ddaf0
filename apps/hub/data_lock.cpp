/*
 * Opens or creates the lock file, tries to lock it without waiting, and keeps the descriptor in
 * fd_ for as long as the lock is held.
 */
#include "data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace runner {

DataFolderLock::~DataFolderLock() {
  Release();
}

void DataFolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  // Makes a second Release harmless, as when the destructor follows an explicit call.
  fd_ = -1;
}

DataFolderLock::Result DataFolderLock::Take(const std::string& dataDir, std::string& error) {
  Release();
  const std::string path = dataDir + "/" + kFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first because close may overwrite errno.
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) return Result::kInUse;
    error = "cannot lock " + path + ": " + std::strerror(why);
    return Result::kFailed;
  }
  fd_ = fd;
  return Result::kTaken;
}

}  // namespace runner
