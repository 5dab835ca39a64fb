// remote-machines.json: the saved machines, their tokens protected at rest.
// In memory a machine holds its plain token; a token that cannot be
// decrypted stays in its stored form, is never handed out, and is written
// back unchanged.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "records/remote_records.h"

namespace orvex::records {

inline constexpr std::string_view kRemoteStoreInvalid = "Remote connection store is invalid";

struct RemoteMachinesFile {
  std::vector<StoredMachine> machines;  // plain tokens, except the unreadable ones
  std::set<std::string> unreadable;     // ids whose stored token did not decrypt
  bool needs_save = false;              // a plain token was found: save to protect it

  // The plain token to send to a machine's host agent.
  Result<std::string> token_for(std::string_view machine_id) const;

  // A missing file holds no machines; content that does not read as an array
  // of machines fails with "Remote connection store is invalid".
  static Result<RemoteMachinesFile> read(const std::filesystem::path& file);
  // Compact text, every token protected, through "{name}.tmp" and a rename.
  Status write(const std::filesystem::path& file) const;
};

}  // namespace orvex::records
