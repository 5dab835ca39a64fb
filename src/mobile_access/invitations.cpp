/*
 * Pairs and unpairs phones by keeping the invitations in the shared state, the `Gate` that admits
 * certificates and the saved settings in step. An invitation admits a provisional certificate, and
 * enrolling over that connection swaps it for the phone's own, which has no expiry. Settings are
 * changed on a copy that replaces the live one only after its save succeeds. Enrolling and leaving
 * work on state whose lock the caller holds; creating, cancelling and revoking take the lock
 * themselves.
 */
#include "mobile_access/invitations.h"

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>

#include "background_work/runtime.h"
#include "common/base64.h"
#include "common/text.h"
#include "common/uuid.h"
#include "json/writer.h"
#include "mobile-link/lib.h"

namespace orvex::mobile_access {

namespace {

// When the code runs out, the link it carried leaves the clipboard too.
void forget_link_at_expiry(const MobileAccessHost& host, std::string url) {
  // The timer is not cancelled when the invitation is used or replaced. That does no harm, because
  // the clipboard is cleared only if it still holds exactly this link. The weak handle lets the
  // host go away during the wait.
  background_work::Runtime::shared().spawn(
      [weak = host.weak(), url = std::move(url)]() -> asio::awaitable<void> {
        asio::steady_timer timer(background_work::Runtime::shared().executor(),
                                 std::chrono::seconds(kInviteLifetimeSecs));
        co_await timer.async_wait(asio::use_awaitable);
        if (auto live = MobileAccessHost::from_weak(weak)) forget_pairing_link(*live, url);
      });
}

std::string desktop_fingerprint(const MobileAccessState& state) {
  if (!state.identity) return "";
  auto fp = mobile_link::mobile_link_fingerprint_base64(state.identity->certificate);
  return fp.ok() ? *fp : "";
}

}  // namespace

std::string pairing_link(const json::Value& invitation) {
  return "orvex://pair?i=" + base64url_encode(json::to_text(invitation));
}

Result<json::Value> mobile_invite_create(const MobileAccessHost& host) {
  // Called before the lock is taken here, because it takes the same lock itself.
  auto identity = TRY(desktop_identity_get_or_create(host));
  auto guard = TRY(host.lock());
  MobileAccessState& state = *guard;
  if (!state.config.enabled || !state.endpoint) return make_error("Enable mobile access first");
  // A call refused above leaves the pending invitation alone, while a failure below has already
  // ended it.
  clear_invites(host, state);
  auto phone = TRY(mobile_link::mobile_link_generate_identity());
  auto provisional = TRY(mobile_link::mobile_link_fingerprint_base64(phone.certificate));
  auto desktop = TRY(mobile_link::mobile_link_fingerprint_base64(identity.certificate));
  const std::uint64_t expires = mobile_link::mobile_link_now_secs() + kInviteLifetimeSecs;
  // The `Gate` and the table get the same expiry: an invitation made at second 1000000 ends at
  // 1000900, and enrollment refuses it from that second on.
  host.gate().insert(provisional, expires);
  state.invites[provisional] = expires;
  // The phone needs the provisional private key to connect, so the link itself is the credential
  // until it is used, replaced or expired.
  json::Value invitation = json::Object{
      {"addresses", addresses_json(mobile_reachable_addresses(host, state))},
      {"expires", expires},
      {"fingerprint", desktop},
      {"identity", json::Object{{"certificate", phone.certificate}, {"privateKey", phone.private_key}}},
      {"name", desktop_host_name()},
      {"version", 1},
  };
  std::string url = pairing_link(invitation);
  state.invite_url = url;
  forget_link_at_expiry(host, url);
  return json::Value(json::Object{{"expires", expires}, {"url", std::move(url)}});
}

void mobile_invite_pending_clear(const MobileAccessHost& host) {
  auto guard = host.lock();
  if (guard) clear_invites(host, **guard);
}

Status mobile_revoke(const MobileAccessHost& host, std::string_view device_id) {
  auto guard = TRY(host.lock());
  MobileAccessState& state = *guard;
  records::MobileAccessConfig next = state.config;
  for (const records::Device& d : state.config.devices) {
    if (d.id != device_id) continue;
    // The `Gate` and the watches go by fingerprint, so the id is looked up first. Access ends
    // before the save, so a failed save still cuts the phone off for this run.
    forget_phone(host, state, d.fingerprint);
    break;
  }
  std::erase_if(next.devices, [&](const records::Device& d) { return d.id == device_id; });
  TRY_STATUS(mobile_access_save_settings(host, state, next));
  state.config = std::move(next);
  return ok_status();
}

Result<json::Value> mobile_device_enroll(const MobileAccessHost& host, MobileAccessState& state,
                                         const std::string& fingerprint, const json::Value& params) {
  auto invite = state.invites.find(fingerprint);
  if (invite == state.invites.end()) return make_error("Invitation already used or revoked");
  if (mobile_link::mobile_link_now_secs() >= invite->second) return make_error("Invitation expired");
  const std::string* certificate = params["certificate"].if_string();
  if (!certificate) return make_error("Missing device identity");
  const std::string* proof = params["proof"].if_string();
  if (!proof) return make_error("Missing device proof");
  // The phone signs "orvex-mobile-enroll/v1:" + the provisional fingerprint.
  auto phone = TRY(mobile_link::mobile_link_verify_enrollment(*certificate, fingerprint, *proof));
  const std::string* given = params["name"].if_string();
  // Trimming comes before the cut, so leading spaces do not use up the 80 characters. "Phone"
  // stands in only when no text was given; a blank name stays empty.
  std::string name = first_chars(trim_unicode_space(given ? std::string_view(*given) : "Phone"), 80);
  records::Device device{new_uuid_v4(), std::move(name), phone};

  records::MobileAccessConfig next = state.config;
  // A phone that enrolls the same certificate again replaces its earlier entry and gets a new id.
  std::erase_if(next.devices, [&](const records::Device& d) { return d.fingerprint == phone; });
  next.devices.push_back(device);
  // Until this succeeds the invitation stays valid, so the phone can try again after a failed
  // save.
  TRY_STATUS(mobile_access_save_settings(host, state, next));
  state.config = std::move(next);
  host.gate().remove(fingerprint);
  state.invites.erase(fingerprint);
  if (!state.invite_url.empty()) {
    forget_pairing_link(host, std::move(state.invite_url));
    state.invite_url.clear();
  }
  host.gate().insert(phone, std::nullopt);
  return json::Value(json::Object{
      {"addresses", addresses_json(mobile_reachable_addresses(host, state))},
      {"deviceId", device.id},
      {"fingerprint", desktop_fingerprint(state)},
      {"name", desktop_host_name()},
  });
}

Result<json::Value> mobile_device_leave(const MobileAccessHost& host, MobileAccessState& state,
                                        const std::string& device_id, const std::string& fingerprint) {
  records::MobileAccessConfig next = state.config;
  std::erase_if(next.devices, [&](const records::Device& d) { return d.id == device_id; });
  // Saved before access ends, the reverse of `mobile_revoke`.
  TRY_STATUS(mobile_access_save_settings(host, state, next));
  state.config = std::move(next);
  forget_phone(host, state, fingerprint);
  return json::Value(nullptr);
}

}  // namespace orvex::mobile_access
