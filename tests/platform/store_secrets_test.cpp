/*
 * Checks how secrets and the device id are kept on disk: what a store answers after each write,
 * which permissions its file has, and what follows from damaged contents or a failed write. Each
 * test works in a temporary folder of its own. Where messages matter, a spy is attached to the
 * trace before the object under test is built, because the file is read and judged in the
 * constructor. Persistence is shown by building a second object on the same path, which can know
 * only what reached the disk. One parameterised suite runs the same steps against the file store
 * and the memory store.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "headless/spies.h"
#include "platform/device_identity.h"
#include "platform/secret_store.h"
#include "platform/trace.h"

namespace {

namespace fs = std::filesystem;
using platform::FileDeviceIdentity;
using platform::FileSecretStore;
using platform::MemorySecretStore;
using platform::SecretStore;

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X characters in the buffer it is given, so the template has to be a
    // writable string, and `path` is taken from that string only after the call.
    std::string tmpl = (fs::path(::testing::TempDir()) / "secrets_test_XXXXXX").string();
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    path = tmpl;
  }
  ~TempDir() {
    // The overload with an error code is needed here: a destructor is noexcept by default, so a
    // remove_all that threw would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return (path / name).string(); }
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
// regular file with st_mode 0100600 gives 0600.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for a scope.
struct Umask {
  // umask() returns the previous mask while it sets the new one. The mask belongs to the whole
  // process, so the destructor must put it back or later tests would create their files under it.
  mode_t old;
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
};

// ---------------------------------------------------------------------------------------------
// The same semantics from the file store and the memory double.

struct Maker {
  const char* name;
  // Takes the folder and the trace by reference, so both must outlive the returned store; the
  // memory version ignores them.
  std::function<std::unique_ptr<SecretStore>(const TempDir&, platform::Trace&)> make;
};

// GoogleTest finds this overload through the argument's type and prints the case's name instead of
// its raw bytes.
void PrintTo(const Maker& m, std::ostream* os) {
  *os << m.name;
}

class SecretStoreSemantics : public ::testing::TestWithParam<Maker> {};

TEST_P(SecretStoreSemantics, SetGetEraseClear) {
  TempDir dir;
  platform::Trace trace([](std::string_view) {});
  auto store = GetParam().make(dir, trace);
  EXPECT_EQ(store->Get("access_token"), std::nullopt);
  EXPECT_TRUE(store->Set("access_token", "a1"));
  EXPECT_TRUE(store->Set("refresh_token", "r1"));
  EXPECT_TRUE(store->Set("access_token", "a2"));
  EXPECT_EQ(store->Get("access_token"), "a2");
  // An empty value still counts as set: Get has to return "" here, while nullopt is the answer for
  // a name that is not there.
  EXPECT_TRUE(store->Set("empty", ""));
  EXPECT_EQ(store->Get("empty"), "");
  EXPECT_TRUE(store->Erase("access_token"));
  EXPECT_TRUE(store->Erase("never-set"));
  EXPECT_EQ(store->Get("access_token"), std::nullopt);
  EXPECT_EQ(store->Get("refresh_token"), "r1");
  EXPECT_TRUE(store->Clear());
  EXPECT_EQ(store->Get("refresh_token"), std::nullopt);
  EXPECT_EQ(store->Get("empty"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Both, SecretStoreSemantics,
                         ::testing::Values(Maker{"File",
                                                 [](const TempDir& dir, platform::Trace& trace) {
                                                   return std::unique_ptr<SecretStore>(
                                                       new FileSecretStore(dir.File("secrets.json"),
                                                                           trace));
                                                 }},
                                           Maker{"Memory",
                                                 [](const TempDir&, platform::Trace&) {
                                                   return std::unique_ptr<SecretStore>(
                                                       new MemorySecretStore);
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The file store

TEST(FileSecretStore, OwnerOnlyFileThatSurvivesReopen) {
  TempDir dir;
  const std::string path = dir.File("data/secrets.json");  // the folder is made on demand
  platform::Trace trace([](std::string_view) {});
  {
    Umask noMask(0);  // the file's mode must not depend on the process umask
    FileSecretStore store(path, trace);
    ASSERT_TRUE(store.Set("refresh_token", "r-123"));
    ASSERT_TRUE(store.Set("access_token", "a-456"));
    // With one of two entries erased, the reopened store below can show both that a kept value
    // reached the disk and that a removal did.
    ASSERT_TRUE(store.Erase("access_token"));
  }
  EXPECT_EQ(ModeOf(path), 0600u);
  // Only the file itself is left: no temporary files beside it.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);

  FileSecretStore reopened(path, trace);
  EXPECT_EQ(reopened.Get("refresh_token"), "r-123");
  EXPECT_EQ(reopened.Get("access_token"), std::nullopt);
  ASSERT_TRUE(reopened.Clear());
  EXPECT_EQ(FileSecretStore(path, trace).Get("refresh_token"), std::nullopt);
}

TEST(FileSecretStore, FileOpenToOthersIsMadePrivate) {
  TempDir dir;
  const std::string path = dir.File("secrets.json");
  WriteBytes(path, R"({"refresh_token":"r-1"})");
  // The mode is set explicitly after the write, because the mode of a newly created file depends
  // on the umask of whoever runs the tests.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  FileSecretStore store(path, trace);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_TRUE(spy.Contains("[WARNING]"));
  EXPECT_EQ(store.Get("refresh_token"), "r-1");
}

// Text that is not a JSON object yields an empty store, while an object keeps its string entries
// and loses the others, so "good" survives only in the third case. The value nested under "worse"
// must not be quoted in the error. The Set afterwards rewrites the file, and the reopened store
// shows what it then holds.
TEST(FileSecretStore, UnreadableContentsStartEmptyAndAreReplaced) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> kept;  // "good" afterwards
  };
  const Case cases[] = {
      {"not json", "{\"good\":\"g\"", std::nullopt},
      {"not an object", R"(["good","g"])", std::nullopt},
      {"entries of the wrong kind", R"({"good":"g","bad":5,"worse":{"x":"sekrit-9"}})", "g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("secrets.json");
    WriteBytes(path, c.text);
    ::chmod(path.c_str(), 0600);
    platform::Trace trace([](std::string_view) {});
    headless::TraceSpy spy(trace);
    FileSecretStore store(path, trace);
    EXPECT_TRUE(spy.Contains("[ERROR]"));
    EXPECT_FALSE(spy.Contains("sekrit"));
    EXPECT_EQ(store.Get("good"), c.kept);
    ASSERT_TRUE(store.Set("new", "n"));
    FileSecretStore reopened(path, trace);
    EXPECT_EQ(reopened.Get("new"), "n");
    EXPECT_EQ(reopened.Get("good"), c.kept);
    EXPECT_EQ(reopened.Get("bad"), std::nullopt);
  }
}

TEST(FileSecretStore, FailedWriteChangesNothingAndTracesNoSecret) {
  TempDir dir;
  const std::string path = dir.File("secrets.json");
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  FileSecretStore store(path, trace);
  ASSERT_TRUE(store.Set("refresh_token", "sekrit-old"));
  // A folder in the file's place: the rename into place fails.
  ASSERT_TRUE(fs::remove(path));
  ASSERT_TRUE(fs::create_directory(path));
  // A regular file cannot be renamed over a folder, and with an entry inside, the folder cannot be
  // removed by a plain remove either. All three writes below therefore fail, and the store has to
  // go on answering with the old value.
  WriteBytes(path + "/inside", "x");

  EXPECT_FALSE(store.Set("refresh_token", "sekrit-new"));
  EXPECT_FALSE(store.Erase("refresh_token"));
  EXPECT_FALSE(store.Clear());
  EXPECT_EQ(store.Get("refresh_token"), "sekrit-old");
  EXPECT_GE(spy.CountContaining("[ERROR]"), 3u);
  EXPECT_FALSE(spy.Contains("sekrit"));
  for (const auto& e : fs::directory_iterator(dir.path)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// ---------------------------------------------------------------------------------------------
// Device identity

TEST(FileDeviceIdentity, CreatedOnceAndStableAcrossReopen) {
  TempDir dir;
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  const std::string path = dir.File("data/device_id");
  // Each call builds a new temporary object, so equal ids mean that the later ones came from the
  // file and not from memory.
  const std::string first = FileDeviceIdentity(path, trace).Id();
  EXPECT_TRUE(FileDeviceIdentity::IsValidId(first)) << first;
  EXPECT_EQ(FileDeviceIdentity(path, trace).Id(), first);
  EXPECT_EQ(FileDeviceIdentity(path, trace).Id(), first);
  EXPECT_FALSE(spy.Contains("[ERROR]"));
  // Another device (another data folder) gets another id.
  EXPECT_NE(FileDeviceIdentity(dir.File("other/device_id"), trace).Id(), first);
}

TEST(FileDeviceIdentity, FileWithoutAnIdIsReplacedOnce) {
  // The contents are nothing at all, plain text, 32 upper-case hex digits, and 31 and 33
  // lower-case ones: near misses in case and length are refused just like arbitrary text.
  const char* contents[] = {"", "not-an-id", "0123456789ABCDEF0123456789ABCDEF",
                            "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string path = dir.File("device_id");
    WriteBytes(path, text);
    platform::Trace trace([](std::string_view) {});
    headless::TraceSpy spy(trace);
    const std::string id = FileDeviceIdentity(path, trace).Id();
    EXPECT_TRUE(spy.Contains("[ERROR]"));
    EXPECT_TRUE(FileDeviceIdentity::IsValidId(id)) << id;
    // Forgets the error of the first open, so that the check below judges the second open alone:
    // the replacement must have been written and must be accepted.
    spy.Clear();
    EXPECT_EQ(FileDeviceIdentity(path, trace).Id(), id);
    EXPECT_FALSE(spy.Contains("[ERROR]"));
  }
}

TEST(FileDeviceIdentity, UnwritableFolderKeepsTheIdForTheSession) {
  TempDir dir;
  // A regular file stands where the id's folder would be, so the folder cannot be made whatever
  // rights the test runs with.
  WriteBytes(dir.File("plain"), "a file, not a folder");
  platform::Trace trace([](std::string_view) {});
  headless::TraceSpy spy(trace);
  FileDeviceIdentity identity(dir.File("plain/device_id"), trace);
  EXPECT_TRUE(FileDeviceIdentity::IsValidId(identity.Id()));
  EXPECT_TRUE(spy.Contains("[ERROR]"));
}

}  // namespace
