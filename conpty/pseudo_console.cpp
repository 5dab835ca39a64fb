/*
 * Opens a pty pair and wraps it for reading, writing, resizing and starting programs.
 * open_with_flags prepares the descriptors and puts them in one ConsoleShared, which the master
 * and slave halves own jointly; the last half released closes what is still there. Readers and the
 * writer work on duplicates of the master descriptor, so they take no lock while blocked and can
 * outlive both halves. The shared mutex covers the short control calls: resize, size,
 * clone_reader, take_writer and spawn_in_job.
 */
#include "conpty/pseudo_console.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace orvex::conpty {

class ConsoleShared {
 public:
  // Takes ownership of all three descriptors; from here on only the destructor or take_writer lets
  // go of them.
  ConsoleShared(int master, int slave, int writer, TerminalSize size)
      : master_fd(master), slave_fd(slave), input_writer(writer), size(size) {}
  ~ConsoleShared() {
    // Closing our slave end lets readers reach the end of the output once the
    // child and everything it started have let go of the terminal.
    if (slave_fd >= 0) ::close(slave_fd);
    if (master_fd >= 0) ::close(master_fd);
    // After take_writer this is -1, as the PtyWriter then closes the descriptor; closing it here
    // too could hit an unrelated file that reused the number.
    if (input_writer >= 0) ::close(input_writer);
  }
  ConsoleShared(const ConsoleShared&) = delete;
  ConsoleShared& operator=(const ConsoleShared&) = delete;

  std::mutex mutex;
  int master_fd;
  int slave_fd;
  int input_writer;  // -1 once handed out
  // The last size the terminal accepted, kept so that size() needs no system call.
  TerminalSize size;
};

namespace {

winsize to_winsize(TerminalSize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  ws.ws_xpixel = size.pixel_width;
  ws.ws_ypixel = size.pixel_height;
  return ws;
}

}  // namespace

// ---------------------------------------------------------------- streams

PtyReader::~PtyReader() {
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> PtyReader::read(char* buffer, size_t size) {
  while (true) {
    ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    // A pty master reports EIO once no process holds the terminal: that is
    // the end of the output, like a broken pipe.
    if (errno == EIO) return size_t{0};
    return make_error(platform::last_os_error_text());
  }
}

PtyWriter::~PtyWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> PtyWriter::write(std::string_view bytes) {
  while (true) {
    ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put >= 0) return static_cast<size_t>(put);
    if (errno == EINTR) continue;
    return make_error(platform::last_os_error_text());
  }
}

// A single write may take only part of the bytes: of 10, a first call may take 4, and the loop
// then sends the other 6. When it fails, the bytes before that point have already been sent.
Status PtyWriter::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t put = TRY(write(bytes));
    // Without this a write that takes nothing would repeat forever.
    if (put == 0) return make_error(platform::os_error_text(EIO));
    bytes.remove_prefix(put);
  }
  return ok_status();
}

// ---------------------------------------------------------------- master

Status ConsoleMaster::resize(TerminalSize size) {
  std::lock_guard lock(shared_->mutex);
  winsize ws = to_winsize(size);
  if (::ioctl(shared_->master_fd, TIOCSWINSZ, &ws) != 0) {
    return make_error("failed to resize console to " + std::to_string(static_cast<int16_t>(size.cols)) + "x" +
                      std::to_string(static_cast<int16_t>(size.rows)) + ": " + platform::last_os_error_text());
  }
  // Recorded only after the ioctl succeeded, so size() does not report a size that was refused.
  shared_->size = size;
  return ok_status();
}

TerminalSize ConsoleMaster::size() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->size;
}

Result<std::unique_ptr<PtyReader>> ConsoleMaster::clone_reader() {
  std::lock_guard lock(shared_->mutex);
  int fd = ::fcntl(shared_->master_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return make_error("IoError: " + platform::last_os_error_text());
  return std::make_unique<PtyReader>(fd);
}

Result<std::unique_ptr<PtyWriter>> ConsoleMaster::take_writer() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->input_writer < 0) return make_error("writer already taken");
  int fd = shared_->input_writer;
  // Marks the descriptor as handed out: a second call fails and ~ConsoleShared leaves it alone.
  shared_->input_writer = -1;
  return std::make_unique<PtyWriter>(fd);
}

// ---------------------------------------------------------------- slave

Result<std::unique_ptr<WinChild>> ConsoleSlave::spawn_in_job(const ChildCommand& command) {
  std::lock_guard lock(shared_->mutex);
  return start_child(shared_->slave_fd, command);
}

// ---------------------------------------------------------------- open

Result<PseudoConsolePair> PtyBackend::open_with_flags(TerminalSize size, uint32_t flags) const {
  if (flags > 15) return make_error("unsupported ConPTY flags");
  // Opened with close-on-exec from the start: other threads may fork at any
  // moment and must not inherit either side.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return make_error("failed to create psuedo console: " + platform::last_os_error_text());
  char name[128];
  int slave = -1;
  // The order matters: the slave can be opened only after grantpt and unlockpt, and its path comes
  // from ptsname_r. The first failing step skips the rest, so only the master is open in the error
  // branch.
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0 ||
      (slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
    // The error text is taken before close, which may overwrite errno.
    std::string error = "failed to create psuedo console: " + platform::last_os_error_text();
    ::close(master);
    return make_error(std::move(error));
  }
  termios modes{};
  // Failure here is tolerated; the console still works without the flag.
  if (::tcgetattr(slave, &modes) == 0) {
    modes.c_iflag |= IUTF8;  // line editing erases whole UTF-8 characters
    ::tcsetattr(slave, TCSANOW, &modes);
  }
  // Set before any child exists, so the first program already starts with the right size.
  winsize ws = to_winsize(size);
  if (::ioctl(master, TIOCSWINSZ, &ws) != 0) {
    std::string error = "failed to create psuedo console: " + platform::last_os_error_text();
    ::close(master);
    ::close(slave);
    return make_error(std::move(error));
  }
  int writer = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
  if (writer < 0) {
    std::string error = "failed to create a pipe: " + platform::last_os_error_text();
    ::close(master);
    ::close(slave);
    return make_error(std::move(error));
  }
  // From here the shared object closes the descriptors; the failures above had to do it by hand.
  auto shared = std::make_shared<ConsoleShared>(master, slave, writer, size);
  PseudoConsolePair pair;
  pair.slave = std::make_unique<ConsoleSlave>(shared);
  pair.master = std::make_unique<ConsoleMaster>(shared);
  return pair;
}

}  // namespace orvex::conpty
