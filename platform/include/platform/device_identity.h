// The device's stable id: the guest login and the chat service identify the device by it.
//
// On the desktop the id is 128 random bits written as 32 lowercase hex digits, created at the
// first start and kept in a file of the data folder, readable by its owner only (mode 0600,
// an existing file is narrowed to it); every later start reads it back. The id works as a
// login, so it is never traced. A file
// that does not hold such an id is traced and replaced by a new id. When the file cannot be
// written the id still holds for the session (traced).
#pragma once

#include <string>

namespace platform {

class Trace;

class DeviceIdentity {
 public:
  virtual ~DeviceIdentity() = default;
  virtual const std::string& Id() const = 0;
};

class FileDeviceIdentity final : public DeviceIdentity {
 public:
  static constexpr const char* kFileName = "device_id";

  FileDeviceIdentity(std::string path, Trace& trace);
  const std::string& Id() const override { return id_; }

  // 32 lowercase hex digits from the system's random source.
  static std::string NewId();
  static bool IsValidId(const std::string& id);

 private:
  std::string id_;
};

// An id set by the test.
class FixedDeviceIdentity final : public DeviceIdentity {
 public:
  explicit FixedDeviceIdentity(std::string id = "0123456789abcdef0123456789abcdef")
      : id_(std::move(id)) {}
  const std::string& Id() const override { return id_; }
  void Set(std::string id) { id_ = std::move(id); }

 private:
  std::string id_;
};

}  // namespace platform
