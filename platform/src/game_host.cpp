#include "platform/game_host.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "platform/bus.h"
#include "platform/clock.h"
#include "platform/digest.h"
#include "platform/trace.h"

namespace platform {

Value DownloadProgressRecord(int64_t gameId, const std::string& packetId, const char* status,
                             int64_t complete, int64_t total, const char* failure) {
  Value v = Value::object();
  v["gameID"] = gameId;
  v["packetID"] = packetId;
  v["status"] = status;
  v["complete_bytes"] = complete;
  v["total_bytes"] = total;
  if (failure) v["failure"] = failure;
  return v;
}

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Shared helpers

bool IsValidPacketId(std::string_view packetId) {
  if (packetId.empty() || packetId.size() > 128) return false;
  if (packetId == "." || packetId == "..") return false;
  for (char c : packetId) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  // "<id>.part" is the temporary name of packet <id>; a packet may not take that name.
  constexpr std::string_view kPart = ".part";
  if (packetId.size() >= kPart.size() && packetId.substr(packetId.size() - kPart.size()) == kPart) {
    return false;
  }
  return true;
}

namespace {

constexpr std::string_view kTag = "[HOST] ";
// The part of a tick that Pump may spend taking in downloaded bytes. What arrives meanwhile
// waits in the socket (see kIdleLowWaterBytes).
constexpr auto kPumpSlice = std::chrono::milliseconds(6);
// The smallest write buffer of a download.
constexpr size_t kMinWriteBufferBytes = size_t{1} << 20;
// What curl takes from the socket at a time.
constexpr long kReceiveBufferBytes = 128L * 1024L;
// The low-water mark of a download's socket between two ticks (the system caps it at half its
// largest receive buffer).
constexpr int kIdleLowWaterBytes = 16 << 20;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsDownloadUrl(std::string_view url) {
  const std::string lower = Lower(url.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7f;
  });
}

bool WriteAllAt(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Hashes a whole file; nothing when it cannot be read.
std::optional<std::string> HashFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  Sha256 sha;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    sha.Update(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return sha.Hex();
}

bool SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The start of "bytes <start>-<end>/<total>", or nothing.
std::optional<int64_t> ContentRangeStart(std::string_view value) {
  constexpr std::string_view kUnit = "bytes ";
  if (Lower(value.substr(0, kUnit.size())) != kUnit) return std::nullopt;
  value.remove_prefix(kUnit.size());
  int64_t start = 0;
  size_t i = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
    if (start > (std::numeric_limits<int64_t>::max() - 9) / 10) return std::nullopt;
    start = start * 10 + (value[i] - '0');
  }
  if (i == 0 || i >= value.size() || value[i] != '-') return std::nullopt;
  return start;
}

// Lowers the calling helper thread's priority below the loop's, so that on a busy machine the
// loop keeps its ticks short and the helpers take what is left.
void YieldToTheLoop() {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

// Where an older copy of a packet waits for its removal: not a packet's name, nor a part's.
std::string OldCopyPath(const std::string& finalPath) {
  return finalPath + "~old";
}

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The identity of a file's contents as far as the file system tells it. Writing the file
// moves its modification time; setting that time back, renaming or linking the file moves
// its change time.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;

  int64_t LatestNs() const { return std::max(mtimeNs, ctimeNs); }
};

int64_t Ns(const struct timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = Ns(st.st_mtim);
  s.ctimeNs = Ns(st.st_ctim);
  return s;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampOf(st);
}

std::optional<FileStamp> StampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampOf(st);
}

int64_t RealTimeNs(clockid_t clock = CLOCK_REALTIME) {
  struct timespec ts {};
  clock_gettime(clock, &ts);
  return Ns(ts);
}

// Files whose hash is known, so that a launch need not read them again. File times are
// taken from a coarse clock (a write within the same clock step keeps the time), so an entry
// is trusted when the file had last changed well before it was hashed, or when it is
// `settled`: the clock file times are taken from had passed the file's times when the stamp
// was taken, so that any later change gives the file a later time.
struct VerifiedFile {
  FileStamp stamp;
  std::string hash;
  int64_t hashedAtNs = 0;
  bool settled = false;

  bool Trusted(const FileStamp& now) const {
    constexpr int64_t kMarginNs = int64_t{2} * 1000000000;
    return now == stamp && (settled || stamp.LatestNs() + kMarginNs < hashedAtNs);
  }
};

// The stamp of the open file `fd`, taken once the file times' clock has passed the file's
// times by a millisecond (a clock step: a few milliseconds at most), so that any later change shows
// in the stamp. Not settled when that does not happen soon, or when the file system keeps whole
// seconds only (a later change in the same second would keep the times).
struct SettledStamp {
  std::optional<FileStamp> stamp;
  bool settled = false;
};

SettledStamp Settle(int fd) {
  constexpr int64_t kMarginNs = 1000000;  // past file times kept in coarser units
  SettledStamp out;
  out.stamp = StampOf(fd);
  if (!out.stamp || (out.stamp->mtimeNs % 1000000000 == 0 && out.stamp->ctimeNs % 1000000000 == 0))
    return out;
  for (int i = 0; i < 100; ++i) {
    if (RealTimeNs(CLOCK_REALTIME_COARSE) > out.stamp->LatestNs() + kMarginNs) {
      // Taken again: a change before the clock passed would have kept the times, but not
      // necessarily the rest of the stamp.
      const auto again = StampOf(fd);
      out.settled = again && *again == *out.stamp;
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// In-game dialogs

bool DialogHost::Register(const std::string& name, const std::string& modulePath) {
  if (name.empty() || modulePath.empty()) {
    trace_.Line(std::string(kTag) + "[ERROR] RegisterDialog: empty name or module path");
    return false;
  }
  paths_[name] = modulePath;
  trace_.Line(std::string(kTag) + "Dialog registered: " + name);
  return true;
}

std::optional<std::string> DialogHost::PathOf(const std::string& name) const {
  auto it = paths_.find(name);
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

bool DialogHost::Show(const std::string& name, const Value& param) {
  auto it = paths_.find(name);
  if (it == paths_.end()) {
    trace_.Line(std::string(kTag) + "[ERROR] ShowDialog: no dialog registered as '" + name + "'");
    return false;
  }
  auto dialog = std::dynamic_pointer_cast<InGameDialog>(registry_.LoadGlobal(it->second, name));
  if (!dialog) {
    trace_.Line(std::string(kTag) + "[ERROR] ShowDialog: module '" + it->second +
                "' is not an in-game dialog");
    return false;
  }
  if (!initialised_.count(name)) {
    initialised_.insert(name);
    try {
      dialog->Init();
    } catch (const std::exception& e) {
      initialised_.erase(name);
      trace_.Line(std::string(kTag) + "[ERROR] " + name + ".Init failed: " + e.what());
      return false;
    } catch (...) {
      initialised_.erase(name);
      trace_.Line(std::string(kTag) + "[ERROR] " + name + ".Init failed");
      return false;
    }
  }
  try {
    dialog->Show(param);
  } catch (const std::exception& e) {
    trace_.Line(std::string(kTag) + "[ERROR] " + name + ".Show failed: " + e.what());
    return false;
  } catch (...) {
    trace_.Line(std::string(kTag) + "[ERROR] " + name + ".Show failed");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Downloads

namespace {

// What a part writer found out about a complete part (see PartWriter::Install).
enum class Outcome {
  kPending,    // still writing, hashing, syncing or renaming
  kInstalled,  // synced, verified and renamed into place
  kWrongHash,  // synced, but not the packet; left under its part name
  kFailed,     // the part could not be written, read or synced
  kNotPlaced,  // verified, but the rename failed
};

// Writes, hashes and installs a growing part file on two threads of its own, so that neither
// the disk nor the hashing holds up the loop, and neither holds up the other. The loop copies
// the downloaded bytes into the writer's ring buffer (Room, Append, Publish); one helper
// writes them after what the file held at the start, the other hashes them, after first
// reading and hashing what the file held already. A byte's room in the ring is free again
// once both have taken it. The writing helper starts the disk write-back as it goes, so that
// the final sync has little left to do, and first removes the older copy it was given, if
// any. Once told the part is complete (Install), it syncs the file while the hash finishes
// and, when the hash is the expected one, renames it into place and syncs the folder. Only
// the loop calls the methods; they hold the lock for bookkeeping only, never while a helper
// reads or writes the disk (Reset and the destructor, on a restart or a stop, wait for the
// one step in progress).
class PartWriter {
  struct RingUnmap {
    size_t size;
    void operator()(char* ring) const { ::munmap(ring, size); }
  };
  static char* MapRing(size_t size) {
    void* ring = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ring == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(ring);
  }

 public:
  struct Target {
    std::string expectedHash;  // lower-case hex
    std::string partPath;
    std::string finalPath;
    std::string dir;  // the folder synced after the rename
  };

  // The file holds `held` bytes already: they are hashed first, and what is appended goes
  // after them. `oldCopy`, when not empty, is a file to remove before anything is written.
  PartWriter(int fd, size_t ringSize, int64_t held, std::string oldCopy)
      : fd_(::dup(fd)),
        ring_(MapRing(ringSize), RingUnmap{ringSize}),
        ringSize_(ringSize),
        held_(held),
        oldCopy_(std::move(oldCopy)),
        writer_([this] { RunWriter(); }),
        hasher_([this] { RunHasher(); }) {}
  // Writes out what it was handed (a part keeps every byte downloaded), unless told to
  // discard it; an install not started yet is not made.
  ~PartWriter() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
      produced_ += unpublished_;
      unpublished_ = 0;
    }
    cv_.notify_all();
    hasher_.join();
    writer_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  size_t Capacity() const { return ringSize_; }

  // Bytes Append can take now.
  size_t Room() {
    const uint64_t held = produced_ + unpublished_ - consumedSeen_;
    if (ringSize_ - held >= kPublishStep) return ringSize_ - held;
    std::lock_guard<std::mutex> lock(mu_);
    consumedSeen_ = std::min(written_, hashed_);
    return ringSize_ - (produced_ + unpublished_ - consumedSeen_);
  }

  // Copies bytes to append to the file; `size` is at most Room(). The helpers see them once
  // published: here for every step of a megabyte, or at the next Publish.
  void Append(const char* data, size_t size) {
    const size_t at = static_cast<size_t>((produced_ + unpublished_) % ringSize_);
    const size_t first = std::min(size, ringSize_ - at);
    std::memcpy(ring_.get() + at, data, first);
    std::memcpy(ring_.get(), data + first, size - first);
    unpublished_ += size;
    if (unpublished_ >= kPublishStep) Publish();
  }

  // Hands the bytes appended so far to the helpers.
  void Publish() {
    if (unpublished_ == 0) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      produced_ += unpublished_;
      unpublished_ = 0;
    }
    cv_.notify_all();
  }

  // The bytes handed over and not written yet are not wanted (the part goes).
  void Discard() {
    std::lock_guard<std::mutex> lock(mu_);
    discard_ = true;
  }

  // No more bytes come: once all are written and hashed, the file is synced and, when its
  // hash is the expected one, renamed into place and its folder synced. See Result().
  void Install(Target target) {
    Publish();
    {
      std::lock_guard<std::mutex> lock(mu_);
      target_ = std::move(target);
    }
    cv_.notify_all();
  }

  // Forgets the file's bytes and hash (the file is about to be truncated to nothing).
  void Reset() {
    std::unique_lock<std::mutex> lock(mu_);
    ++generation_;
    cv_.wait(lock, [&] { return !writing_ && !hashing_; });
    sha_.Reset();
    held_ = 0;
    heldHashed_ = 0;
    flushed_ = 0;
    failed_ = false;
    target_.reset();
    synced_ = false;
    digest_.reset();
    outcome_ = Outcome::kPending;
    produced_ = written_ = hashed_ = consumedSeen_ = 0;
    unpublished_ = 0;
  }

  // kFailed as soon as a write or read failed; otherwise kPending until Install's work is
  // done. `error` receives the reason of a kNotPlaced.
  Outcome Result(std::string* error) {
    std::lock_guard<std::mutex> lock(mu_);
    if (failed_) return Outcome::kFailed;
    if (outcome_ == Outcome::kNotPlaced && error) *error = error_;
    return outcome_;
  }

  bool Failed() {
    std::lock_guard<std::mutex> lock(mu_);
    return failed_;
  }

  // After kInstalled: false when the folder could not be synced after the rename.
  bool FolderSynced() {
    std::lock_guard<std::mutex> lock(mu_);
    return folderSynced_;
  }

  // After kInstalled: the installed file's stamp.
  SettledStamp PlacedFile() {
    std::lock_guard<std::mutex> lock(mu_);
    return placed_;
  }

 private:
  static constexpr size_t kSlice = 512 << 10;  // what a helper writes or hashes at a time
  static constexpr uint64_t kPublishStep = 1 << 20;
  static constexpr int64_t kFlushStep = int64_t{8} << 20;

  // Starts the write-back of what was written up to `end` in steps of kFlushStep.
  void StartWriteBack(int64_t end) {
    if (end - flushed_ < kFlushStep) return;
    ::sync_file_range(fd_, flushed_, end - flushed_, SYNC_FILE_RANGE_WRITE);
    flushed_ = end;
  }

  // Checks the synced part's hash and renames it into place; on the writing helper, without
  // the lock.
  Outcome Place(const Target& target, const std::string& digest, std::string& error,
                bool& folderSynced, SettledStamp& placed) {
    if (digest != target.expectedHash) return Outcome::kWrongHash;
    if (::rename(target.partPath.c_str(), target.finalPath.c_str()) != 0) {
      error = std::strerror(errno);
      return Outcome::kNotPlaced;
    }
    folderSynced = SyncFolder(target.dir);
    placed = Settle(fd_);
    return Outcome::kInstalled;
  }

  // Where in the ring the next slice after `done` bytes of the stream starts, and its size:
  // at most kSlice, and never across the ring's end. With the lock held.
  std::pair<size_t, size_t> NextSlice(uint64_t done) const {
    const size_t at = static_cast<size_t>(done % ringSize_);
    return {at,
            static_cast<size_t>(std::min<uint64_t>({produced_ - done, ringSize_ - at, kSlice}))};
  }

  // One step of the writing helper, with the lock held on entry and on return; false when
  // it has nothing to do.
  bool WriteStep(std::unique_lock<std::mutex>& lock) {
    const uint64_t generation = generation_;
    if (!oldCopy_.empty()) {
      const std::string path = std::move(oldCopy_);
      oldCopy_.clear();
      writing_ = true;
      lock.unlock();
      ::unlink(path.c_str());  // not under a packet's name: one that stays is only space
      lock.lock();
      writing_ = false;
      return true;
    }
    if (written_ < produced_) {
      const auto [at, size] = NextSlice(written_);
      const int64_t fileAt = held_ + static_cast<int64_t>(written_);
      writing_ = true;
      lock.unlock();
      const bool ok = WriteAllAt(fd_, ring_.get() + at, size, fileAt);
      if (ok) StartWriteBack(fileAt + static_cast<int64_t>(size));
      lock.lock();
      writing_ = false;
      if (generation == generation_) {
        if (ok) {
          written_ += size;
        } else {
          failed_ = true;
        }
      }
      return true;
    }
    if (stop_ || !target_ || outcome_ != Outcome::kPending) return false;
    if (!synced_) {
      // Every byte is written and the part is complete: sync it while the hash finishes.
      writing_ = true;
      lock.unlock();
      const bool ok = ::fsync(fd_) == 0;
      lock.lock();
      writing_ = false;
      if (generation == generation_) {
        if (ok) {
          synced_ = true;
        } else {
          failed_ = true;
        }
      }
      return true;
    }
    if (!digest_) return false;
    const Target target = *target_;
    const std::string digest = *digest_;
    writing_ = true;
    lock.unlock();
    std::string error;
    bool folderSynced = false;
    SettledStamp placed;
    const Outcome outcome = Place(target, digest, error, folderSynced, placed);
    // Nothing more comes for an installed packet: its buffer goes here, not on the loop.
    if (outcome == Outcome::kInstalled) ring_.reset();
    lock.lock();
    writing_ = false;
    if (generation == generation_) {
      outcome_ = outcome;
      error_ = std::move(error);
      folderSynced_ = folderSynced;
      placed_ = placed;
    }
    return true;
  }

  void RunWriter() {
    YieldToTheLoop();
    // The ring's pages are taken here, ahead of the loop's first copies into them (which
    // would otherwise take them one fault at a time). It changes no byte of the ring.
    ::madvise(ring_.get(), ringSize_, MADV_POPULATE_WRITE);
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      // An older copy goes whatever happens to the new one.
      if (stop_ && oldCopy_.empty() && (written_ == produced_ || discard_ || failed_)) return;
      const bool worked = (!failed_ || !oldCopy_.empty()) && WriteStep(lock);
      cv_.notify_all();
      if (!worked) cv_.wait(lock);
    }
  }

  // One step of the hashing helper, as WriteStep.
  bool HashStep(std::unique_lock<std::mutex>& lock, std::vector<char>& buf) {
    const uint64_t generation = generation_;
    if (heldHashed_ < held_) {
      const int64_t from = heldHashed_;
      const size_t want = static_cast<size_t>(std::min<int64_t>(held_ - from, kSlice));
      hashing_ = true;
      lock.unlock();
      ssize_t n;
      do {
        n = ::pread(fd_, buf.data(), want, from);
      } while (n < 0 && errno == EINTR);
      if (n > 0) sha_.Update(buf.data(), static_cast<size_t>(n));
      lock.lock();
      hashing_ = false;
      if (generation == generation_) {
        if (n > 0) {
          heldHashed_ += n;
        } else {
          failed_ = true;
        }
      }
      return true;
    }
    if (hashed_ < produced_) {
      const auto [at, size] = NextSlice(hashed_);
      hashing_ = true;
      lock.unlock();
      sha_.Update(ring_.get() + at, size);
      lock.lock();
      hashing_ = false;
      if (generation == generation_) hashed_ += size;
      return true;
    }
    if (!target_ || digest_) return false;
    digest_ = sha_.Hex();
    return true;
  }

  void RunHasher() {
    YieldToTheLoop();
    std::vector<char> buf(kSlice);
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (stop_) return;
      const bool worked = !failed_ && HashStep(lock, buf);
      cv_.notify_all();
      if (!worked) cv_.wait(lock);
    }
  }

  int fd_;
  // Ring bytes [min(written_, hashed_), produced_) are still wanted, in file order after
  // held_; the byte n of the ring stream goes to the file at held_ + n.
  std::unique_ptr<char, RingUnmap> ring_;
  size_t ringSize_;
  std::mutex mu_;
  std::condition_variable cv_;
  Sha256 sha_;                 // the hashing helper's, between Resets
  int64_t held_ = 0;           // bytes the file held at the start
  int64_t heldHashed_ = 0;     // of those, hashed
  int64_t flushed_ = 0;        // the writing helper's own: bytes whose write-back was started
  uint64_t produced_ = 0;      // ring bytes published
  uint64_t written_ = 0;       // ring bytes written to the file
  uint64_t hashed_ = 0;        // ring bytes hashed
  uint64_t unpublished_ = 0;   // the loop's own: appended, not yet in produced_
  uint64_t consumedSeen_ = 0;  // the loop's own: min(written_, hashed_) when last looked at
  uint64_t generation_ = 0;
  std::string oldCopy_;
  bool writing_ = false;
  bool hashing_ = false;
  bool failed_ = false;
  std::optional<Target> target_;
  bool synced_ = false;
  std::optional<std::string> digest_;
  Outcome outcome_ = Outcome::kPending;
  std::string error_;
  bool folderSynced_ = false;
  SettledStamp placed_;
  bool discard_ = false;
  bool stop_ = false;
  std::thread writer_;  // last: start once the members above exist
  std::thread hasher_;
};

// Removes folders set aside under <data>/removing/ on a thread of its own: removing a large
// file takes the file system long. What a stopped run left there goes first.
class Remover {
 public:
  explicit Remover(std::string root) : root_(std::move(root)), thread_([this] { Run(); }) {}
  ~Remover() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Remover(const Remover&) = delete;
  Remover& operator=(const Remover&) = delete;

  // Moves `path` out of the way at once, to be removed; false when it cannot be moved (it is
  // left where it is). A missing path is moved.
  bool SetAside(const std::string& path) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    const std::string aside = root_ + "/" + std::to_string(::getpid()) + "-" +
                              std::to_string(RealTimeNs()) + "-" + std::to_string(++count_);
    if (::rename(path.c_str(), aside.c_str()) != 0) return errno == ENOENT;
    {
      std::lock_guard<std::mutex> lock(mu_);
      queue_.push_back(aside);
    }
    cv_.notify_all();
    return true;
  }

 private:
  void Run() {
    YieldToTheLoop();
    {
      std::error_code ec;
      for (fs::directory_iterator it(root_, ec); !ec && it != fs::directory_iterator();
           it.increment(ec)) {
        std::error_code inner;
        fs::remove_all(it->path(), inner);
      }
    }
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, with nothing left to remove
      const std::string path = std::move(queue_.front());
      queue_.erase(queue_.begin());
      lock.unlock();
      std::error_code ec;
      fs::remove_all(path, ec);  // one that stays is removed by the next run
      lock.lock();
    }
  }

  std::string root_;
  uint64_t count_ = 0;  // the loop's own
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> queue_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

enum class Phase {
  kTransferring,  // the network part runs
  kVerifying,     // every byte is in the part file; its writer syncs, checks and installs it
};

// How the answer's status line decides on the body.
enum class Verdict { kUndecided, kAccept, kRestart, kFail };

struct Transfer {
  int64_t gameId = 0;
  std::string packetId;
  std::string url;
  int64_t expectedSize = 0;
  std::string expectedHash;  // lower case
  std::string dir;
  std::string partPath;
  std::string finalPath;

  Phase phase = Phase::kTransferring;
  int fd = -1;
  std::unique_ptr<PartWriter> writer;
  int64_t written = 0;     // bytes in the part file
  int64_t resumeFrom = 0;  // the Range start asked for; 0 when the whole packet is asked

  CURL* easy = nullptr;
  Verdict verdict = Verdict::kUndecided;
  std::string contentRange;
  std::string failReason;
  bool unavailable = false;   // the failure is the servers' (see kDownloadFailureUnavailable)
  bool deletePart = false;    // the part's content is known to be wrong
  bool leftPartOnly = false;  // verifying a complete part found at the start, unfetched

  double lastReport = -std::numeric_limits<double>::infinity();
  bool progressed = false;
  bool paused = false;    // waits for the next tick, or for its writer to make room
  void* owner = nullptr;  // the host's Impl, for the body callback

  ~Transfer() {
    writer.reset();
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

struct FileGameHost::Impl {
  Impl(Options o, Bus& b, Trace& t, const Clock& c)
      : options(std::move(o)), bus(b), trace(t), clock(c), remover(options.dataDir + "/removing") {}

  Options options;
  Bus& bus;
  Trace& trace;
  const Clock& clock;
  Remover remover;
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;
  std::vector<Value> reports;                    // sent at the end of the next Pump
  std::map<std::string, VerifiedFile> verified;  // by path
  // Past this, the body callbacks of this Pump pause their transfers until the next.
  std::chrono::steady_clock::time_point sliceEnd;
  std::vector<curl_socket_t> sockets;  // open, of the multi handle
  bool lowWaterRaised = false;

  void Line(const std::string& text) { trace.Line(std::string(kTag) + text); }

  static Value Report(int64_t gameId, const std::string& packetId, const char* status,
                      int64_t complete, int64_t total, const char* failure = nullptr) {
    return DownloadProgressRecord(gameId, packetId, status, complete, total, failure);
  }

  std::string GameDir(int64_t gameId) const {
    return options.dataDir + "/games/" + std::to_string(gameId);
  }

  Transfer* Find(int64_t gameId, const std::string& packetId) {
    for (auto& t : transfers) {
      if (t->gameId == gameId && t->packetId == packetId) return t.get();
    }
    return nullptr;
  }

  // Ends a transfer's network part, keeping its file open.
  void DropEasy(Transfer& t) {
    if (t.easy != nullptr) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
  }

  void CloseFile(Transfer& t) {
    t.writer.reset();
    if (t.fd >= 0) {
      ::close(t.fd);
      t.fd = -1;
    }
  }

  // Resets the part to an empty file hashed from zero.
  bool Truncate(Transfer& t) {
    t.writer->Reset();
    t.written = 0;
    t.resumeFrom = 0;
    return ::ftruncate(t.fd, 0) == 0 && ::lseek(t.fd, 0, SEEK_SET) == 0;
  }

  void Fail(Transfer& t, const std::string& reason, bool unavailable = false) {
    DropEasy(t);
    if (t.deletePart && t.writer) t.writer->Discard();
    CloseFile(t);  // the writer writes out what it holds first
    struct stat st {};
    const bool empty = ::lstat(t.partPath.c_str(), &st) == 0 && st.st_size == 0;
    if (t.deletePart || empty) ::unlink(t.partPath.c_str());
    Line("[WARNING] Download failed: game " + std::to_string(t.gameId) + " packet " + t.packetId +
         ": " + reason);
    reports.push_back(Report(t.gameId, t.packetId, kDownloadStatusFailed, t.written, t.expectedSize,
                             unavailable ? kDownloadFailureUnavailable : kDownloadFailureRefused));
  }

  // The part was synced, verified and renamed into place by its writer.
  void Succeed(Transfer& t) {
    const bool folderSynced = t.writer->FolderSynced();
    // The hash the writer checked is the file's: a launch right after need not read it again.
    const SettledStamp placed = t.writer->PlacedFile();
    DropEasy(t);
    CloseFile(t);
    if (!folderSynced) Line("[WARNING] Cannot sync folder " + t.dir);
    if (placed.stamp) {
      verified[t.finalPath] = {*placed.stamp, t.expectedHash, RealTimeNs(), placed.settled};
    }
    Line("Download complete: game " + std::to_string(t.gameId) + " packet " + t.packetId);
    reports.push_back(
        Report(t.gameId, t.packetId, kDownloadStatusSuccess, t.written, t.expectedSize));
  }

  // Every byte of the answer is in the part file (or on its way there): the writer takes it
  // from here.
  void StartVerifying(Transfer& t) {
    DropEasy(t);
    t.phase = Phase::kVerifying;
    t.writer->Install({t.expectedHash, t.partPath, t.finalPath, t.dir});
  }

  // True when the transfer is done (reported) and can be dropped.
  bool Verify(Transfer& t) {
    std::string error;
    switch (t.writer->Result(&error)) {
      case Outcome::kPending:
        return false;
      case Outcome::kInstalled:
        Succeed(t);
        return true;
      case Outcome::kFailed:
        Fail(t, "cannot read or sync the part file");
        return true;
      case Outcome::kNotPlaced:
        t.deletePart = true;
        Fail(t, "cannot put the packet in place: " + error);
        return true;
      case Outcome::kWrongHash:
        break;
    }
    if (t.leftPartOnly) {
      // A complete part left by an earlier run that is not the packet: fetch it again.
      t.leftPartOnly = false;
      Line("Part of " + t.packetId + " is complete but wrong: restarting");
      if (!Truncate(t) || !StartTransfer(t)) {
        Fail(t, "cannot restart the transfer");
        return true;
      }
      return false;
    }
    t.deletePart = true;
    Fail(t, "hash mismatch");
    return true;
  }

  Verdict Decide(Transfer& t) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (t.resumeFrom > 0) {
      if (code == 206) {
        auto start = ContentRangeStart(t.contentRange);
        if (start && *start == t.resumeFrom) return Verdict::kAccept;
        Line("Resume of " + t.packetId + " answered from another start ('" + t.contentRange +
             "'): restarting");
        return Verdict::kRestart;
      }
      if (code == 200) {
        Line("Resume of " + t.packetId + " answered in full: restarting");
        if (!Truncate(t)) {
          t.failReason = "cannot truncate the part file";
          return Verdict::kFail;
        }
      } else if (code == 416) {
        Line("Resume of " + t.packetId + " not satisfiable: restarting");
        return Verdict::kRestart;
      }
    }
    if (code != 200) {
      t.failReason = "HTTP status " + std::to_string(code);
      t.unavailable = code >= 500;
      return Verdict::kFail;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0 && length != t.expectedSize) {
      t.failReason =
          "server size " + std::to_string(length) + " instead of " + std::to_string(t.expectedSize);
      t.deletePart = true;
      return Verdict::kFail;
    }
    return Verdict::kAccept;
  }

  // Every socket of the multi handle is a download's: the host keeps their list to set their
  // low-water mark between ticks (see Pump).
  static int OnSocketOpened(void* user, curl_socket_t fd, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Impl*>(user)->sockets.push_back(fd);
    return CURL_SOCKOPT_OK;
  }

  static int OnSocketClosed(void* user, curl_socket_t fd) {
    auto& sockets = static_cast<Impl*>(user)->sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
    return ::close(fd);
  }

  void SetLowWater(int bytes) {
    for (curl_socket_t fd : sockets)
      ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes);
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      t.contentRange.clear();  // a new answer (after a redirect or an interim status)
    } else if (Lower(line.substr(0, 14)) == "content-range:") {
      t.contentRange = Trim(line.substr(14));
    }
    return n;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    auto& self = *static_cast<Impl*>(t.owner);
    const size_t n = size * count;
    if (t.verdict == Verdict::kUndecided) t.verdict = self.Decide(t);
    if (t.verdict != Verdict::kAccept) return 0;  // aborts the transfer
    if (t.written + static_cast<int64_t>(n) > t.expectedSize) {
      t.failReason = "more bytes than the packet's size";
      t.deletePart = true;
      t.verdict = Verdict::kFail;
      return 0;
    }
    if (t.writer->Failed()) {
      t.failReason = "cannot write the part file";
      t.verdict = Verdict::kFail;
      return 0;
    }
    if (n > t.writer->Capacity()) {
      t.failReason = "a piece of the body larger than the write buffer";
      t.verdict = Verdict::kFail;
      return 0;
    }
    // The tick's share is used up, or the disk is behind: the transfer waits (curl keeps
    // these bytes) for the next Pump.
    if (std::chrono::steady_clock::now() >= self.sliceEnd || n > t.writer->Room()) {
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t.writer->Append(data, n);
    t.written += static_cast<int64_t>(n);
    t.progressed = true;
    return n;
  }

  bool StartTransfer(Transfer& t) {
    t.phase = Phase::kTransferring;
    t.owner = this;
    t.verdict = Verdict::kUndecided;
    t.unavailable = false;
    t.contentRange.clear();
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return false;
    curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // A body that stalls for a minute counts as dropped.
    curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(t.easy, CURLOPT_LOW_SPEED_TIME, 60L);
    // One read of the socket; the body callback pauses the transfer once the tick's slice
    // is used up, so that a Pump runs past it by one read at most.
    curl_easy_setopt(t.easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(t.easy, CURLOPT_SOCKOPTFUNCTION, &Impl::OnSocketOpened);
    curl_easy_setopt(t.easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(t.easy, CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnSocketClosed);
    curl_easy_setopt(t.easy, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
    if (t.resumeFrom > 0) {
      const std::string range = std::to_string(t.resumeFrom) + "-";
      curl_easy_setopt(t.easy, CURLOPT_RANGE, range.c_str());  // copied by curl
      Line("Resuming " + t.packetId + " from byte " + std::to_string(t.resumeFrom));
    }
    if (curl_multi_add_handle(multi, t.easy) != CURLM_OK) {
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
      return false;
    }
    return true;
  }

  // A transfer's network part ended with `result`. True when it is done (reported).
  bool OnDone(Transfer& t, CURLcode result) {
    if (t.verdict == Verdict::kUndecided && result == CURLE_OK) t.verdict = Decide(t);
    if (t.verdict == Verdict::kRestart) {
      DropEasy(t);
      if (!Truncate(t) || !StartTransfer(t)) {
        Fail(t, "cannot restart the transfer");
        return true;
      }
      return false;
    }
    if (t.verdict == Verdict::kFail) {
      Fail(t, t.failReason, t.unavailable);
      return true;
    }
    if (result != CURLE_OK) {
      Fail(t, std::string("transfer ended: ") + curl_easy_strerror(result), true);
      return true;
    }
    if (t.written != t.expectedSize) {
      // A short body may still be a good beginning: it stays for a resume.
      Fail(t, "size " + std::to_string(t.written) + " instead of " + std::to_string(t.expectedSize),
           true);
      return true;
    }
    StartVerifying(t);
    return Verify(t);
  }

  void Remove(Transfer* t) {
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                   [t](const auto& p) { return p.get() == t; }),
                    transfers.end());
  }
};

FileGameHost::FileGameHost(Options options, Bus& bus, Trace& trace, const Clock& clock,
                           ModuleRegistry& registry)
    : impl_(std::make_unique<Impl>(std::move(options), bus, trace, clock)),
      dialogs_(registry, trace) {
  EnsureCurl();
  impl_->multi = curl_multi_init();
  std::error_code ec;
  fs::create_directories(impl_->options.dataDir, ec);
  if (ec) impl_->Line("[ERROR] Cannot create the data folder " + impl_->options.dataDir);
}

FileGameHost::~FileGameHost() {
  for (auto& t : impl_->transfers) impl_->DropEasy(*t);  // parts stay for a resume
  impl_->transfers.clear();
  curl_multi_cleanup(impl_->multi);
}

bool FileGameHost::RegisterDialog(const std::string& name, const std::string& modulePath) {
  return dialogs_.Register(name, modulePath);
}

bool FileGameHost::ShowDialog(const std::string& name, const Value& param) {
  return dialogs_.Show(name, param);
}

const std::string& FileGameHost::DataDir() const {
  return impl_->options.dataDir;
}

std::string FileGameHost::PacketPath(int64_t gameId, const std::string& packetId) const {
  return impl_->GameDir(gameId) + "/" + packetId;
}

size_t FileGameHost::ActiveDownloads() const {
  return impl_->transfers.size();
}

bool FileGameHost::HasFreeSpace(int64_t bytes) {
  if (bytes < 0) {
    impl_->Line("[ERROR] HasFreeSpace: negative byte count " + std::to_string(bytes));
    return false;
  }
  struct statvfs st {};
  if (::statvfs(impl_->options.dataDir.c_str(), &st) != 0) {
    impl_->Line("[ERROR] HasFreeSpace: cannot read the data folder's file system");
    return false;
  }
  const unsigned long long avail =
      static_cast<unsigned long long>(st.f_bavail) * static_cast<unsigned long long>(st.f_frsize);
  return static_cast<unsigned long long>(bytes) <= avail;
}

void FileGameHost::DownloadPacket(int64_t gameId, const std::string& packetId,
                                  const std::string& url, int64_t expectedSize,
                                  const std::string& expectedHash) {
  Impl& d = *impl_;
  auto reject = [&](const std::string& why) {
    d.Line("[ERROR] DownloadPacket rejected: " + why);
    d.reports.push_back(Impl::Report(gameId, packetId, kDownloadStatusFailed, 0,
                                     std::max<int64_t>(expectedSize, 0), kDownloadFailureRefused));
  };
  if (gameId <= 0) return reject("game id " + std::to_string(gameId) + " is not positive");
  if (!IsValidPacketId(packetId)) return reject("packet id is not a file name");
  if (!IsDownloadUrl(url)) return reject("not an http(s) URL");
  if (expectedSize < 0) return reject("negative size");
  if (!IsSha256Hex(expectedHash)) return reject("hash is not a SHA-256 hex digest");
  if (d.Find(gameId, packetId) != nullptr) {
    d.Line("[WARNING] DownloadPacket: game " + std::to_string(gameId) + " packet " + packetId +
           " is already downloading");
    return;
  }

  auto t = std::make_unique<Transfer>();
  t->gameId = gameId;
  t->packetId = packetId;
  t->url = url;
  t->expectedSize = expectedSize;
  t->expectedHash = Lower(expectedHash);
  t->dir = d.GameDir(gameId);
  t->finalPath = t->dir + "/" + packetId;
  t->partPath = t->finalPath + ".part";

  std::error_code ec;
  fs::create_directories(t->dir, ec);
  if (ec) return reject("cannot create " + t->dir);
  // The packet is being replaced: an older copy leaves the final name now, so that a failed
  // download never leaves a packet in place. Removing a large file takes long, so it is
  // renamed aside here, which is quick, and its writer removes it. Only when a copy set
  // aside by an earlier run is still there does it go here.
  std::string oldCopy = OldCopyPath(t->finalPath);
  if (::renameat2(AT_FDCWD, t->finalPath.c_str(), AT_FDCWD, oldCopy.c_str(), RENAME_NOREPLACE) !=
      0) {
    if (errno != ENOENT && ::unlink(t->finalPath.c_str()) != 0 && errno != ENOENT) {
      return reject("cannot remove the old " + t->finalPath);
    }
  }
  d.verified.erase(t->finalPath);
  t->fd = ::open(t->partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (t->fd < 0) return reject("cannot open " + t->partPath);
  struct stat st {};
  if (::fstat(t->fd, &st) != 0 || !S_ISREG(st.st_mode)) return reject("cannot read " + t->partPath);
  int64_t partSize = st.st_size;
  if (partSize > expectedSize) {
    d.Line("Part of " + packetId + " is larger than the packet: restarting");
    if (::ftruncate(t->fd, 0) != 0) return reject("cannot truncate " + t->partPath);
    partSize = 0;
  }
  if (::lseek(t->fd, 0, SEEK_END) < 0) return reject("cannot seek " + t->partPath);
  // A part left by an earlier run is hashed from its first byte while the rest arrives.
  t->writer = std::make_unique<PartWriter>(
      t->fd, std::max(d.options.writeBufferBytes, kMinWriteBufferBytes), partSize,
      std::move(oldCopy));
  t->written = partSize;

  Transfer* raw = t.get();
  d.transfers.push_back(std::move(t));
  if (partSize == expectedSize) {
    raw->phase = Phase::kVerifying;  // nothing to fetch, unless the part proves wrong
    raw->leftPartOnly = true;
    d.StartVerifying(*raw);
    return;
  }
  raw->resumeFrom = partSize;
  if (!d.StartTransfer(*raw)) {
    d.Fail(*raw, "cannot start the transfer");
    d.Remove(raw);
  }
}

void FileGameHost::Pump() {
  Impl& d = *impl_;
  std::vector<Transfer*> done;
  // Takes in what has arrived for up to a slice of the tick, so that a download keeps pace
  // with a fast network at the tick rate without making the tick long.
  auto bytesIn = [&d] {
    int64_t sum = 0;
    for (const auto& t : d.transfers) sum += t->written;
    return sum;
  };
  const auto until = std::chrono::steady_clock::now() + kPumpSlice;
  d.sliceEnd = until;
  if (d.lowWaterRaised) {
    d.SetLowWater(1);  // curl reads a socket only once it polls as readable
    d.lowWaterRaised = false;
  }
  for (auto& t : d.transfers) {
    if (t->paused && t->easy != nullptr &&
        t->writer->Room() >= static_cast<size_t>(kReceiveBufferBytes)) {
      t->paused = false;
      curl_easy_pause(t->easy, CURLPAUSE_CONT);  // may hand over the bytes it kept at once
    }
  }
  int running = 0;
  for (;;) {
    const int64_t before = bytesIn();
    curl_multi_perform(d.multi, &running);
    if (running == 0 || bytesIn() == before || std::chrono::steady_clock::now() >= until) break;
  }
  for (auto& t : d.transfers) {
    if (t->writer) t->writer->Publish();
  }
  // Until the next tick nothing reads the sockets. A high low-water mark makes the system
  // acknowledge what arrives at once and let the receive buffer grow, so that the sender
  // goes on sending while the loop sleeps, instead of stalling with a full window.
  if (std::any_of(d.transfers.begin(), d.transfers.end(),
                  [](const auto& t) { return t->easy != nullptr; })) {
    d.SetLowWater(kIdleLowWaterBytes);
    d.lowWaterRaised = true;
  }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(d.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    for (auto& t : d.transfers) {
      if (t->easy == msg->easy_handle) {
        if (d.OnDone(*t, msg->data.result)) done.push_back(t.get());
        break;
      }
    }
  }
  for (auto& t : d.transfers) {
    if (t->phase == Phase::kVerifying &&
        std::find(done.begin(), done.end(), t.get()) == done.end() && d.Verify(*t)) {
      done.push_back(t.get());
    }
  }
  for (Transfer* t : done) d.Remove(t);

  const double now = d.clock.Now();
  for (auto& t : d.transfers) {
    if (t->phase != Phase::kTransferring || !t->progressed) continue;
    if (now - t->lastReport < d.options.progressInterval) continue;
    t->lastReport = now;
    t->progressed = false;
    d.reports.push_back(
        Impl::Report(t->gameId, t->packetId, kDownloadStatusProcess, t->written, t->expectedSize));
  }

  // Handlers may start, or delete, downloads: those report from a later Pump.
  std::vector<Value> reports;
  reports.swap(d.reports);
  for (auto& r : reports) d.bus.Send(kEventContentDownloadProgress, Payload(std::move(r)));
  if (backToHub_) {
    backToHub_ = false;
    d.bus.Send(kEventGameHostBackToHub);
  }
}

void FileGameHost::ReturnToHub() {
  if (level_ == GameLevel::kHub) return;
  level_ = GameLevel::kHub;
  backToHub_ = true;
}

bool FileGameHost::DeleteGame(int64_t gameId, const Value& /*packets*/) {
  Impl& d = *impl_;
  if (gameId <= 0) {
    d.Line("[ERROR] DeleteGame: game id " + std::to_string(gameId) + " is not positive");
    return false;
  }
  bool ok = DeletePackets(gameId);
  ok = DeleteSaves(gameId) && ok;
  d.Line("Game deleted: " + std::to_string(gameId));
  return ok;
}

bool FileGameHost::DeleteSaves(int64_t gameId) {
  Impl& d = *impl_;
  if (gameId <= 0) {
    d.Line("[ERROR] DeleteSaves: game id " + std::to_string(gameId) + " is not positive");
    return false;
  }
  const std::string saves = d.options.dataDir + "/saves/" + std::to_string(gameId);
  std::error_code ec;
  fs::remove_all(saves, ec);
  if (ec) {
    d.Line("[ERROR] cannot remove " + saves + ": " + ec.message());
    return false;
  }
  return true;
}

bool FileGameHost::DeletePackets(int64_t gameId) {
  Impl& d = *impl_;
  if (gameId <= 0) {
    d.Line("[ERROR] DeletePackets: game id " + std::to_string(gameId) + " is not positive");
    return false;
  }
  std::vector<Transfer*> stopped;
  for (auto& t : d.transfers) {
    if (t->gameId != gameId) continue;
    t->deletePart = true;
    d.Fail(*t, "the game was deleted");
    stopped.push_back(t.get());
  }
  for (Transfer* t : stopped) d.Remove(t);

  const std::string gameDir = d.GameDir(gameId);
  for (auto it = d.verified.begin(); it != d.verified.end();) {
    it = it->first.rfind(gameDir + "/", 0) == 0 ? d.verified.erase(it) : std::next(it);
  }
  // The folder leaves its name at once; its files are removed off the loop.
  if (d.remover.SetAside(gameDir)) return true;
  std::error_code ec;
  fs::remove_all(gameDir, ec);
  if (ec) {
    d.Line("[ERROR] cannot remove " + gameDir + ": " + ec.message());
    return false;
  }
  return true;
}

std::map<int64_t, std::vector<std::string>> FileGameHost::PacketFolders() const {
  std::map<int64_t, std::vector<std::string>> out;
  std::error_code ec;
  fs::directory_iterator it(impl_->options.dataDir + "/games", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.size() > 18 || name[0] == '0' ||
        name.find_first_not_of("0123456789") != std::string::npos || !it->is_directory(ec) ||
        it->is_symlink(ec)) {
      continue;
    }
    std::vector<std::string>& files = out[std::stoll(name)];
    std::error_code inner;
    for (fs::directory_iterator f(it->path(), inner); !inner && f != fs::directory_iterator();
         f.increment(inner)) {
      files.push_back(f->path().filename().string());
    }
    std::sort(files.begin(), files.end());
  }
  return out;
}

bool FileGameHost::AcceptLaunch(int64_t gameId, const Value& packets) {
  Impl& d = *impl_;
  auto refuse = [&](const std::string& why) {
    d.Line("[WARNING] Launch of game " + std::to_string(gameId) + " refused: " + why);
    return false;
  };
  if (gameId <= 0) return refuse("the game id is not positive");
  if (!packets.is_array() || packets.empty()) return refuse("no packet list");
  for (const Value& p : packets) {
    auto id = ReadString(p, "ID");
    auto size = ReadInt(p, "size");
    auto hash = ReadString(p, "hash");
    if (!id || !IsValidPacketId(*id) || !size || *size < 0 || !hash || !IsSha256Hex(*hash)) {
      return refuse("malformed packet record " + DumpJson(p));
    }
    const std::string path = PacketPath(gameId, *id);
    auto stamp = StampOf(path);
    if (!stamp) return refuse("packet " + *id + " is missing");
    if (stamp->size != *size) return refuse("packet " + *id + " has the wrong size");
    std::string actual;
    auto cached = d.verified.find(path);
    if (cached != d.verified.end() && cached->second.Trusted(*stamp)) {
      actual = cached->second.hash;
    } else {
      auto h = HashFile(path);
      if (!h) return refuse("packet " + *id + " cannot be read");
      actual = *h;
      d.verified[path] = {*stamp, actual, RealTimeNs(), false};
    }
    if (actual != Lower(*hash)) return refuse("packet " + *id + " has the wrong hash");
  }
  return true;
}

}  // namespace platform
