// ClickUp attachment upload, download into the cache and save, against
// loopback servers (two hosts for redirects that leave ClickUp).
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>

#include "clickup/clickup_attachments.h"
#include "clickup/clickup_fixture.h"
#include "common/base64.h"
#include "framework/user_chosen_paths.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::clickup {
namespace {

namespace fs = std::filesystem;

// Runs the attachment commands against local servers and compares their JSON replies, the requests
// sent and the files left on disk. Name and type cleaning is tested directly, without a
// connection. The command tests set the servers' replies first, call a command, then look at the
// recorded requests. A download first asks for the task to find the attachment's URL and size, and
// that size decides whether the cached copy is used, so the steps of the download test depend on
// the file left by the step before.
json::Value parse(const std::string& text) { return json::parse(text).value(); }
// The message is inserted without escaping, so it must hold no quotes or backslashes.
std::string invalid(const std::string& m) { return R"({"kind":"invalid","message":")" + m + "\"}"; }
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ClickupAttachmentNames, UploadAndCacheNamesAreCleaned) {
  struct Upload {
    std::string given, sent;
  } uploads[] = {{"C:\\Users\\me\\report.pdf", "report.pdf"}, {"dir/", "attachment"}, {"..", "attachment"},
                 {" . env ", "env"},                          {"a\x01" "b.txt", "ab.txt"}, {std::string(300, 'x'), std::string(200, 'x')}};
  // Only the part after the last slash or backslash is kept. Control characters go, as do spaces
  // and dots around the name; if nothing remains the name is "attachment". 300 characters are cut
  // to 200.
  for (const Upload& u : uploads) EXPECT_EQ(clean_upload_file_name(u.given), u.sent) << u.given;
  // A quote in the file name becomes an apostrophe, since it would end the quoted value early. The
  // expected text is built with its length, 143, because the content holds a zero byte at which a
  // plain literal would stop.
  EXPECT_EQ(build_attachment_multipart("----orvexB", "re\"port.pdf", "application/pdf", std::string("h\0i", 3)),
            std::string("------orvexB\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"re'port.pdf\"\r\n"
                        "Content-Type: application/pdf\r\n\r\nh\0i\r\n------orvexB--\r\n", 143));
  EXPECT_EQ(upload_mime_type(std::nullopt), "application/octet-stream");
  EXPECT_EQ(upload_mime_type(""), "application/octet-stream");
  EXPECT_EQ(upload_mime_type(std::string(101, 'a')), "application/octet-stream");
  // A line break in the type would begin a header of its own inside the part, so the whole type is
  // replaced by the default.
  EXPECT_EQ(upload_mime_type("text/plain\r\nX: y"), "application/octet-stream");
  EXPECT_EQ(upload_mime_type("text/plain; charset=utf-8"), "text/plain; charset=utf-8");

  struct Cached {
    std::string title, extension, id, name;
  } cached[] = {
      {"a/b:c", "", "A1", "a_b_c"},
      {"  notes.txt . . ", "txt", "A1", "notes.txt"},
      {".env", "pdf", "A1", "attachment-A1.pdf"},
      {"", "tar.gz", "A1", "attachment-A1.targz"},
      {"", "pdf", "x.pdf", "attachment-x.pdf"},
      {"README", "md", "A1", "README"},
      {std::string(146, 'n') + ".pdf", "pdf", "A1", std::string(116, 'n') + ".pdf"},
      {std::string(134, 'n') + ".abcdefghijklmn", "", "A1", std::string(120, 'n')},
  };
  // A usable title wins over the extension field, so README stays as it is. Empty and hidden
  // titles fall back to the id, without doubling a .pdf it already has. Names are cut to 120: 116
  // letters plus ".pdf" keep the extension, but a 14-letter ending is too long to count as one and
  // is cut off.
  for (const Cached& c : cached) EXPECT_EQ(attachment_file_name(c.title, c.extension, c.id), c.name) << c.title;
  // The id becomes a folder name in the cache, so "." and ".." are refused, while "..." is an
  // ordinary name and passes.
  EXPECT_TRUE(clickup_check_attachment_id("...").ok());
  for (std::string bad : {std::string("."), std::string(".."), std::string(81, 'a'), std::string("a/b"), std::string("")})
    EXPECT_FALSE(clickup_check_attachment_id(bad).ok()) << bad;
}

class ClickupAttachments : public test::ClickupFixture {
 protected:
  fs::path cache() const { return home / ".cache" / "com.orvex.desktop" / "clickup-attachments"; }
  std::string upload(const std::string& args) { return fails("clickup_upload_attachment", args); }
  // Creates a file of the given size and notes it as opened by the user; without that note an
  // upload from a path is refused.
  fs::path picked(const std::string& name, std::size_t size) {
    fs::path p = home / name;
    std::ofstream(p, std::ios::binary) << std::string(size, 'z');
    framework::note_opened_path(p.string());
    return p;
  }
};

TEST_F(ClickupAttachments, UploadChecksItsSourceAndSendsOneMultipartPart) {
  // Neither source and both sources give the same message. In the second call the empty data
  // string still counts as given.
  EXPECT_EQ(upload(R"({"taskId":"t1","name":"a"})"), invalid("Send a path or data, not both."));
  EXPECT_EQ(upload(R"({"taskId":"t1","path":"/x","data":"","name":"a"})"), invalid("Send a path or data, not both."));
  // The folder was never noted as picked, yet the message is about the folder, so that check comes
  // before the one for picked files.
  EXPECT_EQ(upload("{\"taskId\":\"t1\",\"path\":\"" + home.path().string() + "\",\"name\":\"a\"}"),
            invalid("Pick a file, not a folder."));
  fs::path big = picked("big.bin", kLargestUpload + 1);
  EXPECT_EQ(upload("{\"taskId\":\"t1\",\"path\":\"" + big.string() + "\",\"name\":\"a\"}"),
            invalid("Files must be 25 MB or smaller."));
  fs::path unpicked = home / "secret.txt";
  std::ofstream(unpicked) << "s";
  EXPECT_EQ(upload("{\"taskId\":\"t1\",\"path\":\"" + unpicked.string() + "\",\"name\":\"a\"}"),
            invalid("Pick that file again to attach it."));
  // Strict base64: even a line feed at the end is refused.
  EXPECT_EQ(upload(R"({"taskId":"t1","data":"aGk=\n","name":"a"})"), invalid("That file couldn't be read."));
  // This input is valid, so it gets as far as the missing connection. The count below confirms
  // that none of these refusals sent a request.
  EXPECT_EQ(upload(R"({"taskId":"t1","data":"aGk=","name":"a"})"), R"({"kind":"notConnected"})");
  EXPECT_EQ(request_count(), 0u);

  connect();
  reply("POST /api/v2/task/t1/attachment", 200, R"({"id":"att1","title":"report.pdf","extra":1})");
  // The folder part of the name is removed and its quote replaced before sending. From the answer
  // only id and title are passed on; "extra" is dropped.
  EXPECT_EQ(call("clickup_upload_attachment",
                 R"({"taskId":"t1","data":"aGk=","name":"C:\\Users\\me\\re\"port.pdf","mime":"application/pdf"})"),
            R"({"id":"att1","title":"report.pdf"})");
  test::TrackerRequest sent = requests().back();
  std::smatch m;
  std::string type = sent.header("Content-Type");
  ASSERT_TRUE(std::regex_match(type, m, std::regex("multipart/form-data; boundary=(----orvex[0-9a-f]{32})")));
  std::string b = m[1];
  {
    std::lock_guard lock(replies_mutex);
    ASSERT_EQ(last_files.size(), 1u);
    const auto& part = last_files.begin()->second;
    EXPECT_EQ(part.name, "attachment");
    EXPECT_EQ(part.filename, "re'port.pdf");
    EXPECT_EQ(part.content_type, "application/pdf");
    EXPECT_EQ(part.content, "hi");
  }
  EXPECT_EQ(sent.header("Authorization"), "pk_1");

  // Exactly the limit is accepted; the refused file above was one byte larger.
  fs::path exact = picked("exact.bin", kLargestUpload);
  // A number as id and a missing title both come back as empty strings, not as an error.
  reply("POST /api/v2/task/t1/attachment", 200, R"({"id":7})");
  EXPECT_EQ(call("clickup_upload_attachment", "{\"taskId\":\"t1\",\"path\":\"" + exact.string() + "\",\"name\":\"e\"}"),
            R"({"id":"","title":""})");
  std::string second = requests().back().header("Content-Type");
  // The header differs although both uploads are multipart, because each one gets a new random
  // boundary.
  EXPECT_NE(second, type);
  std::lock_guard lock(replies_mutex);
  EXPECT_EQ(last_files.begin()->second.content.size(), kLargestUpload);
}

TEST_F(ClickupAttachments, DownloadCachesRedirectsAndSaves) {
  test::HttpsServer other(&https);
  std::vector<std::string> other_auth;
  std::mutex other_mutex;
  // Records the Authorization header of each request, so the test can see whether the token
  // followed a redirect to this host.
  other.server().Get("/file", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(other_mutex);
    other_auth.push_back(req.get_header_value("Authorization"));
    res.set_content("from-other", "application/octet-stream");
  });
  other.start();
  std::string other_host = "https://localhost:" + other.origin().substr(other.origin().rfind(':') + 1);
  connect();
  // The entry a0 comes first and has no title or URL, so the attachment has to be found by its id.
  // The extra text goes behind the URL and is used for the size field.
  auto task_with = [&](const std::string& url, const std::string& extra = "") {
    reply("GET /api/v2/task/t1", 200,
          R"({"attachments":[{"id":"a0"},{"id":"A1","title":"Spec.pdf","url":")" + url + "\"" + extra + "}]}");
  };
  const std::string args = R"({"taskId":"t1","attachmentId":"A1"})";

  task_with(https.origin() + "/files/spec");
  reply("GET /files/spec", 200, "pdf-bytes");
  auto file = parse(call("clickup_download_attachment", args));
  fs::path cached = cache() / "t1" / "A1" / "Spec.pdf";
  EXPECT_EQ(file["path"].as_string(), cached.string());
  EXPECT_EQ(file["name"].as_string(), "Spec.pdf");
  EXPECT_EQ(file["size"].as_uint(), 9u);
  EXPECT_EQ(requests().back().header("Authorization"), "pk_1");

  // ClickUp's size matching the cached copy: no download.
  task_with(https.origin() + "/files/spec", R"(,"size":"9")");
  forget_requests();
  call("clickup_download_attachment", args);
  // The single request is the task lookup. The size "9" is accepted as text and equals the 9
  // cached bytes, so the file is not fetched.
  EXPECT_EQ(request_count(), 1u);
  // Another size: downloaded again and replaced.
  task_with(https.origin() + "/files/spec", R"(,"size":4)");
  reply("GET /files/spec", 200, "new!");
  EXPECT_EQ(parse(call("clickup_download_attachment", args))["size"].as_uint(), 4u);
  EXPECT_EQ(read_all(cached), "new!");

  // 403 with the token: one more try without it.
  reply("GET /files/denied", 403, "");
  // Size 1 differs from the 4 cached bytes and so forces a download; later steps choose their
  // sizes for the same reason.
  task_with(https.origin() + "/files/denied", R"(,"size":1)");
  forget_requests();
  EXPECT_EQ(fails("clickup_download_attachment", args), R"({"kind":"forbidden"})");
  // The three requests are the task, the file with the token and the file without it. The failure
  // leaves the old cached copy in place.
  ASSERT_EQ(request_count(), 3u);
  EXPECT_EQ(requests()[1].header("Authorization"), "pk_1");
  EXPECT_EQ(requests()[2].header("Authorization"), "");
  EXPECT_EQ(read_all(cached), "new!");

  // A redirect to another https host goes without the token.
  reply("GET /files/moved", 302, "", {{"Location", other_host + "/file"}});
  task_with(https.origin() + "/files/moved", R"(,"size":10)");
  EXPECT_EQ(parse(call("clickup_download_attachment", args))["size"].as_uint(), 10u);
  ASSERT_EQ(other_auth.size(), 1u);
  EXPECT_EQ(other_auth[0], "");
  // To http, or a sixth redirect: server.
  reply("GET /files/plain", 302, "", {{"Location", "http://127.0.0.1:1/x"}});
  task_with(https.origin() + "/files/plain", R"(,"size":11)");
  EXPECT_EQ(fails("clickup_download_attachment", args), R"({"kind":"server"})");
  // Each address points to the next, up to r6. Starting at r0 takes six redirects and fails;
  // starting at r1 takes five and succeeds.
  for (int i = 0; i < 6; ++i)
    reply("GET /files/r" + std::to_string(i), 302, "", {{"Location", "/files/r" + std::to_string(i + 1)}});
  reply("GET /files/r6", 200, "x");
  task_with(https.origin() + "/files/r0", R"(,"size":11)");
  EXPECT_EQ(fails("clickup_download_attachment", args), R"({"kind":"server"})");
  task_with(https.origin() + "/files/r1", R"(,"size":1)");
  EXPECT_EQ(parse(call("clickup_download_attachment", args))["size"].as_uint(), 1u);
  task_with("http://127.0.0.1/x");
  EXPECT_EQ(fails("clickup_download_attachment", args), R"({"kind":"notFound"})");
  EXPECT_EQ(fails("clickup_download_attachment", R"({"taskId":"t1","attachmentId":"nope"})"), R"({"kind":"notFound"})");
  EXPECT_EQ(fails("clickup_download_attachment", R"({"taskId":"t1","attachmentId":".."})"),
            invalid("That isn't a ClickUp attachment."));
  // The refusals since the last good download have not touched the cached file.
  EXPECT_EQ(read_all(cached), "x");

  // Saving goes only to the destination chosen in the save dialog.
  task_with(https.origin() + "/files/spec", R"(,"size":4)");
  reply("GET /files/spec", 200, "new!");
  fs::path dest = home / "saved.pdf";
  auto save = [&](const std::string& to) {
    return "{\"taskId\":\"t1\",\"attachmentId\":\"A1\",\"destination\":" + json::to_text(json::Value(to)) + "}";
  };
  // A relative name, an existing folder and a path ending in ".." are refused. The last one, dest,
  // is a good path but has not been noted as chosen in the save dialog yet; the same path works
  // once it has.
  for (std::string bad : {std::string("saved.pdf"), home.path().string(), (home / "..").string(), dest.string()})
    EXPECT_EQ(fails("clickup_save_attachment", save(bad)), invalid("Pick a file name to save to.")) << bad;
  framework::note_save_path(dest.string());
  EXPECT_EQ(call("clickup_save_attachment", save("  " + dest.string() + " ")), "null");
  EXPECT_EQ(read_all(dest), "new!");
  // This path has been noted, so it passes the check and fails only at writing, because its folder
  // doesn't exist.
  framework::note_save_path((home / "missing" / "a.pdf").string());
  EXPECT_EQ(fails("clickup_save_attachment", save((home / "missing" / "a.pdf").string())),
            invalid("Couldn't save the file there."));
}

TEST_F(ClickupAttachments, OversizedDownloadsAreRefusedAndParallelOnesStayWhole) {
  connect();
  https.server().Get("/big/huge", [](const httplib::Request&, httplib::Response& res) {
    // The body is one byte over the limit and is produced in chunks of at most 64 KiB, so the test
    // needn't hold it in memory.
    res.set_content_provider(kLargestDownload + 1, "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::string chunk(std::min<std::size_t>(length, 65536), 'h');
                               (void)offset;
                               return sink.write(chunk.data(), chunk.size());
                             });
  });
  reply("GET /api/v2/task/t2", 200, R"({"attachments":[{"id":"H","title":"huge.bin","url":")" + https.origin() + R"(/big/huge"}]})");
  EXPECT_EQ(fails("clickup_download_attachment", R"({"taskId":"t2","attachmentId":"H"})"),
            invalid("That file is too large to download here. Open it in ClickUp."));
  // A refused download must not leave a partial file under the final name, where it could be taken
  // for a cached copy.
  EXPECT_FALSE(fs::exists(cache() / "t2" / "H" / "huge.bin"));

  std::string content(2'000'000, 'p');
  reply("GET /files/p", 200, content);
  // Size 1 never equals the 2,000,000 bytes served, so neither call can be satisfied by the copy
  // the other has cached.
  reply("GET /api/v2/task/t3", 200, R"({"attachments":[{"id":"P","title":"p.bin","size":1,"url":")" + https.origin() + R"(/files/p"}]})");
  auto one = std::async(std::launch::async, [&] { return test::invoke_command(states, "clickup_download_attachment", R"({"taskId":"t3","attachmentId":"P"})"); });
  auto two = std::async(std::launch::async, [&] { return test::invoke_command(states, "clickup_download_attachment", R"({"taskId":"t3","attachmentId":"P"})"); });
  EXPECT_TRUE(one.get().ok);
  EXPECT_TRUE(two.get().ok);
  EXPECT_EQ(read_all(cache() / "t3" / "P" / "p.bin"), content);
  std::size_t files = 0;
  // Counts every regular file in the folder, so a leftover temporary file from either download
  // would make the total more than 1.
  for (const auto& entry : fs::directory_iterator(cache() / "t3" / "P")) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace orvex::clickup
