// The console and network capture of the browser tabs: 10,000 recorded page
// events (console calls, exceptions, log entries, requests, responses,
// finished and failed loads), one {"method", "params"} line each, turned into
// capture entries by `capture_entry` (each line parsed, turned and written
// out as compact JSON), against `jq` running the same rules written in its own
// language over the same file, in the same run. Before timing, both outputs
// are compared line by line, so the two really produce the same entries.
// Target: at most 0.5 times jq's time.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "browser_view/capture.h"
#include "json/reader.h"
#include "json/writer.h"
#include "peer_timing.h"

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;

namespace {

// Generates a seeded stream of browser events as JSON lines, saves it with the jq program in a
// temporary directory, and turns that one file into entries by two routes, the library and jq. The
// generators share one random engine passed by reference, so adding or removing a draw changes the
// events that follow. main compares the two texts first and times both routes afterwards, even
// when they differ; the mismatch then shows in the report and in the exit status.
constexpr int kEvents = 10'000;

// The capture rules in jq. Objects come out with sorted keys (-S), as ours do.
const char* const kJqProgram = R"JQ(
def cut($n): if length > $n then .[:$n] + "…" else . end;
def str: if type == "string" then . else "" end;
def isint: type == "number" and . == floor;
def source($url; $line):
  if ($url | type) == "string" and ($url | length) > 0
  then ($url | cut(300)) + (if ($line | isint) then ":" + (($line + 1) | tostring) else "" end)
  else null end;
def props: map((if (.name | type) == "string" then .name else "?" end) + ": "
  + (if (.value | type) == "string" then .value elif (.type | type) == "string" then .type else "?" end));
def robj:
  if .type == "string" then (.value | str)
  elif (.unserializableValue | type) == "string" then .unserializableValue
  elif (.preview.properties | type) == "array" then
    (if .subtype == "array" then ["[", "]"] else ["{", "}"] end) as $b
    | $b[0] + (.preview.properties | props | join(", ")) + (if .preview.overflow == true then ", …" else "" end) + $b[1]
  elif has("value") then (.value | tojson)
  elif (.description | type) == "string" then .description
  elif (.type | type) == "string" then .type
  else "" end;
def headers:
  if type == "object" then
    (to_entries | sort_by(.key) | .[:80]
     | reduce .[] as $h ({}; .[$h.key | cut(200)] =
         (if ($h.key | ascii_downcase) as $k | ["authorization", "proxy-authorization", "cookie", "set-cookie"]
             | index([$k]) then "[redacted]"
          else ($h.value | (if type == "string" then . else tojson end) | cut(2000)) end)))
  else null end;
def console($level; $text; $source): {kind: "console", level: $level, text: ($text | cut(4000)), source: $source};
.params as $p
| if .method == "Log.entryAdded" then
    $p.entry as $e
    | console(if $e.level == "warning" then "warn" elif $e.level == "verbose" then "debug"
              elif $e.level == "error" then "error" else "info" end;
              $e.text | str; source($e.url; $e.lineNumber))
  elif .method == "Runtime.consoleAPICalled" then
    console(if $p.type == "error" or $p.type == "assert" then "error" elif $p.type == "warning" then "warn"
            elif $p.type == "info" then "info" elif $p.type == "debug" then "debug" else "log" end;
            if ($p.args | type) == "array" then ($p.args | map(robj) | join(" ")) else "" end;
            ($p.stackTrace.callFrames // [])[0] as $f | if $f == null then null else source($f.url; $f.lineNumber) end)
  elif .method == "Runtime.exceptionThrown" then
    $p.exceptionDetails as $d
    | console("error";
              if ($d.exception.description | type) == "string" then $d.exception.description
              elif ($d.text | type) == "string" then $d.text else "Uncaught error" end;
              source($d.url; $d.lineNumber))
  elif .method == "Network.requestWillBeSent" then
    $p.request as $r
    | {kind: "request", id: $p.requestId, method: $r.method, url: ($r.url | str | cut(2000)), type: $p.type,
       postData: (if ($r.postData | type) == "string" then ($r.postData | cut(8000)) else null end),
       headers: ($r.headers | headers)}
  elif .method == "Network.responseReceived" then
    $p.response as $r
    | {kind: "response", id: $p.requestId, status: $r.status, statusText: $r.statusText, mimeType: $r.mimeType,
       headers: ($r.headers | headers)}
  elif .method == "Network.loadingFinished" then {kind: "finished", id: $p.requestId, size: $p.encodedDataLength}
  elif .method == "Network.loadingFailed" then
    {kind: "failed", id: $p.requestId, error: $p.errorText, canceled: $p.canceled}
  else empty end
)JQ";

// Takes one draw from the engine. The pool must not be empty, because its size is the divisor, and
// repeating a word raises its share: with three "GET" and one "POST", about three requests in four
// are GET.
std::string pick(std::mt19937& rng, std::initializer_list<const char*> pool) {
  return *(pool.begin() + rng() % pool.size());
}

// Takes raw text and returns a complete JSON string, surrounding quotes included, so callers must
// not add quotes or escapes of their own.
std::string quoted(const std::string& s) {
  std::string out;
  orvex::json::append_quoted(out, s);
  return out;
}

std::string page_url(std::mt19937& rng, int i) {
  std::string url = "http://127.0.0.1:5173/" + pick(rng, {"src/app.tsx", "assets/index-3f2a.js", "api/items", "img/logo.png",
                                                          "src/components/Table.tsx", "fonts/inter.woff2"});
  // Event 250 is a console call, so its 2,500 extra characters land in a stack frame's address,
  // which the jq rules cut to 300. Event 42 takes the other branch and ends in
  // "?page=2&sort=name".
  if (i % 250 == 0) url += "?q=" + std::string(2500, 'x');  // past the address bound
  else if (i % 3 == 0) url += "?page=" + std::to_string(i % 40) + "&sort=name";
  return url;
}

// Builds the headers as JSON text in an order that is not alphabetical, so both sides have to sort
// the keys to agree.
std::string header_object(std::mt19937& rng, int i, bool response) {
  std::string out = "{";
  // The name is quoted here but the value is inserted as it stands, so it must already be valid
  // JSON. A size above 1 means that something follows the opening brace and a comma is due.
  auto add = [&](const std::string& name, const std::string& value) {
    if (out.size() > 1) out += ",";
    out += quoted(name) + ":" + value;
  };
  if (response) {
    add("Content-Type", quoted(pick(rng, {"application/json", "text/html; charset=utf-8", "image/png", "text/javascript"})));
    add("Content-Length", quoted(std::to_string(rng() % 90000)));
    add("Cache-Control", quoted("no-cache"));
    add("Date", quoted("Sat, 04 Jan 2025 10:1" + std::to_string(i % 10) + ":00 GMT"));
    // The value is random, yet the entry must show "[redacted]": the rules compare header names in
    // lower case, so the capitals here do not matter.
    add("Set-Cookie", quoted("session=" + std::to_string(rng()) + "; HttpOnly; Path=/"));
    add("ETag", quoted("W/\"" + std::to_string(rng()) + "\""));
    // Left unquoted on purpose: for event 6 the rules have to turn the number 6 into the text "6".
    add("X-Request-Count", std::to_string(i));  // a number as value
  } else {
    add("Accept", quoted("*/*"));
    add("Accept-Language", quoted("en-GB,en;q=0.9,de;q=0.8"));
    add("User-Agent", quoted("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15"));
    add("Referer", quoted("http://127.0.0.1:5173/"));
    add("Cookie", quoted("session=" + std::to_string(rng())));
    // Requests come from events ending in 4 or 5, so those ending in 5 carry this header and those
    // ending in 4 do not.
    if (i % 5 == 0) add("Authorization", quoted("Bearer eyJhbGciOiJIUzI1NiJ9." + std::to_string(rng())));
  }
  if (i % 400 == 0)  // past the header count bound
    for (int h = 0; h < 100; ++h) add("X-Extra-" + std::to_string(1000 + h), quoted("value " + std::to_string(h)));
  return out + "}";
}

// Returns one console argument, with the cases spread over the branches of robj in the jq program,
// whose order of tests decides which field is shown.
std::string remote_object(std::mt19937& rng, int i) {
  switch (rng() % 7) {
    // The dash, the accented letters and the emoji take several bytes in UTF-8 and must come
    // through both routes unchanged.
    case 0: return R"({"type":"string","value":"render took )" + std::to_string(rng() % 400) + R"( ms – déjà 🙂"})";
    // The description deliberately differs from the value: robj tests for a value first, so the
    // number is shown and the event index is not.
    case 1: return R"({"type":"number","value":)" + std::to_string(rng() % 100000) + R"(,"description":")" +
                   std::to_string(i) + R"("})";
    case 2: return R"({"type":"number","unserializableValue":"NaN","description":"NaN"})";
    // For event 10 this becomes "{id: 10, name: row, nested: object}"; the nested property has no
    // value, so its type stands in.
    case 3: return R"({"type":"object","className":"Object","description":"Object","preview":{"type":"object",)"
                   R"("overflow":false,"properties":[{"name":"id","type":"number","value":")" +
                   std::to_string(i) + R"("},{"name":"name","type":"string","value":"row"},{"name":"nested","type":"object"}]}})";
    // The J delimiter is needed because "Array(120)" followed by a quote would end a plain raw
    // string. The overflow flag adds a last item, giving "[0: 1, 1: 2, 2: 3, …]".
    case 4: return R"J({"type":"object","subtype":"array","className":"Array","description":"Array(120)","preview":)J"
                   R"({"type":"object","subtype":"array","overflow":true,"properties":[{"name":"0","type":"number","value":"1"},)"
                   R"({"name":"1","type":"number","value":"2"},{"name":"2","type":"number","value":"3"}]}})";
    // With neither value nor description, the type name itself is the text. The default case below
    // does have a value, null, which is written as "null".
    case 5: return R"({"type":"undefined"})";
    default: return R"({"type":"object","subtype":"null","value":null})";
  }
}

std::string stack(std::mt19937& rng, int i) {
  // Events divisible by 11 have no stack, which makes the entry's source null.
  if (i % 11 == 0) return "";
  // Starts with a comma because the caller splices it in after the timestamp. Line numbers count
  // from zero and the rules add one, so lineNumber 41 shows as ":42".
  return R"(,"stackTrace":{"callFrames":[{"functionName":"render","scriptId":"7","url":)" + quoted(page_url(rng, i)) +
         R"(,"lineNumber":)" + std::to_string(rng() % 900) + R"(,"columnNumber":12}]})";
}

// One recorded event per line, in the mix a busy development page produces.
std::string recorded_events() {
  // The fixed seed lets one build produce the same events on each run, which keeps its timings
  // comparable.
  std::mt19937 rng(27);
  std::string out;
  // Goes up by one per request, and later events reuse the latest value: events 4 and 5 get ids 1
  // and 2, and events 6 to 9 all refer to 2.
  int request = 0;
  for (int i = 0; i < kEvents; ++i) {
    std::string line;
    switch (i % 10) {
      case 0:
      case 1:
      case 2: {
        std::string args;
        int count = 1 + static_cast<int>(rng() % 4);
        for (int a = 0; a < count; ++a) args += (a ? "," : "") + remote_object(rng, i);
        // Event 970 is one that gets this argument; its 4,200 characters push the joined text over
        // the limit, so the cut and its ellipsis are exercised.
        if (i % 97 == 0) args += R"(,{"type":"string","value":")" + std::string(4200, 'y') + "\"}";  // past 4,000
        // "log" is listed twice to make it more frequent. "table" has no level of its own and
        // falls back to "log", while "assert" counts as "error".
        line = R"({"method":"Runtime.consoleAPICalled","params":{"type":")" +
               pick(rng, {"log", "log", "warning", "error", "info", "debug", "table", "assert"}) +
               R"(","args":[)" + args + "],\"executionContextId\":1,\"timestamp\":" + std::to_string(1700000000000 + i) +
               stack(rng, i) + "}}";
        break;
      }
      case 3:
        // Event 3 becomes an exception and events 13 and 23 become log entries, so one in three is
        // an exception. Its description wins over the plain "Uncaught" text.
        if (i % 3 == 0)
          line = R"({"method":"Runtime.exceptionThrown","params":{"timestamp":1,"exceptionDetails":{"exceptionId":)" +
                 std::to_string(i) + R"(,"text":"Uncaught","lineNumber":)" + std::to_string(rng() % 500) +
                 R"(,"columnNumber":3,"url":)" + quoted(page_url(rng, i)) +
                 R"J(,"exception":{"type":"object","subtype":"error","description":"TypeError: Cannot read properties of undefined (reading 'map')\n    at render (app.tsx:41:7)"}}}})J";
        else
          line = R"({"method":"Log.entryAdded","params":{"entry":{"source":"network","level":")" +
                 pick(rng, {"error", "warning", "verbose", "info"}) + R"(","text":"Failed to load resource: 404","url":)" +
                 quoted(page_url(rng, i)) + R"(,"timestamp":1}}})";
        break;
      case 4:
      case 5: {
        ++request;
        line = R"({"method":"Network.requestWillBeSent","params":{"requestId":")" + std::to_string(request) +
               R"(","loaderId":"1","documentURL":"http://127.0.0.1:5173/","type":")" +
               pick(rng, {"Document", "Script", "Fetch", "XHR", "Image", "Stylesheet", "Font"}) +
               R"(","timestamp":1,"request":{"url":)" + quoted(page_url(rng, i)) + R"(,"method":")" +
               pick(rng, {"GET", "GET", "GET", "POST"}) + "\"" +
               (i % 7 == 0 ? R"(,"postData":"{\"query\":\"items\",\"limit\":50}")" : "") +
               R"(,"headers":)" + header_object(rng, i, false) + "}}}";
        break;
      }
      case 6:
      case 7:
        line = R"({"method":"Network.responseReceived","params":{"requestId":")" + std::to_string(request) +
               R"(","type":"Fetch","timestamp":1,"response":{"url":)" + quoted(page_url(rng, i)) +
               R"(,"status":)" + pick(rng, {"200", "200", "304", "404", "500"}) + R"(,"statusText":"OK","mimeType":")" +
               pick(rng, {"application/json", "text/html", "image/png"}) + R"(","headers":)" +
               header_object(rng, i, true) + "}}}";
        break;
      case 8:
        line = R"({"method":"Network.loadingFinished","params":{"requestId":")" + std::to_string(request) +
               R"(","timestamp":1,"encodedDataLength":)" + std::to_string(rng() % 200000) + "}}";
        break;
      default:
        // Event 9 gives 9 / 10 = 0 and so dataReceived, event 19 gives 1 and so loadingFailed. The
        // jq rules have no branch for dataReceived, so these 500 events must yield no entry on
        // either side.
        line = (i / 10) % 2 ? R"({"method":"Network.loadingFailed","params":{"requestId":")" + std::to_string(request) +
                           R"(","timestamp":1,"type":"Fetch","errorText":"Could not connect to server","canceled":false}})"
                     : R"({"method":"Network.dataReceived","params":{"requestId":")" + std::to_string(request) +
                           R"(","timestamp":1,"dataLength":100,"encodedDataLength":100}})";
    }
    // The newline ends the record, so an event must not contain a raw one; the line break in the
    // exception text is a JSON escape, backslash and n, and stays within its line.
    out += line;
    out += '\n';
  }
  return out;
}

// Our side: every line parsed, turned into its entry and written out.
std::string our_entries(const std::string& lines) {
  std::string out;
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    auto parsed = orvex::json::parse(std::string_view(lines).substr(at, end - at));
    // Moves on before the checks below, because their continue would otherwise return to the same
    // line for ever.
    at = end + 1;
    if (!parsed.ok()) continue;
    const orvex::json::Value& event = parsed.value();
    const orvex::json::Value* method = event.find("method");
    const orvex::json::Value* params = event.find("params");
    if (!method || !method->if_string() || !params) continue;
    auto entry = orvex::browser_view::capture_entry(*method->if_string(), *params);
    if (!entry) continue;
    out += orvex::json::to_text(*entry);
    out += '\n';
  }
  return out;
}

// Expects capture.jq in the same directory as the event file. A failing command gives an empty
// string, which main treats as a mismatch.
std::string jq_entries(const fs::path& file, const fs::path& out) {
  std::string command = "jq -S -c -f '" + (file.parent_path() / "capture.jq").string() + "' '" + file.string() +
                        "' > '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/orvex-capture-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  const fs::path events = dir / "events.jsonl";
  const fs::path ours_out = dir / "ours.jsonl";
  const std::string lines = recorded_events();
  // The temporary stream is closed at the end of the statement, so the whole file is on disk
  // before either side reads it.
  std::ofstream(events, std::ios::binary) << lines;
  std::ofstream(dir / "capture.jq", std::ios::binary) << kJqProgram;

  // Reads and writes files inside the measured work, because jq also has to read its input and
  // write its output.
  auto read_and_turn = [&] {
    std::ifstream in(events, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(ours_out, std::ios::binary) << our_entries(text.str());
  };

  // The same entries on both sides, line for line.
  read_and_turn();
  std::ifstream ours_in(ours_out, std::ios::binary);
  std::stringstream ours_text;
  ours_text << ours_in.rdbuf();
  const std::string theirs = jq_entries(events, dir / "jq.jsonl");
  int status = 0;
  // The test for empty output matters by itself: if jq failed and our side also produced nothing,
  // the two texts would be equal.
  if (theirs.empty() || theirs != ours_text.str()) {
    std::istringstream a(ours_text.str()), b(theirs);
    std::string la, lb;
    // The single | makes both reads happen on each turn; with || the second text would not advance
    // until the first had ended. Once one side runs out, its line is empty and the next extra line
    // of the other is reported.
    for (int n = 1; static_cast<bool>(std::getline(a, la)) | static_cast<bool>(std::getline(b, lb)); ++n)
      if (la != lb) {
        std::printf("capture_entry: line %d differs\n  ours: %.300s\n  jq:   %.300s\n", n, la.c_str(), lb.c_str());
        break;
      }
    status = 1;
  }

  // Names the same program and event file that the comparison used, so the timed rules are the
  // compared ones, but needs no shell or output file.
  const std::vector<std::string> jq = {"jq", "-S", "-c", "-f", (dir / "capture.jq").string(), events.string()};
  const double ours_s = median_of(9, read_and_turn);
  const double jq_s = median_of(5, [&] { run_quietly(jq, 0); });
  std::size_t entries = 0;
  // Each entry is compact JSON on a line of its own, so newlines count entries: 10,000 events less
  // the 500 dataReceived ones should give 9,500.
  for (char c : ours_text.str()) entries += c == '\n';
  std::printf("capture_entry over %d recorded page events (%zu entries, %.1f MB)\n", kEvents, entries,
              lines.size() / 1e6);
  std::printf("  capture_entry (parse, turn, write)   %8.4f s\n", ours_s);
  std::printf("  jq -S -c -f capture.jq                %8.4f s\n", jq_s);
  std::printf("  ratio to jq                           %.3fx   (target <= 0.5x)%s\n", ours_s / jq_s,
              status ? "   OUTPUTS DIFFER" : "");
  // Reached after a mismatch as well, so the directory is removed in both cases and the printed
  // line is what remains to go by.
  fs::remove_all(dir);
  return status;
}
