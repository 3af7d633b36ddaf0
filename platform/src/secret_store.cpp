/*
 * Keeps named texts in a JSON file with owner-only permissions, or, in a second variant, in memory
 * alone. The file is read once, when the store is built; after that lookups are answered from a
 * map. Each change prepares the new contents, writes the whole file and only then updates the map,
 * so a failed write leaves the map as it was. The file is replaced by renaming a finished
 * temporary file over it.
 */
#include "platform/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/trace.h"
#include "platform/value.h"

namespace platform {

namespace {

// Call it straight after the failing call, before another one can overwrite errno.
std::string ErrnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // A write may take only part of the data: if 6 of 10 bytes go out, the loop continues with the
    // other 4. An interrupted call is simply repeated.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                         std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);

  // Placed beside the target, because a rename replaces a file in one step only within the same
  // file system.
  const std::string temp = path + ".tmp-" + std::to_string(::getpid());
  ::unlink(temp.c_str());  // a leftover of an earlier process with the same id
  // O_EXCL makes this fail if the name exists again after the unlink, so an existing file is not
  // opened and overwritten.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  if (fd < 0) {
    error = ErrnoText("cannot create the temporary file");
    return false;
  }
  bool ok = true;
  // The creation mode is narrowed by the umask only; set it exactly.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    error = ErrnoText("cannot set the file mode");
    ok = false;
  } else if (!WriteAll(fd, data)) {
    error = ErrnoText("cannot write");
    ok = false;
  } else if (::fsync(fd) != 0) {
    error = ErrnoText("cannot sync");
    ok = false;
  }
  // Closes after a failure too, so the descriptor does not leak, but keeps the first error
  // message.
  if (::close(fd) != 0 && ok) {
    error = ErrnoText("cannot close");
    ok = false;
  }
  // Comes after the sync, so the final name does not point to data that has yet to reach the disk.
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = ErrnoText("cannot rename into place");
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself is durable once the folder is synced.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

FileSecretStore::FileSecretStore(std::string path, Trace& trace)
    : path_(std::move(path)), trace_(trace) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    // A missing file is the normal first start and is not reported.
    if (errno != ENOENT) {
      trace_.Line("[ERROR] [SECRETS] cannot read '" + path_ + "': " + std::strerror(errno) +
                  "; starting empty");
    }
    return;
  }
  // The mask covers the permission bits of group and others: 0644 leaves 044 and is narrowed, 0600
  // leaves 0.
  if ((st.st_mode & 077) != 0) {
    // Readable by others: narrow it at once; the contents are still ours.
    if (::chmod(path_.c_str(), 0600) == 0) {
      trace_.Line("[WARNING] [SECRETS] '" + path_ + "' was readable by others; made private");
    } else {
      trace_.Line("[ERROR] [SECRETS] '" + path_ + "' is readable by others and cannot be changed");
    }
  }
  const std::optional<std::string> text = ReadFileText(path_);
  if (!text) {
    trace_.Line("[ERROR] [SECRETS] cannot read '" + path_ + "'; starting empty");
    return;
  }
  auto parsed = ParseJson(*text);
  if (!parsed || !parsed->is_object()) {
    trace_.Line("[ERROR] [SECRETS] '" + path_ + "' is not a JSON object; starting empty");
    return;
  }
  size_t skipped = 0;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    if (it.value().is_string()) {
      secrets_[it.key()] = it.value().get<std::string>();
    } else {
      ++skipped;
    }
  }
  if (skipped != 0) {
    trace_.Line("[ERROR] [SECRETS] '" + path_ + "': " + std::to_string(skipped) +
                " entries are not texts; skipped");
  }
}

// Takes the contents to write as an argument, because they are not yet those of secrets_.
bool FileSecretStore::Save(const std::map<std::string, std::string, std::less<>>& secrets) {
  Value doc = Value::object();
  for (const auto& [key, value] : secrets) doc[key] = value;
  std::string error;
  if (!WriteFileAtomically(path_, DumpJson(doc), 0600, error)) {
    trace_.Line("[ERROR] [SECRETS] cannot write '" + path_ + "': " + error);
    return false;
  }
  return true;
}

std::optional<std::string> FileSecretStore::Get(std::string_view key) const {
  auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool FileSecretStore::Set(std::string_view key, std::string_view value) {
  auto next = secrets_;
  next[std::string(key)] = std::string(value);
  if (!Save(next)) return false;
  secrets_ = std::move(next);
  return true;
}

bool FileSecretStore::Erase(std::string_view key) {
  auto it = secrets_.find(key);
  // An absent key counts as erased, and the file is not written.
  if (it == secrets_.end()) return true;
  auto next = secrets_;
  next.erase(std::string(key));
  if (!Save(next)) return false;
  secrets_ = std::move(next);
  return true;
}

bool FileSecretStore::Clear() {
  // Writes an empty object; the file itself stays.
  if (!Save({})) return false;
  secrets_.clear();
  return true;
}

std::optional<std::string> MemorySecretStore::Get(std::string_view key) const {
  auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

// Answers true like the file store does on success; with no file to write there is no failure to
// report.
bool MemorySecretStore::Set(std::string_view key, std::string_view value) {
  secrets_[std::string(key)] = std::string(value);
  return true;
}

bool MemorySecretStore::Erase(std::string_view key) {
  auto it = secrets_.find(key);
  if (it != secrets_.end()) secrets_.erase(it);
  return true;
}

bool MemorySecretStore::Clear() {
  secrets_.clear();
  return true;
}

}  // namespace platform
