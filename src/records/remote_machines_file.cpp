/*
 * Loads the saved machines and decrypts their tokens one at a time, so a bad token affects only
 * its own machine, and encrypts them again when saving.
 */
#include "records/remote_machines_file.h"

#include "common/atomic_file.h"
#include "records/protected_token.h"

namespace orvex::records {

Result<std::string> RemoteMachinesFile::token_for(std::string_view machine_id) const {
  for (const StoredMachine& m : machines) {
    if (m.id != machine_id) continue;
    // Checked before the return below, because m.token still holds the stored form here.
    if (unreadable.count(m.id)) return make_error(std::string(kTokenUnreadable));
    return m.token;
  }
  return make_error("Unknown remote machine");
}

Result<RemoteMachinesFile> RemoteMachinesFile::read(const std::filesystem::path& file) {
  RemoteMachinesFile out;
  auto text = TRY(read_file_if_exists(file));
  if (!text) return out;
  auto machines = json::from_json<std::vector<StoredMachine>>(*text);
  if (!machines.ok()) return make_error(std::string(kRemoteStoreInvalid));
  out.machines = std::move(machines).value();
  for (StoredMachine& m : out.machines) {
    auto token = unprotect_token(m.token);
    if (!token.ok()) {
      out.unreadable.insert(m.id);
      continue;
    }
    m.token = std::move(token->plain);
    // One plain token is enough to set the flag, and later machines cannot clear it.
    out.needs_save |= token->was_plain;
  }
  return out;
}

Status RemoteMachinesFile::write(const std::filesystem::path& file) const {
  // Works on a copy, so the tokens in memory stay plain; a failed protect_token returns before the
  // file is touched.
  std::vector<StoredMachine> stored = machines;
  for (StoredMachine& m : stored)
    if (!unreadable.count(m.id)) m.token = TRY(protect_token(m.token));
  std::string text = TRY(json::to_json(stored));
  return write_file_atomically(file, text);
}

}  // namespace orvex::records
