// The secret store: tokens and other secrets by key, never kept in the document store.
//
// The desktop store is a JSON object of key -> text in one file of the data folder, readable
// by its owner only (mode 0600). Every change rewrites the file atomically: a temporary file
// created with mode 0600, synced, then renamed over the old one, so a crash leaves either the
// old or the new contents. A file that cannot be read is traced and the store starts empty (the
// file is replaced at the next change). A change that cannot be written is traced, returns
// false and leaves the store as it was.
//
// Nothing of a secret's value ever reaches the trace.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Trace;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret under `key`, nothing when there is none.
  virtual std::optional<std::string> Get(std::string_view key) const = 0;
  // Each returns false when the change could not be kept.
  virtual bool Set(std::string_view key, std::string_view value) = 0;
  virtual bool Erase(std::string_view key) = 0;
  virtual bool Clear() = 0;
};

// The secrets of the desktop build, in a file of the data folder.
class FileSecretStore final : public SecretStore {
 public:
  static constexpr const char* kFileName = "secrets.json";

  // Reads the secrets at `path` (a missing file is an empty store).
  FileSecretStore(std::string path, Trace& trace);

  std::optional<std::string> Get(std::string_view key) const override;
  bool Set(std::string_view key, std::string_view value) override;
  bool Erase(std::string_view key) override;
  bool Clear() override;

  const std::string& Path() const { return path_; }

 private:
  bool Save(const std::map<std::string, std::string, std::less<>>& secrets);

  std::string path_;
  Trace& trace_;
  std::map<std::string, std::string, std::less<>> secrets_;
};

// Secrets in memory only (tests).
class MemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> Get(std::string_view key) const override;
  bool Set(std::string_view key, std::string_view value) override;
  bool Erase(std::string_view key) override;
  bool Clear() override;

 private:
  std::map<std::string, std::string, std::less<>> secrets_;
};

// Writes `data` to `path` atomically: a temporary file beside it created with `mode`, synced,
// renamed over `path`, and the folder synced. On failure `error` tells why, the temporary file
// is removed and `path` is untouched.
bool WriteFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                         std::string& error);

}  // namespace platform
