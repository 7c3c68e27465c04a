// System services of our Win32 layer: the single-instance mutex across
// processes, known folders, files, processes and timers.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>
#include <win32_testing.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Checks the system services against the real operating system, with real folders, environment
// variables and child processes. The mutex tests start this same test program again with a filter
// for Win32MutexChild.Probe, hand it their settings through the environment, and learn the outcome
// from its exit code or a marker file. The fixtures give each test a fresh folder and remove it
// afterwards; the known-folder fixture also puts back the environment variables it saved.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The process id keeps parallel runs apart and the clock ticks keep apart calls within one run.
// The caller removes the folder.
fs::path lf_freshDir(const std::string& tag) {
  fs::path p = fs::temp_directory_path() /
               ("twk-win32-" + tag + "-" + std::to_string(getpid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(p);
  return p;
}

std::u16string lf_u16(const std::string& s) {
  std::u16string r;
  // Going through unsigned char stops a byte above 127 from being sign-extended into a unit such
  // as 0xFFC3.
  for (unsigned char c : s) r.push_back(c);   // test paths are ASCII
  return r;
}

// The child side of the mutex tests. It runs only when started by them
// (TWK_MUTEX_PROBE set): "probe" reports by its exit code whether the
// mutex already existed (0) or was new (2); "hold" takes the mutex, writes
// the marker file and waits to be killed.
TEST(Win32MutexChild, Probe) {
  const char* mode = std::getenv("TWK_MUTEX_PROBE");
  if (!mode) GTEST_SKIP() << "helper of the mutex tests";
  // The child must look in the parent's folder before it creates anything, or it would never meet
  // the parent's mutex.
  win32test::setMutexFolder(std::getenv("TWK_MUTEX_DIR"));
  std::u16string name = lf_u16(std::getenv("TWK_MUTEX_NAME"));
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  // Read at once, because success and "already exists" both give a handle and differ only in the
  // last error, which a later call may overwrite.
  DWORD e = GetLastError();
  // 3 stands for no handle at all, so that a failure is not taken for either answer. _exit leaves
  // without returning to the test runner, which would choose its own exit code.
  if (!h) _exit(3);
  if (std::string(mode) == "hold") {
    // The temporary stream is closed at the end of this statement. As the mutex was created
    // earlier, a visible marker means that it is held.
    std::ofstream(std::getenv("TWK_MUTEX_MARKER")) << "held";
    // pause returns after a handled signal, so it is repeated until the process is killed.
    for (;;) pause();
  }
  _exit(e == ERROR_ALREADY_EXISTS ? 0 : 2);
}

class Win32Mutex : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lf_freshDir("mutex");
    win32test::setMutexFolder(dir_.string());
    // The child has another process id and could not build this name itself, so spawn passes it
    // on.
    name_ = "Local\\$Tarnwick$-" + std::to_string(getpid());
  }
  void TearDown() override {
    win32test::setMutexFolder("");
    fs::remove_all(dir_);
  }

  // Starts the child and returns without waiting. The caller has to collect it with waitpid.
  pid_t spawn(const std::string& mode, const fs::path& marker = {}) {
    std::vector<std::string> env;
    // The settings go into a copy of the environment. Were they set in this process, the Probe
    // test would no longer be skipped here and would end the whole run.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("TWK_MUTEX_PROBE=" + mode);
    env.push_back("TWK_MUTEX_DIR=" + dir_.string());
    env.push_back("TWK_MUTEX_NAME=" + name_);
    env.push_back("TWK_MUTEX_MARKER=" + marker.string());
    std::vector<char*> envp;
    // The pointers are taken only once env is complete, since a further push_back could move the
    // strings and leave earlier pointers dangling.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=Win32MutexChild.Probe";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }

  int runProbe() {
    pid_t pid = spawn("probe");
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which matches neither 0 nor 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  std::string name_;
};

TEST_F(Win32Mutex, SecondProcessFindsTheMutexUntilTheFirstLetsGo) {
  std::u16string name = lf_u16(name_);
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // h is still open while the child runs; that is what the child finds.
  EXPECT_EQ(runProbe(), 0);   // already exists
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(runProbe(), 2);   // free again
}

TEST_F(Win32Mutex, TheSystemFreesItWhenTheHolderDies) {
  fs::path marker = dir_ / "held";
  pid_t pid = spawn("hold", marker);
  // The child signals with a file that it holds the mutex.
  for (int i = 0; i < 2000 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(marker));
  std::u16string name = lf_u16(name_);
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Our own handle must go before the child is killed. Otherwise it would keep the mutex alive,
  // and the creation below would find it whether or not the child's death had freed it.
  CloseHandle(h);
  kill(pid, SIGKILL);
  // Waiting makes sure that the child is really gone before the mutex is tried again.
  waitpid(pid, nullptr, 0);
  h = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(h, nullptr);
  // This also requires a successful creation to reset the last error, which was
  // ERROR_ALREADY_EXISTS after the previous one.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(h);
}

TEST_F(Win32Mutex, SameProcessSeesItsOwnMutex) {
  std::u16string name = lf_u16(name_);
  HANDLE a = CreateMutexW(nullptr, FALSE, name.c_str());
  HANDLE b = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(a);
  // The mutex lives as long as one handle to it is open, so closing a changes nothing for other
  // processes.
  EXPECT_EQ(runProbe(), 0);   // b still keeps it
  CloseHandle(b);
  EXPECT_EQ(runProbe(), 2);
  EXPECT_FALSE(CloseHandle(b));
}

TEST_F(Win32Mutex, OnlyAPrivateFolderOfThisUserTakesTheLock) {
  std::u16string name = lf_u16(name_);
  // A link, even to a good folder, is refused: someone else may have laid it.
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  win32test::setMutexFolder((dir_ / "link").string());
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // A folder of ours that others may enter is closed to them first.
  fs::permissions(dir_ / "real", fs::perms::all, fs::perm_options::replace);
  win32test::setMutexFolder((dir_ / "real").string());
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(h, nullptr);
  // The mode goes from 0777 to 0700 as part of creating the mutex, and the creation still
  // succeeds.
  EXPECT_EQ(fs::status(dir_ / "real").permissions(), fs::perms::owner_all);
  CloseHandle(h);

  // A folder of another user is refused.
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a folder away";
  fs::create_directories(dir_ / "theirs");
  ASSERT_EQ(chown((dir_ / "theirs").c_str(), 65534, 65534), 0);
  win32test::setMutexFolder((dir_ / "theirs").string());
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Win32Mutex, TheLockIsTheUsersWhateverTheSessionVariablesSay) {
  // The default folder, not the one a test gives.
  win32test::setMutexFolder("");
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  std::u16string name = lf_u16(name_);
  for (const char* session : {"one", "two"}) {
    fs::create_directories(dir_ / session);
    // Both folders are private to this user, so neither could be passed over merely for its
    // permissions.
    fs::permissions(dir_ / session, fs::perms::owner_all, fs::perm_options::replace);
  }
  setenv("XDG_RUNTIME_DIR", (dir_ / "one").c_str(), 1);
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  setenv("XDG_RUNTIME_DIR", (dir_ / "two").c_str(), 1);
  HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
  // Had the variable decided the place of the lock, the second folder would have been empty and
  // this mutex new.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  const fs::path folder = "/tmp/tarnwick-" + std::to_string(getuid());
  struct stat st{};
  // lstat does not follow links, so a link to a folder would fail the check for a directory.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CloseHandle(again);
  CloseHandle(h);
}

class Win32KnownFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lf_freshDir("folders");
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
      const char* old = std::getenv(v);
      // An unset variable is kept as nullopt, apart from one set to an empty value, so that
      // TearDown can unset it again.
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
    }
  }
  void TearDown() override {
    for (auto& [k, v] : saved_) {
      if (v) {
        setenv(k.c_str(), v->c_str(), 1);
      } else {
        unsetenv(k.c_str());
      }
    }
    fs::remove_all(dir_);
  }
  // Returns the folder as a narrow string, one char for each unit, which suits ASCII paths only.
  // On failure the buffer is not read, and the text returned equals no expected path.
  static std::string folder(int csidl, HRESULT* hr = nullptr) {
    WCHAR buf[MAX_PATH];
    HRESULT r = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
    if (hr) *hr = r;
    if (FAILED(r)) return "<failed>";
    std::string s;
    for (const WCHAR* p = buf; *p; ++p) s.push_back(static_cast<char>(*p));
    return s;
  }
  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Win32KnownFolder, XdgVariablesGiveAppDataAndLocalAppData) {
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  // The trailing slash is deliberate: the expected result below has none.
  setenv("XDG_DATA_HOME", (dir_ / "data/").c_str(), 1);
  EXPECT_EQ(folder(CSIDL_APPDATA), (dir_ / "config").string());
  EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA), (dir_ / "data").string());
  // The test never made this folder, so the query itself must have created it.
  EXPECT_TRUE(fs::is_directory(dir_ / "config"));   // exists, as on Windows
}

TEST_F(Win32KnownFolder, HomeFoldersWhenXdgIsUnsetOrRelative) {
  setenv("HOME", (dir_ / "home").c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  // XDG paths must be absolute. A relative one counts as unset and the folder under HOME is used.
  setenv("XDG_DATA_HOME", "relative/path", 1);
  EXPECT_EQ(folder(CSIDL_APPDATA), (dir_ / "home/.config").string());
  EXPECT_EQ(folder(CSIDL_LOCAL_APPDATA), (dir_ / "home/.local/share").string());
}

TEST_F(Win32KnownFolder, TestOverrideWinsAndUnknownIdsFail) {
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  win32test::setKnownFolderOverride(CSIDL_APPDATA, (dir_ / "override").string());
  EXPECT_EQ(folder(CSIDL_APPDATA), (dir_ / "override").string());
  win32test::setKnownFolderOverride(CSIDL_APPDATA, "");
  EXPECT_EQ(folder(CSIDL_APPDATA), (dir_ / "config").string());
  HRESULT hr;
  folder(0x0005, &hr);   // CSIDL_PERSONAL: not provided
  EXPECT_TRUE(FAILED(hr));
}

TEST_F(Win32KnownFolder, PathLongerThanMaxPathFails) {
  // 300 letters already exceed MAX_PATH, which is 260, before the rest of the path is added.
  setenv("XDG_CONFIG_HOME", (dir_ / std::string(300, 'a')).c_str(), 1);
  HRESULT hr;
  folder(CSIDL_APPDATA, &hr);
  EXPECT_TRUE(FAILED(hr));
}

TEST(Win32Files, ReadsTheFirstBytesOfAFile) {
  fs::path dir = lf_freshDir("files");
  fs::path file = dir / "a.cfg";
  // The file has three bytes, one more than is read below, so the count of 2 comes from the
  // request and not from the end of the file.
  std::ofstream(file, std::ios::binary) << "\xFF\xFEx";
  std::u16string p = lf_u16(file.string());
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  unsigned char buf[2] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, buf, 2, &got, nullptr));
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(buf[0], 0xFF);
  EXPECT_EQ(buf[1], 0xFE);
  EXPECT_TRUE(CloseHandle(h));

  std::u16string missing = lf_u16((dir / "missing").string());
  EXPECT_EQ(CreateFileW(missing.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  fs::remove_all(dir);
}

// A process runs until it ends, also while its parent has not yet collected
// it; an id no process has gives no handle.
TEST(Win32Processes, RunUntilTheyEnd) {
  // A process counts as running if it can be opened and its exit code is still STILL_ACTIVE. When
  // no handle is given, the reason must be ERROR_INVALID_PARAMETER.
  auto runs = [](DWORD id) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!h) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      return false;
    }
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_TRUE(CloseHandle(h));
    return code == STILL_ACTIVE;
  };
  EXPECT_TRUE(runs(GetCurrentProcessId()));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 0;
    ssize_t r = read(ready[0], &c, 1);   // ends when the parent says so
    _exit(r == 1 ? 0 : 1);
  }
  close(ready[0]);
  // The child is blocked in read until the byte is written below, so it cannot have ended yet.
  EXPECT_TRUE(runs(static_cast<DWORD>(child)));
  ASSERT_EQ(write(ready[1], "x", 1), 1);
  close(ready[1]);
  siginfo_t info{};
  // WNOWAIT leaves the ended child uncollected. Its id is still taken at this point, so finding
  // the id is not enough to call the process running.
  ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);   // ended, not yet collected
  EXPECT_FALSE(runs(static_cast<DWORD>(child)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(runs(static_cast<DWORD>(child)));
  EXPECT_FALSE(runs(0));
  // As a signed process id this is -16, which kill would take as process group 16. Likewise 0
  // would mean the caller's own group.
  EXPECT_FALSE(runs(0xFFFFFFF0u)) << "no process group";
  EXPECT_FALSE(GetExitCodeProcess(nullptr, nullptr));
}

TEST(Win32Time, TimerResolutionCallsSucceed) {
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
}

TEST(Win32Errors, LastErrorIsPerThread) {
  SetLastError(5);
  // Starts at 1 so that the 0 expected below must have come from the new thread.
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
