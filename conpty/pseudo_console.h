// The pseudo console: a pty pair with a master side (read output, write input,
// resize) and a slave side (start a program on it). The console closes when
// both sides are released; streams handed out keep their own descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "conpty/child_command.h"
#include "conpty/child_process.h"

namespace orvex::conpty {

struct TerminalSize {
  uint16_t rows = 24;
  uint16_t cols = 80;
  uint16_t pixel_width = 0;
  uint16_t pixel_height = 0;
  bool operator==(const TerminalSize&) const = default;
};

// Inherit-cursor, resize-quirk and win32-input-mode; the bits choose console
// host behaviour that a POSIX pty does not have, so they change nothing here.
inline constexpr uint32_t kDefaultConsoleFlags = 7;

// Reads the console's output through its own descriptor.
class PtyReader {
 public:
  explicit PtyReader(int fd) : fd_(fd) {}
  ~PtyReader();
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;
  // Bytes read; 0 at the end of the output (the terminal closed). Interrupted
  // reads are repeated.
  Result<size_t> read(char* buffer, size_t size);
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Writes the console's input.
class PtyWriter {
 public:
  explicit PtyWriter(int fd) : fd_(fd) {}
  ~PtyWriter();
  PtyWriter(const PtyWriter&) = delete;
  PtyWriter& operator=(const PtyWriter&) = delete;
  Result<size_t> write(std::string_view bytes);
  Status write_all(std::string_view bytes);
  Status flush() { return ok_status(); }

 private:
  int fd_;
};

class ConsoleShared;

class ConsoleMaster {
 public:
  explicit ConsoleMaster(std::shared_ptr<ConsoleShared> shared) : shared_(std::move(shared)) {}
  Status resize(TerminalSize size);
  TerminalSize size() const;
  Result<std::unique_ptr<PtyReader>> clone_reader();
  // Once per console; then "writer already taken".
  Result<std::unique_ptr<PtyWriter>> take_writer();

 private:
  std::shared_ptr<ConsoleShared> shared_;
};

class ConsoleSlave {
 public:
  explicit ConsoleSlave(std::shared_ptr<ConsoleShared> shared) : shared_(std::move(shared)) {}
  // Starts the command on this console inside the program's kill-on-close
  // job (every child of the program is a managed child here).
  Result<std::unique_ptr<WinChild>> spawn_in_job(const ChildCommand& command);

 private:
  std::shared_ptr<ConsoleShared> shared_;
};

struct PseudoConsolePair {
  std::unique_ptr<ConsoleSlave> slave;
  std::unique_ptr<ConsoleMaster> master;
};

class PtyBackend {
 public:
  Result<PseudoConsolePair> open(TerminalSize size) const {
    return open_with_flags(size, kDefaultConsoleFlags);
  }
  // Flags above 15: "unsupported ConPTY flags".
  Result<PseudoConsolePair> open_with_flags(TerminalSize size, uint32_t flags) const;
};

inline PtyBackend pty_backend() { return PtyBackend{}; }

}  // namespace orvex::conpty
