// Reading a link preview's five fields (title, description, site name, image
// reference, icon link) from a 512 KiB page, against Python's html.parser
// extracting the same five from the same page in the same run. The Python
// side is timed inside the interpreter, so its start-up is not counted.
#include <cstdio>
#include <fstream>
#include <string>

#include "link_preview/page_reader.h"
#include "peer_timing.h"

namespace {

// Puts all five fields in the head and fills the body with numbered rows up to about the asked
// size, so a reader that goes through the whole page meets mostly text it has no use for.
std::string page_of(std::size_t bytes) {
  std::string page =
      "<!doctype html><html><head><meta charset=utf-8><title>Release notes &amp; changes</title>"
      "<meta property=\"og:title\" content=\"Release notes\"><meta name=\"description\" content=\"What changed in this "
      "release, &quot;in short&quot;.\"><meta property=\"og:site_name\" content=\"Example Docs\">"
      "<meta property=\"og:image\" content=\"/img/cover.png\"><link rel=\"stylesheet\" href=\"/s.css\">"
      "<link rel=\"icon\" href=\"/favicon.png\"></head><body>";
  // The size is unsigned, so bytes must be at least 64 or the subtraction wraps round and the loop
  // does not end. For 512 KiB, rows are added until the page holds 524,224 bytes.
  for (int i = 0; page.size() < bytes - 64; ++i)
    page += "<div class=\"row\" data-i=\"" + std::to_string(i) +
            "\"><p>Some <a href=\"/p/" + std::to_string(i) + "\">linked</a> text &amp; more text here.</p></div>\n";
  page += "</body></html>";
  return page;
}

// Times the parse and the picking of fields, but not the reading of the file. The median, in
// seconds, is the single thing printed, because the caller reads one number from the pipe; with 9
// runs it is the sorted entry at index 4.
constexpr const char* kPython = R"PY(
import sys, time
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.meta = {}; self.icon = None; self.in_title = False; self.title = ''
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'meta':
            key = (a.get('property') or a.get('name') or '').lower()
            if key and a.get('content') and key not in self.meta: self.meta[key] = a['content']
        elif tag == 'link' and self.icon is None and 'icon' in (a.get('rel') or '').lower().split():
            self.icon = a.get('href')
        elif tag == 'title': self.in_title = True
    def handle_endtag(self, tag):
        if tag == 'title': self.in_title = False
    def handle_data(self, data):
        if self.in_title: self.title += data
page = open(sys.argv[1], encoding='utf-8').read()
runs = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    r = Reader(); r.feed(page); r.close()
    fields = (r.meta.get('og:title') or r.title, r.meta.get('description'), r.meta.get('og:site_name'), r.meta.get('og:image'), r.icon)
    runs.append(time.perf_counter() - start)
runs.sort()
print(runs[len(runs) // 2])
)PY";

}  // namespace

int main() {
  using namespace orvex;
  constexpr int kRuns = 9;
  const std::string page = page_of(512 * 1024);
  const std::string file = "/tmp/orvex_link_preview_bench_" + std::to_string(getpid()) + ".html";
  // The stream is a temporary, so the page is flushed and closed before Python opens it.
  std::ofstream(file, std::ios::binary) << page;

  std::size_t found = 0;
  double ours = bench::median_of(kRuns, [&] {
    auto r = link_preview::read_page(page);
    // Counting the fields uses the result of each parse, and the printed count shows whether the
    // reader really found all five.
    found = r.title.has_value() + r.description.has_value() + r.site_name.has_value() + r.image_reference.has_value() +
            r.icon_link.has_value();
  });

  double peer = -1;
  // The script travels in an environment variable, so its quotes and line breaks need no shell
  // escaping. After -c the file becomes argv[1] and the run count argv[2].
  std::string command = "python3 -c \"$ORVEX_BENCH_PY\" " + file + " " + std::to_string(kRuns);
  setenv("ORVEX_BENCH_PY", kPython, 1);
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // popen starts a shell and can succeed even when python3 is missing. No number can be read
    // then, and peer stays at -1 to mark the failure.
    if (std::fscanf(pipe, "%lf", &peer) != 1) peer = -1;
    pclose(pipe);
  }
  std::remove(file.c_str());

  std::printf("link_preview_reader_bench (%zu KiB page, median of %d, %zu of 5 fields found)\n", page.size() / 1024, kRuns, found);
  std::printf("  %-36s %9.3f ms\n", "read_page", ours * 1000);
  if (peer < 0) {
    std::printf("  %-36s failed\n", "python3 html.parser");
    return 1;
  }
  std::printf("  %-36s %9.3f ms\n", "python3 html.parser", peer * 1000);
  // A ratio above the target still exits with 0; only a failed Python run gives 1.
  std::printf("  ratio                                %8.3fx   (target <= 0.5x)\n", ours / peer);
  return 0;
}
