/*
 * Registers three test commands that exercise the path between a page and the program: one
 * broadcasts its arguments as an event, one describes the request it got, and one sends the body
 * back.
 */
#include "app/automation.h"

#include <string>

#include "framework/bridge_script.h"

namespace orvex::app {

void register_automation_commands(framework::App& app) {
  // The names are both allowed and registered, so a new command has to be added in both places.
  app.allow_plugin_commands({"plugin:test|emit", "plugin:test|echo", "plugin:test|reply"});
  app.register_plugin_command("plugin:test|emit",
                              [](framework::App& app, framework::InvokeRequest req, framework::Responder r) {
                                // The body is passed on unchanged as the event's payload, so raw
                                // bytes are refused.
                                if (req.body_kind != framework::BodyKind::Json) {
                                  r.reject(framework::json_quote("plugin:test|emit takes JSON arguments"));
                                  return;
                                }
                                app.emit(kTestEventName, req.body);
                                r.resolve("null");
                              });
  app.register_plugin_command("plugin:test|echo",
                              [](framework::App&, framework::InvokeRequest req, framework::Responder r) {
                                // Builds the answer as JSON text by hand. A byte body 0a ff from
                                // window "main" gives
                                // {"kind":"bytes","size":2,"hex":"0aff","window":"main"}; a JSON
                                // body has no "hex".
                                bool bytes = req.body_kind == framework::BodyKind::Bytes;
                                std::string out = bytes ? "{\"kind\":\"bytes\"" : "{\"kind\":\"json\"";
                                out += ",\"size\":" + std::to_string(req.body.size());
                                if (bytes) {
                                  static const char digits[] = "0123456789abcdef";
                                  std::string hex;
                                  // Unsigned, so that both halves of the byte index `digits`
                                  // within 0 to 15; a negative char would give a negative index.
                                  for (unsigned char c : req.body) {
                                    hex += digits[c >> 4];
                                    hex += digits[c & 15];
                                  }
                                  out += ",\"hex\":\"" + hex + "\"";
                                }
                                out += ",\"window\":" + framework::json_quote(req.window_label) + "}";
                                r.resolve(out);
                              });
  app.register_plugin_command("plugin:test|reply",
                              [](framework::App&, framework::InvokeRequest req, framework::Responder r) {
                                // Returns the body as it came, whichever kind it is.
                                r.resolve(req.body);
                              });
}

}  // namespace orvex::app
