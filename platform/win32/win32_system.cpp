// System services of our Win32 layer: last error, kernel handles (named
// mutex as a per-user lock, files), known folders, timers, resources and the
// termination signals.
#include <windows.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_set>

#include "win32_internal.h"

using namespace win32impl;

namespace {

// Carries out Win32 system calls with Linux ones. File, mutex and process handles are heap objects
// entered in one process-wide table; a call finds its handle there under the table's mutex, and
// CloseHandle takes it out and frees it. A named mutex becomes a lock file held with flock and
// counted by reference inside the process, so a second start can tell that the first is running.
// Failures of system calls are translated from errno into a slot of the calling thread. SIGINT and
// SIGTERM go through a pipe to a watcher thread, which posts a close message to the main window.
thread_local DWORD tlsLastError = 0;

// Picks the nearest Win32 code; an errno not listed becomes ERROR_IO_DEVICE. Pass errno on before
// another call can change it.
DWORD lf_errorFromErrno(int e) {
  switch (e) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG:
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    default:
      return ERROR_IO_DEVICE;
  }
}

// ---------------------------------------------------------------------------
// Kernel handles
// ---------------------------------------------------------------------------
struct MutexLock {
  int fd = -1;     // the open lock file while this process holds the lock
  // Open handles of this process on the name. At zero the entry is removed and the descriptor
  // closed.
  int refs = 0;
};

// The kind tells which fields count: a file uses fd, a process pid, and a named mutex lockPath.
// The descriptor of a mutex sits in the lock table, because all handles on one name share it.
struct KHandle {
  enum class Kind { file, mutex, process } kind = Kind::file;
  int fd = -1;
  std::string lockPath;   // mutex: key into the lock table; empty for an unnamed one
  pid_t pid = 0;          // process
};

// The mutex guards all the other members. The handle set lets a call recognise a stale or foreign
// pointer before reading through it.
struct Kernel {
  std::mutex mutex;
  std::unordered_set<KHandle*> handles;
  std::map<std::string, MutexLock> locks;
  std::string mutexFolderOverride;
  std::map<int, std::string> knownFolderOverrides;
};

// The object is never destroyed, so handles can still be closed while static objects are torn down
// at exit.
Kernel& lf_kernel() {
  static Kernel* k = new Kernel;
  return *k;
}

// The table keeps h until CloseHandle deletes it. This locks the table itself, so it must not be
// called with the mutex held; CreateMutexW inserts directly for that reason.
HANDLE lf_newHandle(KHandle* h) {
  Kernel& k = lf_kernel();
  std::lock_guard lock(k.mutex);
  k.handles.insert(h);
  return h;
}

// The folder of the lock files: a private folder of this user (by user id,
// whatever the session's variables say), never one that another user could
// have prepared for us: a real folder, ours, closed to everyone else.
bool lf_makeDirs(const std::string& path);

bool lf_isPrivateDir(const std::string& path) {
  struct stat st{};
  // lstat does not follow a symbolic link, so a link to a folder is refused as well.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  // Ours: what others could do in it is taken away.
  return (st.st_mode & 0077) == 0 || chmod(path.c_str(), 0700) == 0;
}

// The caller holds k.mutex. An empty result means there is no usable folder, and CreateMutexW then
// fails with ERROR_ACCESS_DENIED.
std::string lf_mutexFolder(Kernel& k) {
  if (!k.mutexFolderOverride.empty()) {
    return lf_makeDirs(k.mutexFolderOverride) && lf_isPrivateDir(k.mutexFolderOverride) ? k.mutexFolderOverride
                                                                                         : std::string();
  }
  std::string dir = "/tmp/tarnwick-" + std::to_string(getuid());
  // A folder that exists already is no error here; the check below decides whether it may be used.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return lf_isPrivateDir(dir) ? dir : std::string();
}

// The folder of the running program, as the system resolves it; empty when
// it cannot be told.
std::string lf_programFolder() {
  char buf[4096];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// One lock per name, user and program installation: copies of the program
// in other folders (a test's own staged copy) keep locks of their own, while
// every start of one installation meets the same lock.
std::string lf_lockFileName(const std::u16string& name) {
  std::string n = lf_utf8(name);
  for (char& c : n) {
    // A slash would point into another folder, and a null would cut the name short in open().
    // Local\app becomes Local_app.
    if (c == '\\' || c == '/' || c == '\0') c = '_';
  }
  uint64_t hash = 1469598103934665603ull;   // FNV-1a of the folder's path
  // Read as unsigned, since a negative char would be sign-extended and alter the upper bits. The
  // 64-bit product simply wraps.
  for (unsigned char c : lf_programFolder()) hash = (hash ^ c) * 1099511628211ull;
  // Sixteen hex digits and the terminator take 17 of the 20 bytes.
  char suffix[20];
  snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
  return "mutex-" + n + "-" + suffix + ".lock";
}

// HOME counts only as an absolute path; otherwise the user database is asked. Empty means that
// neither gave a folder.
std::string lf_homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd pw{};
  struct passwd* res = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return res->pw_dir;
  return {};
}

// mkdir makes one level at a time, so the path is built from the top. For /a/b the search starts
// behind the first slash, cur becomes /a and then /a/b, and npos ends the loop.
bool lf_makeDirs(const std::string& path) {
  std::string cur;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    cur = path.substr(0, pos);
    if (cur.empty()) continue;
    // EEXIST also comes up for a plain file of that name, so the stat at the end has the last
    // word.
    if (mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------
// Termination signals
// ---------------------------------------------------------------------------
int gSignalPipe[2] = {-1, -1};
// Atomic because the watcher thread reads it while another thread may change it. While it is null,
// bytes from the pipe are dropped.
std::atomic<HWND> gSignalTarget{nullptr};

// Very few calls are allowed inside a signal handler, so this only writes a byte and leaves the
// rest to lf_signalWatcher. Without restoring errno, the interrupted code could see the value left
// by write.
void lf_onSignal(int) {
  int saved = errno;
  char c = 1;
  ssize_t r = write(gSignalPipe[1], &c, 1);   // async-signal-safe; full pipe drops it
  (void)r;
  errno = saved;
}

// Sleeps in read on a thread of its own, where PostMessageW may be called. Three bytes waiting in
// the pipe give n = 3 and so three messages.
void lf_signalWatcher() {
  for (;;) {
    char buf[64];
    ssize_t n = read(gSignalPipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // One WM_CLOSE per signal, as one per click of the close box.
    for (ssize_t i = 0; i < n; ++i) {
      HWND target = gSignalTarget.load();
      if (target) PostMessageW(target, WM_CLOSE, 0, WIN32EXT_CLOSE_BY_SIGNAL);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------
DWORD GetLastError() { return tlsLastError; }
void SetLastError(DWORD e) { tlsLastError = e; }

// ---------------------------------------------------------------------------
// Handles, mutex, files
// ---------------------------------------------------------------------------
BOOL CloseHandle(HANDLE h) {
  Kernel& k = lf_kernel();
  auto* kh = static_cast<KHandle*>(h);
  {
    std::lock_guard lock(k.mutex);
    // Erasing is also the validity test: a handle closed twice is no longer in the set and fails
    // before kh is read.
    if (!kh || !k.handles.erase(kh)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (kh->kind == KHandle::Kind::mutex && !kh->lockPath.empty()) {
      auto it = k.locks.find(kh->lockPath);
      // With two handles on one name, the first close takes refs from 2 to 1 and the lock stays;
      // the second takes it to 0 and frees it.
      if (it != k.locks.end() && --it->second.refs <= 0) {
        if (it->second.fd >= 0) close(it->second.fd);   // frees the lock
        k.locks.erase(it);
      }
    } else if (kh->fd >= 0) {
      close(kh->fd);
    }
  }
  delete kh;
  return TRUE;
}

// The wish for initial ownership is ignored. The last error tells the outcome: ERROR_SUCCESS if a
// named lock was taken now, ERROR_ALREADY_EXISTS with a valid handle if this or another process
// has the name.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
  auto* kh = new KHandle;
  kh->kind = KHandle::Kind::mutex;
  // Nobody else can open an unnamed mutex, so it gets a handle but no lock file.
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return lf_newHandle(kh);
  }
  Kernel& k = lf_kernel();
  // Held from the lookup to the insertion, or two threads could both find the name missing and
  // lock the file against each other.
  std::unique_lock lock(k.mutex);
  std::string folder = lf_mutexFolder(k);
  if (folder.empty()) {
    delete kh;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = folder + "/" + lf_lockFileName(name);
  kh->lockPath = path;
  auto it = k.locks.find(path);
  // An flock belongs to the open file, not the process, so opening the path again would collide
  // with our own lock. Further handles share the entry instead.
  if (it != k.locks.end()) {
    ++it->second.refs;   // this process has it already
    k.handles.insert(kh);
    SetLastError(ERROR_ALREADY_EXISTS);
    return kh;
  }
  // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
  // after this process ends. O_NOFOLLOW refuses a symbolic link in place of the file.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    DWORD e = lf_errorFromErrno(errno);
    delete kh;
    SetLastError(e);
    return nullptr;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    close(fd);
    delete kh;
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  DWORD result = ERROR_SUCCESS;
  // Does not wait: a lock held elsewhere comes back as EWOULDBLOCK. The system drops the lock when
  // its holder ends, even by a crash, so a file left in the folder blocks nobody.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    fd = -1;
    if (e != EWOULDBLOCK) {
      delete kh;
      SetLastError(lf_errorFromErrno(e));
      return nullptr;
    }
    result = ERROR_ALREADY_EXISTS;   // another process holds it
  }
  // Entered even without the lock, with fd -1, so that closing works the same way. Until the last
  // handle is closed, further calls for the name report ERROR_ALREADY_EXISTS without trying the
  // file again.
  k.locks[path] = MutexLock{fd, 1};
  k.handles.insert(kh);
  SetLastError(result);
  return kh;
}

// Only checks the handle. The file lock stays until the last handle on the name is closed.
BOOL ReleaseMutex(HANDLE h) {
  Kernel& k = lf_kernel();
  std::lock_guard lock(k.mutex);
  auto* kh = static_cast<KHandle*>(h);
  if (!kh || !k.handles.count(kh) || kh->kind != KHandle::Kind::mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Share mode, attributes and template are ignored. Failure is INVALID_HANDLE_VALUE, not null as in
// CreateMutexW.
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
  // With neither right asked for, the file is opened for reading.
  flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
  // O_CREAT allows a missing file, O_TRUNC empties an existing one, and O_EXCL makes CREATE_NEW
  // fail with ERROR_FILE_EXISTS if the file is there.
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  std::string path = lf_utf8(fileName);
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(lf_errorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st{};
  // Linux lets a folder be opened for reading, so it has to be refused here.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto* kh = new KHandle;
  kh->fd = fd;
  SetLastError(ERROR_SUCCESS);
  return lf_newHandle(kh);
}

namespace {
// Gives -1 for anything but a live file handle. The descriptor is used after the lock is dropped,
// so a handle must stay open until the calls on it have returned.
int lf_fileFd(HANDLE h) {
  Kernel& k = lf_kernel();
  std::lock_guard lock(k.mutex);
  auto* kh = static_cast<KHandle*>(h);
  if (!kh || !k.handles.count(kh) || kh->kind != KHandle::Kind::file) return -1;
  return kh->fd;
}
}  // namespace

BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, DWORD* done, LPOVERLAPPED) {
  int fd = lf_fileFd(h);
  // Set before the checks, so a failed call does not leave an old count behind.
  if (done) *done = 0;
  if (fd < 0 || (!buf && n)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ssize_t r;
  do {
    // EINTR means a signal came before any data, so the read is repeated. It may bring fewer bytes
    // than asked for; TRUE with a count of 0 is the end of the file.
    r = read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    SetLastError(lf_errorFromErrno(errno));
    return FALSE;
  }
  if (done) *done = static_cast<DWORD>(r);
  return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD n, DWORD* done, LPOVERLAPPED) {
  int fd = lf_fileFd(h);
  if (done) *done = 0;
  if (fd < 0 || (!buf && n)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const char* p = static_cast<const char*>(buf);
  DWORD total = 0;
  // One write may take only a part. With n = 10, rounds of 6 and 4 bytes finish the job; if the
  // second round fails, the call returns FALSE with a count of 6.
  while (total < n) {
    ssize_t r = write(fd, p + total, n - total);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      SetLastError(lf_errorFromErrno(errno));
      if (done) *done = total;
      return FALSE;
    }
    total += static_cast<DWORD>(r);
  }
  if (done) *done = total;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  int fd = lf_fileFd(h);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int r;
  do {
    r = fsync(fd);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    SetLastError(lf_errorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (unlink(lf_utf8(fileName).c_str()) != 0) {
    SetLastError(lf_errorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if (!existing || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string from = lf_utf8(existing);
  const std::string to = lf_utf8(target);
  // rename replaces an existing target in one step, while RENAME_NOREPLACE fails with EEXIST.
  // Neither moves across file systems: EXDEV ends up as ERROR_IO_DEVICE.
  const int r = (flags & MOVEFILE_REPLACE_EXISTING) ? rename(from.c_str(), to.c_str())
                                                    : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                                                                RENAME_NOREPLACE);
  if (r != 0) {
    // lf_errorFromErrno would give ERROR_FILE_EXISTS, the code for CREATE_NEW; a move reports
    // ERROR_ALREADY_EXISTS.
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : lf_errorFromErrno(errno));
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // The new name lives in the folder's entries: those reach the disk when
    // the folder itself is flushed.
    const std::string::size_type slash = to.rfind('/');
    // /a/b.txt gives /a, /b.txt gives the root, and b.txt gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) {
      // Read errno before close can change it. The rename has already happened, so FALSE here
      // means only that the folder could not be opened or flushed.
      SetLastError(lf_errorFromErrno(errno));
      if (dir >= 0) close(dir);
      return FALSE;
    }
    close(dir);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st{};
  if (stat(lf_utf8(fileName).c_str(), &st) != 0) {
    SetLastError(lf_errorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // Asks whether this user may write to the path, which also covers a read-only file system.
  if (access(lf_utf8(fileName).c_str(), W_OK) != 0) a |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is used when no other bit is set.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// ---------------------------------------------------------------------------
// Known folders
// ---------------------------------------------------------------------------
HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR out) {
  if (!out) return E_INVALIDARG;
  out[0] = 0;
  // The create flag makes no difference, as the folder is made below in either case.
  int id = csidl & ~CSIDL_FLAG_CREATE;
  if (id != CSIDL_APPDATA && id != CSIDL_LOCAL_APPDATA) return E_INVALIDARG;
  std::string path;
  {
    Kernel& k = lf_kernel();
    std::lock_guard lock(k.mutex);
    auto it = k.knownFolderOverrides.find(id);
    if (it != k.knownFolderOverrides.end()) path = it->second;
  }
  if (path.empty()) {
    // Relative XDG values are invalid by the XDG rules and are ignored.
    const char* xdg = std::getenv(id == CSIDL_APPDATA ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
      path = xdg;
    } else {
      std::string home = lf_homeFolder();
      if (home.empty()) return E_FAIL;
      path = home + (id == CSIDL_APPDATA ? "/.config" : "/.local/share");
    }
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The folder always exists on Windows; the program creates only its own
  // folder inside it.
  lf_makeDirs(path);
  // This call only measures. The length is passed in, so n does not count a terminator; invalid
  // UTF-8 gives 0 and ends in E_FAIL.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n <= 0) return E_FAIL;
  // The caller's buffer must hold MAX_PATH units, 260, so at most 259 are left for the path before
  // the terminator.
  if (n >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), out, n);
  out[n] = 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------
MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Uses the steady clock, so setting the time of day does not make it jump.
uint64_t GetTickCount64() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The low 32 bits wrap to 0 after about 49.7 days. Unsigned subtraction still gives the interval:
// from 4294967290 to 5 it is 11.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

namespace {

// Runs, and is no zombie: one that ended and waits for its parent to
// collect it is as good as gone.
bool lf_processRuns(pid_t pid) {
  // Signal 0 delivers nothing and only tests the id. EPERM means that the process exists but
  // belongs to someone else.
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  char path[32];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* stat = std::fopen(path, "r");
  if (!stat) return kill(pid, 0) == 0 || errno == EPERM;   // no /proc to tell: kill's answer
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  // "pid (name) state ...": the name may hold blanks and parentheses.
  const char* close = read ? strrchr(line, ')') : nullptr;
  // The state letter follows the last parenthesis and a blank: "42 (a) b) Z" is a zombie and gives
  // false. A line of another form counts as running.
  return !close || close[1] != ' ' || (close[2] != 'Z' && close[2] != 'X');
}

}  // namespace

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  // Ids beyond pid_t would name process groups in kill().
  if (processId == 0 || processId > static_cast<DWORD>(INT32_MAX) ||
      !lf_processRuns(static_cast<pid_t>(processId))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* kh = new KHandle;
  kh->kind = KHandle::Kind::process;
  // Only the number is kept, so GetExitCodeProcess has to ask the system again on each call.
  kh->pid = static_cast<pid_t>(processId);
  SetLastError(ERROR_SUCCESS);
  return lf_newHandle(kh);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  Kernel& k = lf_kernel();
  auto* kh = static_cast<KHandle*>(process);
  pid_t pid = 0;
  {
    std::lock_guard lock(k.mutex);
    if (!kh || !k.handles.count(kh) || kh->kind != KHandle::Kind::process) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    pid = kh->pid;
  }
  // An ended process reports 0, as its real exit code is not read. The lock is released by now,
  // because the check reads from /proc.
  if (exitCode) *exitCode = lf_processRuns(pid) ? STILL_ACTIVE : 0;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------
namespace {
struct StringResource {
  UINT id;
  const char16_t* text;
};
const StringResource kStrings[] = {
    {101, u"Tarnwick"},   // the program's name: window class and title
};
// Icons and cursors have no pixels here; a handle is all callers need.
struct ResourceHandle {
  int unused = 0;
};
ResourceHandle gIcon, gCursor, gModule;
}  // namespace

int LoadStringW(HINSTANCE, UINT id, LPWSTR buf, int max) {
  for (const auto& s : kStrings) {
    if (s.id != id) continue;
    int len = static_cast<int>(std::char_traits<char16_t>::length(s.text));
    if (!buf) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // In this case buf is really the address of a pointer, so no text may be written to it.
    if (max == 0) {   // read-only pointer to the resource itself
      *reinterpret_cast<const char16_t**>(buf) = s.text;
      return len;
    }
    if (max < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Keeps room for the terminator: a text of 8 units with max 5 gives n = 4, then the null.
    int n = std::min(len, max - 1);
    std::char_traits<char16_t>::copy(buf, s.text, static_cast<size_t>(n));
    buf[n] = 0;
    return n;
  }
  if (buf && max > 0) buf[0] = 0;
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

HICON LoadIconW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HICON>(&gIcon); }
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HCURSOR>(&gCursor); }
// Only the program's own module is known, so any name gives null.
HMODULE GetModuleHandleW(LPCWSTR name) { return name ? nullptr : reinterpret_cast<HMODULE>(&gModule); }

// ---------------------------------------------------------------------------
// Termination signals
// ---------------------------------------------------------------------------
void win32ext_closeOnTerminationSignals(HWND mainWindow) {
  static std::mutex m;
  std::lock_guard lock(m);
  // Stored before the handler is installed, so that the first signal already finds its window.
  gSignalTarget.store(mainWindow);
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  if (!mainWindow) {
    // Without a window the default action comes back, and the signals end the process directly.
    sa.sa_handler = SIG_DFL;
  } else {
    // Pipe and thread are made once and kept; a later call with another window only changes the
    // target. If pipe2 fails, the old signal handling stays and the next call tries again.
    if (gSignalPipe[0] < 0) {
      if (pipe2(gSignalPipe, O_CLOEXEC) != 0) return;
      // Only the write end is non-blocking: the handler must never wait on a full pipe, while the
      // watcher should sleep in read.
      fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK);
      std::thread(lf_signalWatcher).detach();
    }
    sa.sa_handler = lf_onSignal;
    sa.sa_flags = SA_RESTART;
  }
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// ---------------------------------------------------------------------------
// Test hooks
// ---------------------------------------------------------------------------
namespace win32test {
void setKnownFolderOverride(int csidl, const std::string& utf8Path) {
  Kernel& k = lf_kernel();
  std::lock_guard lock(k.mutex);
  if (utf8Path.empty()) {
    // The flag is removed just as in SHGetFolderPathW, or the lookup there would miss the entry.
    k.knownFolderOverrides.erase(csidl & ~CSIDL_FLAG_CREATE);
  } else {
    k.knownFolderOverrides[csidl & ~CSIDL_FLAG_CREATE] = utf8Path;
  }
}

// An empty path brings back the default folder. Locks already open are not affected, as each
// handle keeps its full path.
void setMutexFolder(const std::string& utf8Path) {
  Kernel& k = lf_kernel();
  std::lock_guard lock(k.mutex);
  k.mutexFolderOverride = utf8Path;
}
}  // namespace win32test
