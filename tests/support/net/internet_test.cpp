// The HTTP client against a loopback server the test starts (127.0.0.1 only).
#include <gtest/gtest.h>

#include "support/net/internet.h"
#include "tests/common/test_support.h"
#include "tests/doubles/loopback_http.h"

using namespace rxtest;

// Letters, digits and - . _ ~ pass as they are; every other byte, a high one and the percent sign
// included, becomes % and two lower-case hex digits, and empty input gives empty output.
TEST(UrlEncode, OnlyUnreservedCharactersStay) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b/c", "a%20b%2fc"}, {"AZaz09-._~", "AZaz09-._~"}, {"\xC1", "%c1"}, {"", ""}, {"100%", "100%25"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UrlEncode(in), out) << in;
}

TEST(Multipart, FieldsInKeyOrderThenFilesThenTheClosingBoundary) {
  TempDir dir;
  // Binary content with a NUL and a CRLF is copied into its part unchanged, with no encoding.
  WriteFileBytes(dir / "one.bin", std::string("\x00\x01\r\n", 4));
  WriteFileBytes(dir / "two.txt", "2");
  // The fields are given out of key order; the body lists them sorted by key, with values
  // URL-encoded, so x y becomes x%20y.
  FormFields fields = {{"b", "x y"}, {"a", "1"}};
  FormFiles files;
  // Both entries under f are kept and come out in the order they were added, after e, which sorts
  // first.
  files.emplace("f", cFILEINFO{"second.txt", dir / "two.txt"});
  files.emplace("e", cFILEINFO{"first.bin", dir / "one.bin"});
  files.emplace("f", cFILEINFO{"third.txt", dir / "two.txt"});
  const std::string b = "---------------1a2b3c1a2b3c";
  EXPECT_EQ(MultipartBody(b, fields, files),
            "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + "--" + b +
                "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\nx%20y\r\n" + "--" + b +
                "\r\nContent-Disposition: form-data; name=\"e\"; filename=\"first.bin\"\r\n" +
                "Content-Type: application/octet-stream\r\n\r\n" + std::string("\x00\x01\r\n", 4) + "\r\n" + "--" + b +
                "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"second.txt\"\r\n" +
                "Content-Type: application/octet-stream\r\n\r\n2\r\n" + "--" + b +
                "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"third.txt\"\r\n" +
                "Content-Type: application/octet-stream\r\n\r\n2\r\n" + "--" + b + "--");
  // With no fields and no files only the closing boundary remains.
  EXPECT_EQ(MultipartBody(b, {}, {}), "--" + b + "--");
}

TEST(HttpGet, AnswersStatusesAndBrokenConnections) {
  cLOOPBACKHTTP server;
  iCINTERNET http;
  ASSERT_TRUE(http.isOpen) << http.errorText;
  const struct {
    int status;
    std::string body;
    bool ok;
  } cases[] = {
      {200, "NerivoxPro v.2.0.4.5", true},
      {200, "", true},
      {200, std::string("a\0b\0c", 5), true},
      {200, std::string(3 * 1024 * 1024, 'z'), true},
      {404, "missing", false},
      {500, "broken", false},
  };
  for (const auto& c : cases) {
    server.setStatus(c.status);
    server.setBody(c.body);
    // OpenGetUrl succeeds only for status 200, but the status is recorded either way.
    EXPECT_EQ(http.OpenGetUrl(server.url().c_str()), c.ok) << c.status;
    EXPECT_EQ(http.httpStatus, c.status);
    if (!c.ok) {
      // An HTTP error status is no Windows error, so lastError is -1 and the text names the
      // status.
      EXPECT_EQ(http.lastError, -1);
      EXPECT_EQ(http.errorText, "HttpQueryInfo got error status: " + std::to_string(c.status));
      continue;
    }
    AnsiString body;
    EXPECT_TRUE(http.ReadData(body));
    EXPECT_EQ(body, c.body);
  }
  // An answer that ends before its announced length: a failed or a short read, never a crash.
  server.setStatus(200);
  server.setBody(std::string(200000, 'q'));
  // The server announces 200000 bytes and drops the connection partway; a failed open and a short
  // body are both accepted.
  server.setCloseEarly(true);
  if (http.OpenGetUrl(server.url().c_str())) {
    AnsiString body;
    http.ReadData(body);
    EXPECT_LT(body.size(), 200000u);
  }
  server.setCloseEarly(false);
  // Despite a 500 ms stall all 5000 bytes arrive, and the last total given to onProgress equals
  // that size.
  server.setStallMs(500);
  TMemoryStream stream;
  int progress = 0;
  http.onProgress = [&](int total) { progress = total; };
  server.setBody(std::string(5000, 's'));
  ASSERT_TRUE(http.OpenGetUrl(server.url().c_str()));
  EXPECT_TRUE(http.ReadData(stream));
  EXPECT_EQ(stream.Size(), 5000u);
  EXPECT_EQ(progress, 5000);
}

TEST(HttpGet, ARefusedPortFailsAtOnce) {
  int port;
  {
    // The server is started only to get a free port and closed at once, so that port then refuses
    // connections.
    cLOOPBACKHTTP closed;
    port = closed.port();
  }
  iCINTERNET http;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/echo";
  EXPECT_FALSE(http.OpenGetUrl(url.c_str()));
  EXPECT_EQ(http.lastError, 12029);  // ERROR_INTERNET_CANNOT_CONNECT
  EXPECT_EQ(http.errorText, "InternetOpenUrl error 12029");
  EXPECT_EQ(http.httpStatus, 0);
  // A string that is no URL fails while the URL is parsed, before any connection, and the code
  // follows in the text.
  EXPECT_FALSE(http.OpenGetUrl("not a url"));
  EXPECT_EQ(http.errorText.rfind("InternetCrackUrl error ", 0), 0u);
}

TEST(HttpPost, TheFormIsSentAsWrittenAndAnsweredStatusesCount) {
  TempDir dir;
  WriteFileBytes(dir / "doc.txt", "DOC");
  cLOOPBACKHTTP server;
  server.setBody("stored");
  iCINTERNET http;
  FormFiles files;
  files.emplace("upload", cFILEINFO{"doc.txt", dir / "doc.txt"});
  // The query part is dropped from the request line, and the field value 09 9 is sent encoded.
  ASSERT_TRUE(http.OpenPostUrl(server.url("/up?ignored=1").c_str(), {{"afm", "09 9"}}, files)) << http.errorText;
  AnsiString answer;
  EXPECT_TRUE(http.ReadData(answer));
  EXPECT_EQ(answer, "stored");
  const std::string request = server.lastRequest();
  EXPECT_EQ(request.rfind("POST /up HTTP/1.1\r\n", 0), 0u) << request;
  // The header as the form sends it: fifteen dashes and the tick count twice, in lower-case hex.
  const size_t at = request.find("\r\nContent-Type: ");
  ASSERT_NE(at, std::string::npos) << request;
  // The header runs from after the CRLF before Content-Type up to the next CRLF.
  const std::string header = request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
  const std::string prefix = "Content-Type: multipart/form-data; boundary=" + std::string(15, '-');
  ASSERT_EQ(header.rfind(prefix, 0), 0u) << header;
  const std::string hex = header.substr(prefix.size());
  ASSERT_EQ(hex.size() % 2, 0u) << hex;
  EXPECT_GE(hex.size(), 2u);
  // An even length alone does not prove the repetition, so the two halves are compared.
  EXPECT_EQ(hex.substr(0, hex.size() / 2), hex.substr(hex.size() / 2)) << hex;
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  EXPECT_NE(hex[0], '0') << hex;  // no leading zeros: "%lx"
  const std::string boundary = std::string(15, '-') + hex;
  EXPECT_NE(request.find("User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.0; Trident/5.0; BOIE9;ENGB)"),
            std::string::npos);
  const std::string body = request.substr(request.find("\r\n\r\n") + 4);
  // The body must equal what MultipartBody builds for the same boundary, fields and files.
  EXPECT_EQ(body, MultipartBody(boundary, {{"afm", "09 9"}}, files));

  server.setStatus(500);
  // An empty form is still sent as a closing boundary, as the final two dashes show; a 500 answer
  // here leaves lastError 0, unlike the -1 of a GET.
  EXPECT_FALSE(http.OpenPostUrl(server.url("/up").c_str(), {}, {}));
  EXPECT_EQ(http.lastError, 0);
  EXPECT_EQ(http.httpStatus, 500);
  EXPECT_EQ(server.lastRequest().substr(server.lastRequest().size() - 2), "--");

  FormFiles missing;
  missing.emplace("f", cFILEINFO{"x", dir / "no such file"});
  // A file that cannot be opened makes the POST fail, with its path in quotes.
  EXPECT_FALSE(http.OpenPostUrl(server.url("/up").c_str(), {}, missing));
  EXPECT_EQ(http.errorText, "Cannot open file \"" + (dir / "no such file") + "\"");
}

// The time-outs are totals of their phases, for a POST as for a GET: an
// answer that comes later than the connect and send totals but within its
// own is read whole (its total starts once the request went out), one that
// trickles past it fails, and a server that never answers is let go.
TEST(HttpTimeouts, EachPhaseIsATotalForGetAndPost) {
  const iINETTIMEOUTS timeouts = {300, 300, 2500};
  // Trickle times follow from body length: 3 bytes at 300 ms is 0.9 s and 20 bytes is 6 s; with
  // the 0.6 s stall the first ends near 1.5 s, inside 2500 ms, while the second runs past it.
  const struct {
    const char* server;
    std::string body;
    int stallMs;
    int trickleMs;
    bool silent;
    bool ok;
  } cases[] = {
      {"answering after 0.6 s, trickling 0.9 s", "ech", 600, 300, false, true},
      {"trickling 6 s", std::string(20, 'e'), 0, 300, false, false},
      {"silent", "", 0, 0, true, false},
  };
  // Every case runs once for GET and once for POST with a fresh server and client, so no
  // connection carries over.
  for (const bool post : {false, true}) {
    for (const auto& c : cases) {
      cLOOPBACKHTTP server;
      server.setBody(c.body);
      server.setStallMs(c.stallMs);
      server.setTrickleMs(c.trickleMs);
      server.setSilent(c.silent);
      iCINTERNET http;
      http.timeouts = timeouts;
      // GetTickCount differences are unsigned, so elapsed stays right even if the counter wraps in
      // between.
      const DWORD started = GetTickCount();
      AnsiString body;
      // Both steps must succeed; a timeout in either the open or the read makes ok false and
      // leaves lastError at the timeout code.
      const bool ok = (post ? http.OpenPostUrl(server.url("/up").c_str(), {{"a", "1"}}, {})
                            : http.OpenGetUrl(server.url().c_str())) &&
                      http.ReadData(body);
      const DWORD elapsed = GetTickCount() - started;
      const std::string what = std::string(post ? "POST, " : "GET, ") + c.server;
      EXPECT_EQ(ok, c.ok) << what << ": " << http.errorText << " " << http.lastError;
      if (c.ok) EXPECT_EQ(body, c.body) << what;
      else EXPECT_EQ(http.lastError, 12002) << what;  // ERROR_INTERNET_TIMEOUT
      // The trickle would take 6 s, the silent server holds on for two minutes.
      EXPECT_LT(elapsed, 5000u) << what;
    }
  }
}

TEST(LoopbackServer, ASilentClientDoesNotKeepTheNextOneWaiting) {
  cLOOPBACKHTTP server;
  server.setBody("here");
  // The silent client connects first and never sends; the exchange below is allowed ten times the
  // server's receive limit.
  cSILENTCLIENT silent(server.port());
  // Served once the silent client's time is up; without a limit it never would be.
  const std::string answer = RawExchange(server.port(), "GET /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                         10 * cLOOPBACKHTTP::kReceiveTimeoutMs);
  ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  // The reply ends with the body the server was given.
  EXPECT_EQ(answer.substr(answer.size() - 4), "here");
}
