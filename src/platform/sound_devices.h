// The computer's sound endpoints through the running PulseAudio (or
// PipeWire's pulse) server: the default output and input, their mute state
// and volume, the list of outputs and the choice of the default output.
// Outputs are sinks (their id is the sink name), the input is the default
// source unless that is only the monitor of an output.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::platform {

enum class SoundFlow { render, capture };

struct SoundOutput {
  std::string id;    // the sink's name
  std::string name;  // its description; "Sound output" when it has none
};

// One connection to the sound server, closed when the object goes away.
// Blocking calls; each waits a few seconds at most. Errors of the calls
// below, unless said otherwise, are the server's own message ("No such
// entity", "Access denied", ...).
class SoundSession {
 public:
  // Connects without starting a server. Fails with
  // "Sound devices unavailable: {message}".
  static Result<std::unique_ptr<SoundSession>> open();
  ~SoundSession();
  SoundSession(const SoundSession&) = delete;
  SoundSession& operator=(const SoundSession&) = delete;

  // The name of the default endpoint of that flow, or
  // "No sound device: {message}" when there is none.
  Result<std::string> default_endpoint(SoundFlow flow);

  Result<bool> muted(SoundFlow flow, const std::string& endpoint);
  Status set_muted(SoundFlow flow, const std::string& endpoint, bool muted);
  // The loudest channel of an output, 0 … 1.
  Result<double> volume(const std::string& output);
  // Sets the loudest channel to `level` (clamped to 0 … 1), keeping the
  // balance between channels.
  Status set_volume(const std::string& output, double level);

  // Every output, in the server's order.
  Result<std::vector<SoundOutput>> outputs();
  // Makes the output the default and moves the streams playing elsewhere to
  // it; an output that does not exist is refused.
  Status set_default_output(const std::string& id);

  struct Connection;

 private:
  explicit SoundSession(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace orvex::platform
