/*
 * Starts child processes, follows them until they are reaped, and kills them with their
 * descendants on request or when the program ends. A spawn request goes to one spawner thread,
 * which makes sure the watchdog process runs, prepares the streams and the environment, and uses
 * vfork and execve. The child registers its group with the watchdog over a socket and carries a
 * marker in its environment; reaping withdraws the group. When that socket reaches its end, the
 * watchdog searches /proc by group, parent link and marker, and kills what it finds. The kill
 * functions at the end do a similar search from within the running program.
 */
#include "platform/managed_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/atomic_file.h"
#include "platform/os_error.h"
#include "platform/process_snapshot.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace orvex::platform {
namespace {

// A pidfd stays tied to one process even after its number goes to another. The call gives -1 when
// the process is gone or the kernel lacks it, so the waits below have a way without it.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int signal_pidfd(int fd) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0)); }

// ---------------------------------------------------------------------------
// The watchdog. It runs in a forked copy of the program that never calls
// execve, so everything it does is plain system calls on static storage.

constexpr int kWatchdogMaxGroups = 16384;
// The slot count must be a power of two, because hashes are cut to size with a mask. At twice the
// number of processes the table is never more than half full, so a probe always meets an empty
// slot.
constexpr int kWatchdogMaxProcesses = 1 << 17;
constexpr int kWatchdogHashSlots = 1 << 18;

// Travels as its raw 8 bytes; both ends are the same program, so the layout agrees.
struct WatchdogRecord {
  std::int32_t op;  // '+' registers a group, '-' forgets it
  std::int32_t pid;
};

// Text "ORVEX_JOB=<program pid>.<program start time>/", built before the fork.
char g_marker_prefix[96];
std::size_t g_marker_prefix_len = 0;

std::int32_t g_groups[kWatchdogMaxGroups];
int g_group_count = 0;
// Index i means the same process in this array and the three after it. Each pass fills them anew.
std::int32_t g_pids[kWatchdogMaxProcesses];
std::int32_t g_parents[kWatchdogMaxProcesses];
std::int32_t g_pgroups[kWatchdogMaxProcesses];
bool g_marked[kWatchdogMaxProcesses];
std::int32_t g_slots[kWatchdogHashSlots];  // index + 1, 0 for empty
char g_read_buffer[1 << 20];

// Leaves p just behind the last digit, so the caller can parse the next field from there or check
// that nothing follows. Without a digit it returns false and out keeps its value.
bool wd_parse_int(const char*& p, const char* end, std::int32_t& out) {
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && *p == '-') negative = true, ++p;
  if (p >= end || *p < '0' || *p > '9') return false;
  std::int64_t value = 0;
  while (p < end && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
  out = static_cast<std::int32_t>(negative ? -value : value);
  return true;
}

// Reads up to the buffer's size of a /proc file; -1 on failure.
long wd_read_file(const char* path, char* buffer, long size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long total = 0;
  while (total < size) {
    long n = ::read(fd, buffer + total, static_cast<std::size_t>(size - total));
    if (n < 0 && errno == EINTR) continue;
    // A failed read ends the loop as the end of the file does: the caller gets what was read so
    // far, possibly 0 bytes. Only a failed open gives -1.
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return total;
}

// Builds the path without the C library's formatting. The digits come out last first and are
// copied back in reverse: pid 42 is held as "24" and written as "/proc/42/stat". The pid must not
// be negative; the longest path used here takes 25 bytes with its end, within the callers' 48.
void wd_proc_path(char* out, std::int32_t pid, const char* leaf) {
  char digits[16];
  int n = 0;
  do digits[n++] = static_cast<char>('0' + pid % 10), pid /= 10;
  while (pid > 0);
  char* p = out;
  for (const char* s = "/proc/"; *s;) *p++ = *s++;
  while (n > 0) *p++ = digits[--n];
  *p++ = '/';
  for (const char* s = leaf; *s;) *p++ = *s++;
  *p = 0;
}

bool wd_is_group(std::int32_t id) {
  for (int i = 0; i < g_group_count; ++i)
    if (g_groups[i] == id) return true;
  return false;
}

// Probes from the hashed slot until it meets the pid or an empty slot. This works because nothing
// is removed from the table during a pass, so no gap can open in a chain.
int wd_index_of(std::int32_t pid) {
  std::uint32_t slot = (static_cast<std::uint32_t>(pid) * 2654435761u) & (kWatchdogHashSlots - 1);
  while (g_slots[slot] != 0) {
    int index = g_slots[slot] - 1;
    if (g_pids[index] == pid) return index;
    slot = (slot + 1) & (kWatchdogHashSlots - 1);
  }
  return -1;
}

bool wd_environ_has_marker(std::int32_t pid) {
  char path[48];
  wd_proc_path(path, pid, "environ");
  long n = wd_read_file(path, g_read_buffer, sizeof g_read_buffer);
  if (n <= 0) return false;
  long start = 0;
  // Runs one step past the last byte so that an entry without a closing NUL is tested too. The
  // entry must be longer than the prefix, since the child's pid has to follow it.
  for (long i = 0; i <= n; ++i) {
    if (i == n || g_read_buffer[i] == 0) {
      long len = i - start;
      if (len > static_cast<long>(g_marker_prefix_len) &&
          std::memcmp(g_read_buffer + start, g_marker_prefix, g_marker_prefix_len) == 0)
        return true;
      start = i + 1;
    }
  }
  return false;
}

// One pass: kill every registered group, then every process whose group is
// registered or whose ancestors lead to one, then every marked stray.
void wd_sweep(std::int32_t self, std::int32_t program_group) {
  // kill(-1) would signal every process the user may signal, and 0 the caller's own group, so ids
  // up to 1 are passed over, as is the group the program belonged to.
  for (int i = 0; i < g_group_count; ++i)
    if (g_groups[i] > 1 && g_groups[i] != program_group) ::kill(-g_groups[i], SIGKILL);

  int count = 0;
  // Indexes left by an earlier pass would point at processes this pass has not recorded.
  for (auto& slot : g_slots) slot = 0;
  int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  char entries[8192];
  while (count < kWatchdogMaxProcesses) {
    // Reads the folder with the bare system call into a stack buffer, because opendir allocates,
    // and another thread may have held the allocator's lock at the moment of the fork.
    long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      auto* entry = reinterpret_cast<struct dirent64*>(entries + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      const char* end = name + std::strlen(name);
      std::int32_t pid = 0;
      const char* p = name;
      if (!wd_parse_int(p, end, pid) || p != end || pid <= 1 || pid == self) continue;
      char path[48];
      wd_proc_path(path, pid, "stat");
      char stat[1024];
      long len = wd_read_file(path, stat, sizeof stat - 1);
      if (len <= 0) continue;
      // The name in parentheses can itself hold spaces and parentheses, so the last ")" counts. In
      // "42 (a) b) S 7 42" that is the one after b, and four characters on stands the parent, 7,
      // followed by the group, 42.
      const char* close = nullptr;
      for (long i = 0; i < len; ++i)
        if (stat[i] == ')') close = stat + i;
      if (!close || close + 4 >= stat + len) continue;
      const char* q = close + 4;  // past ") S "
      std::int32_t parent = 0, group = 0;
      if (!wd_parse_int(q, stat + len, parent) || !wd_parse_int(q, stat + len, group)) continue;
      if (count >= kWatchdogMaxProcesses) break;
      g_pids[count] = pid;
      g_parents[count] = parent;
      g_pgroups[count] = group;
      // The second test keeps a registered leader marked even if it has moved to another group
      // since.
      g_marked[count] = wd_is_group(group) || wd_is_group(pid);
      // Must be the same hash and the same probing as in wd_index_of, or the lookup would miss the
      // entry.
      std::uint32_t slot = (static_cast<std::uint32_t>(pid) * 2654435761u) & (kWatchdogHashSlots - 1);
      while (g_slots[slot] != 0) slot = (slot + 1) & (kWatchdogHashSlots - 1);
      g_slots[slot] = count + 1;
      ++count;
    }
  }
  ::close(dir);

  // Climbs from each unmarked process to its nearest marked ancestor. If 100 is marked, 102 with
  // parent 101 and grandparent 100 is marked too, in whatever order they were listed. The depth
  // limit ends the climb should the links form a loop, which can happen when pids are reused while
  // /proc is being read.
  for (int i = 0; i < count; ++i) {
    if (g_marked[i]) continue;
    int current = i;
    for (int depth = 0; depth < 256; ++depth) {
      int parent = wd_index_of(g_parents[current]);
      if (parent < 0) break;
      if (g_marked[parent]) {
        g_marked[i] = true;
        break;
      }
      current = parent;
    }
    // A process whose parent has ended is handed to another one, so its links no longer lead to
    // the group, but it still has the environment it was started with. This file is read last
    // because it costs an extra open for each process.
    if (!g_marked[i] && wd_environ_has_marker(g_pids[i])) g_marked[i] = true;
  }
  // Signals wait until the marking is complete, because a process killed earlier could no longer
  // show its environment.
  for (int i = 0; i < count; ++i) {
    if (!g_marked[i]) continue;
    ::kill(g_pids[i], SIGKILL);
    // A marked leader takes its whole group along, including members that appeared after the scan.
    if (g_pgroups[i] == g_pids[i] && g_pids[i] != program_group) ::kill(-g_pids[i], SIGKILL);
  }
}

// The whole life of the forked copy: it cuts itself off from the program's session and
// descriptors, mirrors the registered groups, and sweeps once at the end. It needs no farewell
// message, since the kernel closes the program's end of the socket however the program ends.
[[noreturn]] void watchdog_main(int socket_fd, std::int32_t program_group) {
  ::setsid();
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
  }
  ::dup2(socket_fd, 3);
  // Copies of the program's other descriptors must not stay open here: a pipe's reader would never
  // see its end while this process held the writing side. The loop serves kernels without
  // close_range.
  if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
    for (int fd = 4; fd < 65536; ++fd) ::close(fd);
  }
  struct sigaction action {};
  // The watchdog has to outlive an interrupt or a hangup that ends the program, or nobody would be
  // left to sweep.
  action.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  char buffer[sizeof(WatchdogRecord) * 64];
  std::size_t held = 0;
  while (true) {
    long n = ::read(3, buffer + held, sizeof buffer - held);
    if (n < 0 && errno == EINTR) continue;
    // End of file: the program has ended, and the sweep can start.
    if (n <= 0) break;
    held += static_cast<std::size_t>(n);
    std::size_t used = 0;
    // A stream socket may cut a record in two. After a read of 20 bytes, two records of 8 are used
    // and the remaining 4 move to the front of the buffer to wait for their other half.
    while (held - used >= sizeof(WatchdogRecord)) {
      WatchdogRecord record;
      std::memcpy(&record, buffer + used, sizeof record);
      used += sizeof record;
      if (record.op == '+') {
        // A group that no longer fits the table can still be found by the marker of its processes.
        if (g_group_count < kWatchdogMaxGroups) g_groups[g_group_count++] = record.pid;
      } else {
        for (int i = 0; i < g_group_count; ++i)
          if (g_groups[i] == record.pid) {
            // The last entry fills the gap; the order of the groups has no meaning.
            g_groups[i] = g_groups[--g_group_count];
            break;
          }
      }
    }
    std::memmove(buffer, buffer + used, held - used);
    held -= used;
  }
  std::int32_t self = static_cast<std::int32_t>(::getpid());
  // A process can fork between the scan and its own death. The child it leaves is found by the
  // next pass.
  for (int pass = 0; pass < 3; ++pass) wd_sweep(self, program_group);
  ::_exit(0);
}

// ---------------------------------------------------------------------------
// The program's side of the watchdog.

struct Job {
  std::once_flag once;
  Status status;
  int socket_fd = -1;
  std::mutex send_mutex;
  std::string marker_prefix;  // "<pid>.<start time>/"
};

Job& job() {
  static Job* instance = new Job();  // lives until the process ends
  return *instance;
}

void job_send(std::int32_t op, pid_t pid) {
  Job& j = job();
  if (j.socket_fd < 0) return;
  WatchdogRecord record{op, static_cast<std::int32_t>(pid)};
  // Should a send take only part of a record, the lock keeps another thread's record from landing
  // in the middle of it.
  std::lock_guard lock(j.send_mutex);
  const char* data = reinterpret_cast<const char*>(&record);
  std::size_t sent = 0;
  while (sent < sizeof record) {
    ssize_t n = ::send(j.socket_fd, data + sent, sizeof record - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the watchdog is gone; the parent-death signal remains
    sent += static_cast<std::size_t>(n);
  }
}

void start_job(Job& j) {
  // Writes to a pipe whose reader has gone must fail, not end the program.
  ::signal(SIGPIPE, SIG_IGN);
  auto identity = process_identity(static_cast<std::uint32_t>(::getpid()));
  // An identity "42:977" becomes the prefix "42.977/". The start time keeps a later program that
  // happens to get pid 42 from taking these children for its own.
  std::string self = identity.value_or(std::to_string(::getpid()) + ":0");
  self[self.find(':')] = '.';
  j.marker_prefix = self + "/";
  std::string prefix = std::string(kManagedChildMarker) + "=" + j.marker_prefix;
  if (prefix.size() >= sizeof g_marker_prefix) {
    j.status = make_error("Managed child marker is too long");
    return;
  }
  // Has to happen before the fork: the watchdog sees only the memory as it was at that moment.
  std::memcpy(g_marker_prefix, prefix.data(), prefix.size());
  g_marker_prefix_len = prefix.size();

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    j.status = make_error(last_os_error_text());
    return;
  }
  // Read before the fork too, because after its setsid the watchdog is in a group of its own and
  // could no longer ask for this one.
  std::int32_t program_group = static_cast<std::int32_t>(::getpgrp());
  pid_t pid = ::fork();
  if (pid < 0) {
    j.status = make_error(last_os_error_text());
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (pid == 0) {
    ::close(fds[0]);
    watchdog_main(fds[1], program_group);
  }
  ::close(fds[1]);
  j.socket_fd = fds[0];
}

// ---------------------------------------------------------------------------
// The spawner thread: every managed child is forked from this one thread,
// which lives as long as the program, so the parent-death signal fires only
// when the program ends (it follows the thread that forked the child).

class Spawner {
 public:
  Spawner() { std::thread([this] { run(); }).detach(); }

  // Runs fn on the spawner thread and blocks until its result is there, which is why the queued
  // work may hold fn by reference. The promise is shared because std::function needs a callable
  // that can be copied. Calling this from the spawner thread itself would wait forever.
  template <class F>
  auto call(F&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.emplace_back([promise, &fn] { promise->set_value(fn()); });
    }
    cv_.notify_one();
    return future.get();
  }

 private:
  void run() {
    while (true) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs without the lock, so other threads can queue work while a child is being started.
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

// Never deleted, because the detached thread goes on using the queue while the program's static
// objects are destroyed at exit.
Spawner& spawner() {
  static Spawner* instance = new Spawner();
  return *instance;
}

// The children the spawner started and nobody has reaped yet. A pid goes in
// under the lock around its fork, so no pass of the orphan reaper sees the
// new child before it is known.
struct SpawnedChildren {
  std::mutex mutex;
  std::unordered_set<std::uint32_t> pids;
};

SpawnedChildren& spawned_children() {
  static SpawnedChildren* instance = new SpawnedChildren();
  return *instance;
}

// Call this only once waitpid has collected the child; until then the entry tells others that the
// pid has an owner.
void forget_spawned(pid_t pid) {
  auto& spawned = spawned_children();
  std::lock_guard lock(spawned.mutex);
  spawned.pids.erase(static_cast<std::uint32_t>(pid));
}

// An exit with 3 sets code to 3, a death by SIGKILL sets signal to 9; the other field keeps its
// default.
ExitStatus decode_status(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

// Owns the strings that argv and envp point into, so it has to live until execve has been called.
// The two marker fields locate the digits that the child overwrites with its own pid.
struct ChildPlan {
  std::string exe;
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  std::size_t marker_index = 0;
  std::size_t marker_digits_at = 0;
};

// Hands errno to the waiting spawner through the error pipe. _exit is needed because exit would
// run the program's exit handlers and flush its buffers in the shared memory.
[[noreturn]] void child_fail(int err_fd, int code) {
  while (::write(err_fd, &code, sizeof code) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Runs in the child of vfork: it shares the program's memory until execve,
// so only async-signal-safe calls from here on, and it never returns. Every
// signal is blocked on entry (see spawn_on_this_thread).
[[noreturn]] void child_after_fork(const ChildCommand& cmd, char* const* argv, char* const* envp,
                                   const char* exe, char* marker_digits, pid_t parent, int job_fd,
                                   int err_r, int err_w, const int stdio_src[3]) {
  ::close(err_r);
  // Every handler goes back to the default before signals are unblocked, since one run here would
  // act on the program's memory. It also undoes the ignored SIGPIPE, which would otherwise survive
  // execve.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // Either way the child leads a group whose id is its own pid, which is the number registered
  // below.
  if (cmd.new_session) ::setsid();
  else ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the program ended before prctl took effect, no death signal will come; the changed parent
  // pid shows it.
  if (::getppid() != parent) ::_exit(127);

  // The watchdog learns the group before the program runs: one record, sent
  // whole (a small send on a stream socket is not interleaved with others).
  if (job_fd >= 0) {
    WatchdogRecord record{'+', static_cast<std::int32_t>(::getpid())};
    while (::send(job_fd, &record, sizeof record, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }

  // Sources are first copied to 3 or above, so that no dup2 overwrites one still needed. With
  // stdin from 1 and stdout from 0, copying 1 onto 0 directly would lose the old 0. dup2 also
  // leaves its target open across execve.
  int moved[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i)
    if (stdio_src[i] >= 0) {
      moved[i] = ::fcntl(stdio_src[i], F_DUPFD_CLOEXEC, 3);
      if (moved[i] < 0) child_fail(err_w, errno);
    }
  for (int i = 0; i < 3; ++i)
    if (moved[i] >= 0 && ::dup2(moved[i], i) < 0) child_fail(err_w, errno);
  // Works only for a session leader, and acts on descriptor 0, so it has to follow both setsid and
  // the dup2 calls.
  if (cmd.controlling_terminal && ::ioctl(0, TIOCSCTTY, 0) < 0) child_fail(err_w, errno);
  if (cmd.cwd && ::chdir(cmd.cwd->c_str()) != 0) child_fail(err_w, errno);

  // Writes the pid over the prepared zeros, since nothing may be allocated here. The NUL after the
  // digits cuts off the rest: pid 42 leaves "42" at the end of the marker.
  if (marker_digits) {
    char digits[16];
    int n = 0;
    pid_t self = ::getpid();
    do digits[n++] = static_cast<char>('0' + self % 10), self /= 10;
    while (self > 0);
    while (n > 0) *marker_digits++ = digits[--n];
    *marker_digits = 0;
  }
  ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  ::execve(exe, argv, envp);
  // Reached only when execve failed; on success it does not return.
  child_fail(err_w, errno);
}

Result<std::unique_ptr<ChildProcess>> spawn_on_this_thread(ChildCommand& cmd) {
  // Comes first because the marker prefix and the socket used below exist only after it.
  TRY_STATUS(managed_child_job());

  ChildPlan plan;
  if (cmd.env) {
    plan.env_storage = *cmd.env;
  } else {
    for (char** entry = environ; entry && *entry; ++entry) plan.env_storage.emplace_back(*entry);
  }
  std::string marker_key = std::string(kManagedChildMarker) + "=";
  std::string search_path;
  for (auto it = plan.env_storage.begin(); it != plan.env_storage.end();) {
    // A marker inherited from outside is dropped, so the child carries exactly one, this
    // program's.
    if (it->rfind(marker_key, 0) == 0) {
      it = plan.env_storage.erase(it);
      continue;
    }
    // The program is looked up in the PATH the child will get. A given environment without PATH
    // leaves the search path empty, and then only a name with a slash is accepted.
    if (it->rfind("PATH=", 0) == 0) search_path = it->substr(5);
    ++it;
  }
  if (!cmd.env) {
    const char* own = ::getenv("PATH");
    search_path = own ? own : "";
  }
  // Fifteen zeros reserve room for the pid, which is known only in the child; a 32-bit pid needs
  // at most 10 digits.
  plan.env_storage.push_back(marker_key + job().marker_prefix + std::string(15, '0'));
  plan.marker_index = plan.env_storage.size() - 1;
  plan.marker_digits_at = marker_key.size() + job().marker_prefix.size();

  auto exe = find_program_in_path(cmd.program, search_path);
  if (!exe) return make_error(os_error_text(ENOENT));
  plan.exe = *exe;
  plan.argv_storage.push_back(cmd.argv0.value_or(cmd.program));
  for (const auto& arg : cmd.args) plan.argv_storage.push_back(arg);

  // The pointers are taken only now that both lists have their final size; a later push_back could
  // move the strings.
  std::vector<char*> argv, envp;
  for (auto& arg : plan.argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto& entry : plan.env_storage) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* marker_digits = plan.env_storage[plan.marker_index].data() + plan.marker_digits_at;

  // Pipes and stream sources. Every descriptor made here is close-on-exec.
  UniqueFd parent_ends[3];
  UniqueFd child_ends[3];
  UniqueFd null_fd;
  // -1 leaves the child with the program's own descriptor, as Inherit asks.
  int stdio_src[3] = {-1, -1, -1};
  const Stdio* streams[3] = {&cmd.stdin_stream, &cmd.stdout_stream, &cmd.stderr_stream};
  for (int i = 0; i < 3; ++i) {
    switch (streams[i]->mode) {
      case Stdio::Mode::Inherit:
        break;
      case Stdio::Mode::Fd:
        stdio_src[i] = streams[i]->fd;
        break;
      case Stdio::Mode::Null:
        // Opened once and shared by all the streams that want it.
        if (!null_fd) {
          null_fd.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
          if (!null_fd) return make_error(last_os_error_text());
        }
        stdio_src[i] = null_fd.get();
        break;
      case Stdio::Mode::Pipe: {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(last_os_error_text());
        // fds[0] reads, fds[1] writes; the child reads its input.
        if (i == 0) {
          child_ends[i].reset(fds[0]);
          parent_ends[i].reset(fds[1]);
        } else {
          child_ends[i].reset(fds[1]);
          parent_ends[i].reset(fds[0]);
        }
        stdio_src[i] = child_ends[i].get();
        break;
      }
    }
  }
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return make_error(last_os_error_text());
  UniqueFd err_r(err[0]), err_w(err[1]);

  // vfork: the program's pages are not copied (a fork of a large program
  // costs milliseconds); this thread waits until the child has called
  // execve or ended. No signal handler may run in the child meanwhile.
  pid_t parent = ::getpid();
  pid_t pid;
  int vfork_errno = 0;
  {
    auto& spawned = spawned_children();
    std::lock_guard lock(spawned.mutex);
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pid = ::vfork();
    if (pid == 0)
      child_after_fork(cmd, argv.data(), envp.data(), plan.exe.c_str(), marker_digits, parent, job().socket_fd,
                       err_r.get(), err_w.get(), stdio_src);
    // Saved at once, before another call can change errno.
    vfork_errno = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid > 0) spawned.pids.insert(static_cast<std::uint32_t>(pid));
  }
  if (pid < 0) return make_error(os_error_text(vfork_errno));

  // The program's copies of the child's ends must go: while err_w is open here the read below
  // would never end, and an open output end would hide the child's exit from its reader.
  err_w.reset();
  for (auto& end : child_ends) end.reset();
  null_fd.reset();
  // The child has not been reaped, so its pid can't have passed to another process yet.
  UniqueFd pidfd(open_pidfd(pid));

  int child_errno = 0;
  long got = 0;
  while (true) {
    // Zero bytes mean that execve succeeded and closed the pipe; a whole int is the errno of the
    // step that failed.
    got = ::read(err_r.get(), &child_errno, sizeof child_errno);
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  if (got == static_cast<long>(sizeof child_errno)) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    forget_spawned(pid);
    // The child registered itself before it failed. Left in place, the entry could later match a
    // stranger's group with the same number.
    job_send('-', pid);
    return make_error(os_error_text(child_errno));
  }
  return std::make_unique<ChildProcess>(pid, std::move(pidfd), std::move(parent_ends[0]),
                                        std::move(parent_ends[1]), std::move(parent_ends[2]));
}

// Walks /proc once: the root's descendants (by parent links) and the
// processes that carry the root's marker.
std::vector<ProcStat> tree_members(std::uint32_t root, bool by_parent_links = true) {
  std::vector<ProcStat> all;
  if (DIR* dir = ::opendir("/proc")) {
    while (dirent* item = ::readdir(dir)) {
      char* end = nullptr;
      unsigned long pid = std::strtoul(item->d_name, &end, 10);
      if (!end || *end || pid == 0) continue;
      // A process that ends during the walk has no stat to read and is left out.
      if (auto stat = read_proc_stat(static_cast<std::uint32_t>(pid))) all.push_back(std::move(*stat));
    }
    ::closedir(dir);
  }
  std::unordered_map<std::uint32_t, std::uint32_t> parent_of;
  for (const auto& stat : all) parent_of[stat.pid] = stat.parent_pid;
  std::vector<ProcStat> members;
  // The climb starts at the parent. With root 50, a process whose parent is 60 and grandparent 50
  // becomes a member at the second step.
  for (const auto& stat : all) {
    bool member = false;
    std::uint32_t current = stat.parent_pid;
    for (int depth = 0; by_parent_links && depth < 256 && current > 1; ++depth) {
      if (current == root) {
        member = true;
        break;
      }
      auto it = parent_of.find(current);
      if (it == parent_of.end()) break;
      current = it->second;
    }
    // Finds those whose parent has ended, by the root pid in their marker. This is tried only
    // where the links failed, as it reads one more file per process.
    if (!member && job().socket_fd >= 0 && stat.pid != root) {
      auto environ = read_file_if_exists("/proc/" + std::to_string(stat.pid) + "/environ");
      member = environ.ok() && environ.value() && managed_marker_pid(*environ.value()) == root;
    }
    if (member) members.push_back(stat);
  }
  return members;
}

}  // namespace

// ---------------------------------------------------------------------------

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd in, UniqueFd out, UniqueFd err)
    : pid_(pid),
      identity_(process_identity(static_cast<std::uint32_t>(pid)).value_or("")),
      pidfd_(std::move(pidfd)),
      stdin_(std::move(in)),
      stdout_(std::move(out)),
      stderr_(std::move(err)) {}

// Does not kill the child: it closes the child's input and leaves the reaping to a detached
// thread, so the destructor returns at once and no zombie stays. The thread gets a copy of the pid
// because the object will be gone.
ChildProcess::~ChildProcess() {
  if (status_) return;
  stdin_.reset();
  pid_t pid = pid_;
  std::thread([pid] {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    forget_spawned(pid);
    job_send('-', pid);
  }).detach();
}

// The one place where this object collects its child. The lock and the stored status make sure
// that waitpid is not repeated after success, when the pid may already belong to another process.
std::optional<ExitStatus> ChildProcess::reap(bool block) {
  std::lock_guard lock(mutex_);
  if (status_) return status_;
  int raw = 0;
  pid_t got;
  do got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
  while (got < 0 && errno == EINTR);
  // Only a call that does not block gets 0: the child is still running.
  if (got == 0) return std::nullopt;
  status_ = got == pid_ ? decode_status(raw) : ExitStatus{};  // reaped elsewhere: code unknown
  forget_spawned(pid_);
  job_send('-', pid_);
  return status_;
}

ExitStatus ChildProcess::wait() {
  {
    std::lock_guard lock(mutex_);
    if (status_) return *status_;
  }
  // Waits on the pidfd without the lock, so other threads can still ask for the status meanwhile.
  // Without a pidfd, reap holds the lock for as long as it blocks.
  if (pidfd_) {
    pollfd fd{pidfd_.get(), POLLIN, 0};
    while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
  }
  return *reap(true);
}

// Waits for the end but leaves the child unreaped, so its pid stays taken until a later call
// collects the status. WNOWAIT does the same where there is no pidfd.
void ChildProcess::wait_ended() {
  {
    std::lock_guard lock(mutex_);
    if (status_) return;
  }
  if (pidfd_) {
    pollfd fd{pidfd_.get(), POLLIN, 0};
    while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
    }
    return;
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(mutex_);
    if (status_) return status_;
  }
  if (pidfd_) {
    pollfd fd{pidfd_.get(), POLLIN, 0};
    int ready;
    do ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return std::nullopt;
    // The pidfd has become readable, so the child has ended and the blocking reap returns without
    // delay.
    return reap(true);
  }
  // Without a pidfd it looks every 5 ms. The status is checked before the deadline, so a timeout
  // of 0 still looks once.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto status = reap(false)) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Goes through the NUL-separated entries for this program's marker. With the prefix "42.977/", an
// entry ending in "42.977/120" gives 120; the marker of another program run does not match, and
// one with anything but digits after the prefix is passed over.
std::optional<std::uint32_t> managed_marker_pid(std::string_view environment_block) {
  managed_child_job();  // the prefix is fixed once the watchdog has been started
  const std::string& prefix = job().marker_prefix;
  if (prefix.empty()) return std::nullopt;
  std::string head = std::string(kManagedChildMarker) + "=" + prefix;
  std::string_view rest = environment_block;
  while (!rest.empty()) {
    std::size_t end = std::min(rest.find('\0'), rest.size());
    std::string_view entry = rest.substr(0, end);
    // The last entry may lack its NUL; the limit keeps the step inside the block.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (entry.substr(0, head.size()) != head) continue;
    std::string_view digits = entry.substr(head.size());
    std::uint32_t pid = 0;
    auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size() && !digits.empty()) return pid;
  }
  return std::nullopt;
}

bool started_by_spawner(std::uint32_t pid) {
  auto& spawned = spawned_children();
  std::lock_guard lock(spawned.mutex);
  return spawned.pids.count(pid) > 0;
}

// The first caller starts the watchdog while others wait for it. A failure is kept and given to
// every later call; there is no second attempt.
Status managed_child_job() {
  Job& j = job();
  std::call_once(j.once, [&j] { start_job(j); });
  return j.status;
}

// Capturing by reference works because call returns only after the spawner is done with the
// command.
Result<std::unique_ptr<ChildProcess>> spawn_managed_child(ChildCommand command) {
  return spawner().call([&command] { return spawn_on_this_thread(command); });
}

namespace {

// SIGKILL for processes of a tree, never for the program, its ancestors or
// its own group.
class TreeKiller {
 public:
  TreeKiller() {
    // Collects the program and its ancestors up to pid 1, once, when the object is made. A pid met
    // twice ends the walk.
    for (std::uint32_t current = self_; current > 1 && protected_.insert(current).second;) {
      auto stat = read_proc_stat(current);
      if (!stat) break;
      current = stat->parent_pid;
    }
  }
  // The test for pids up to 1 also guards kill_group, where a negated 1 would address every
  // process.
  bool is_protected(std::uint32_t pid) const { return pid <= 1 || pid == own_group_ || protected_.count(pid); }
  void kill(std::uint32_t target) const {
    if (!is_protected(target)) ::kill(static_cast<pid_t>(target), SIGKILL);
  }
  void kill_group(std::uint32_t leader) const {
    if (!is_protected(leader)) ::kill(-static_cast<pid_t>(leader), SIGKILL);
  }
  void kill_members(const std::vector<ProcStat>& members) const {
    for (const auto& member : members) {
      if (member.process_group == member.pid) kill_group(member.pid);
      kill(member.pid);
    }
  }

 private:
  const std::uint32_t self_ = static_cast<std::uint32_t>(::getpid());
  const std::uint32_t own_group_ = static_cast<std::uint32_t>(::getpgrp());
  std::unordered_set<std::uint32_t> protected_;
};

}  // namespace

void kill_process_job(std::uint32_t pid, std::uint32_t group, bool pid_is_the_recorded_process) {
  TreeKiller killer;
  // The second pass catches children forked while the first was sending its signals.
  for (int pass = 0; pass < 2; ++pass) {
    // A pid that names another process now has descendants that are not
    // ours, and a group id is only free for reuse once its group is empty.
    bool reused = !pid_is_the_recorded_process && process_is_active(pid);
    auto members = tree_members(pid, !reused);
    // If pid 500 is reused and the group is 500 as well, the new process may be leading it, so it
    // is left alone; a recorded group 480 is still killed.
    if (!reused || group != pid) killer.kill_group(group);
    if (pid_is_the_recorded_process) killer.kill(pid);
    killer.kill_members(members);
  }
}

void kill_process_tree(std::uint32_t pid, std::string_view identity) {
  const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
  const std::uint32_t own_group = static_cast<std::uint32_t>(::getpgrp());
  // Without an identity there is nothing to check the pid against, so nothing is killed.
  if (pid <= 1 || pid == self || pid == own_group || identity.empty()) return;
  // The program and its ancestors are never part of a tree it stops.
  std::unordered_set<std::uint32_t> protected_pids;
  for (std::uint32_t current = self; current > 1 && protected_pids.insert(current).second;) {
    auto stat = read_proc_stat(current);
    if (!stat) break;
    current = stat->parent_pid;
  }
  if (protected_pids.count(pid)) return;
  // The pidfd holds on to whatever process has the pid now; the start time
  // read after it was opened says whether that is the one meant.
  UniqueFd pidfd(open_pidfd(static_cast<pid_t>(pid)));
  if (!pidfd) return;
  auto is_root = [&] { return process_identity(pid) == identity; };
  if (!is_root()) return;
  // A group is signalled right after its leader is seen to be the process
  // read: no other process can take a group id while its leader exists.
  auto kill_group_of = [&](std::uint32_t leader, std::uint64_t start_time) {
    if (leader <= 1 || leader == own_group || protected_pids.count(leader)) return;
    auto now = read_proc_stat(leader);
    if (now && now->start_time == start_time) ::kill(-static_cast<pid_t>(leader), SIGKILL);
  };
  const std::uint64_t root_start = read_proc_stat(pid).value_or(ProcStat{}).start_time;
  for (int pass = 0; pass < 2; ++pass) {
    auto members = tree_members(pid);  // read before the signals, while parent links hold
    if (auto root = read_proc_stat(pid); root && root->process_group == pid) kill_group_of(pid, root_start);
    // Goes through the descriptor, so it can't hit another process even if the pid has been reused
    // in the meantime.
    signal_pidfd(pidfd.get());
    for (const auto& member : members) {
      if (member.pid <= 1 || protected_pids.count(member.pid)) continue;
      // The same order as for the root: take hold of the process first, then compare its start
      // time with the one tree_members read.
      UniqueFd member_fd(open_pidfd(static_cast<pid_t>(member.pid)));
      auto now = member_fd ? read_proc_stat(member.pid) : std::nullopt;
      if (!now || now->start_time != member.start_time) continue;  // gone, or its pid reused
      if (member.process_group == member.pid) kill_group_of(member.pid, member.start_time);
      signal_pidfd(member_fd.get());
    }
  }
  // Gives the root up to 2 seconds to be gone before returning; the other members are not waited
  // for. After an interrupted poll only the rest is used: 500 ms in, the next one gets 1500.
  pollfd fd{pidfd.get(), POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready >= 0 || errno != EINTR) break;
  }
}

// Any one of the three execute bits is enough. Folders carry them too, hence the test for a
// regular file.
bool is_executable_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// A name with a slash is returned unchecked and left for execve to judge. The child has changed
// folder by then, so a relative one is resolved in its working folder.
std::optional<std::string> find_program_in_path(const std::string& name, const std::string& search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) return name;
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    std::string folder = search_path.substr(start, end - start);
    // An empty part, as in "/bin::/usr/bin", is skipped and does not stand for the current folder.
    if (!folder.empty()) {
      std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace orvex::platform
