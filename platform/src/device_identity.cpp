/*
 * Keeps a random device id in a file, so that later starts get the same one. The constructor
 * tightens the file's permissions, reads it, and takes a valid id from it; a missing file or
 * invalid content leads to a new id being written. When the file can't be read or written, the new
 * id lives only as long as the object.
 */
#include "platform/device_identity.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/digest.h"
#include "platform/files.h"
#include "platform/secret_store.h"
#include "platform/trace.h"

namespace platform {

std::string FileDeviceIdentity::NewId() {
  uint8_t bytes[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop asks
  // for the rest.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bytes) {
    std::random_device device;
    // Fills all 16 bytes afresh, including those getrandom had already delivered.
    for (auto& b : bytes) b = static_cast<uint8_t>(device());
  }
  return HexEncode(bytes, sizeof bytes);
}

bool FileDeviceIdentity::IsValidId(const std::string& id) {
  // Two digits for each of NewId's 16 bytes. Upper-case digits are refused, as HexEncode writes
  // lower case only.
  if (id.size() != 32) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

FileDeviceIdentity::FileDeviceIdentity(std::string path, Trace& trace) {
  std::error_code ec;
  // The link itself is checked, not its target: a dangling link counts as existing, fails to read
  // below, and is left in place.
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  if (exists) {
    // The id works as a login: it is for the owner's eyes only.
    struct stat st {};
    // The mask picks the group and other bits: 0644 leaves 044 and is changed, 0600 leaves 0 and
    // is not.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 &&
        ::chmod(path.c_str(), 0600) != 0) {
      trace.Line("[ERROR] [DEVICE] cannot make '" + path + "' private");
    }
  }
  const std::optional<std::string> text = ReadFileText(path);
  if (exists && !text) {
    // Never replace an id that is there but cannot be read: it may come back readable.
    trace.Line("[ERROR] [DEVICE] cannot read '" + path + "'; using an id for this session only");
    id_ = NewId();
    return;
  }
  if (text) {
    std::string stored = *text;
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r' ||
                               stored.back() == ' ' || stored.back() == '\t')) {
      stored.pop_back();
    }
    if (IsValidId(stored)) {
      id_ = std::move(stored);
      return;
    }
    trace.Line("[ERROR] [DEVICE] '" + path + "' does not hold a device id; creating a new one");
  }
  id_ = NewId();
  std::string error;
  if (!WriteFileAtomically(path, id_ + "\n", 0600, error)) {
    trace.Line("[ERROR] [DEVICE] cannot keep the device id in '" + path + "': " + error +
               "; it holds for this session only");
  }
}

}  // namespace platform
