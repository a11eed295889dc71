#include "transport/head_reply.h"

#include <gtest/gtest.h>

#include "transport/http_date.h"
#include "transport/proxy_choice.h"
#include "transport/repository_location.h"

#include <map>

namespace tw {
namespace {

const DateValue kDate = DateValue::FromCalendar(1994, 11, 6, 8, 49, 37);

TEST(HeadReply, StatusAndLastModifiedBothCount) {
  HeadReply r = ScanHeadReply("HTTP/1.1 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", 0);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.last_modified, kDate);

  r = ScanHeadReply("HTTP/1.1 404 Not Found\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.last_modified, kDate);

  r = ScanHeadReply("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", 0);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.last_modified.has_value());

  EXPECT_FALSE(ScanHeadReply("", 0).ok);
  EXPECT_FALSE(ScanHeadReply("HTTP/1.0\r\nLast-Modified: x\r\n\r\n", 0).ok);
  EXPECT_FALSE(ScanHeadReply("HTTP/1.0  200 OK\r\nLast-Modified: x\r\n\r\n", 0).ok);
}

TEST(HeadReply, LowerCaseLineIsFoundButItsNamesAreNotDates) {
  const HeadReply r = ScanHeadReply("HTTP/1.0 200 OK\nlast-modified: sun, 06 nov 1994 08:49:37 gmt\n\n", 0);
  EXPECT_TRUE(r.ok);
  ASSERT_TRUE(r.last_modified.has_value());
  EXPECT_TRUE(r.last_modified->IsZero());
  // " gmt" is mended to " GMT" before the date is read.
  EXPECT_EQ(ScanHeadReply("HTTP/1.0 200 OK\nLAST-MODIFIED:   Sun, 06 Nov 1994 08:49:37 gmt  \n\n", 0)
                .last_modified,
            kDate);
  // Tabs may stand around a header's value as blanks do.
  EXPECT_EQ(ScanHeadReply("HTTP/1.0 200 OK\r\nLast-Modified:\tSun, 06 Nov 1994 08:49:37 GMT\t \r\n\r\n", 0)
                .last_modified,
            kDate);
}

TEST(HeadReply, OnlyTheRealHeaderInTheHeaderBlockCounts) {
  const HeadReply r = ScanHeadReply(
      "HTTP/1.0 200 OK\r\nX-Last-Modified: Mon, 01 Jan 2001 00:00:00 GMT\r\n"
      "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", 0);
  EXPECT_EQ(r.last_modified, kDate);
  const HeadReply body_only = ScanHeadReply(
      "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n", 0);
  EXPECT_FALSE(body_only.last_modified.has_value());
  EXPECT_FALSE(body_only.ok);
  // A last line without its line end is not examined.
  EXPECT_FALSE(ScanHeadReply("HTTP/1.0 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT", 0)
                   .last_modified.has_value());
}

TEST(HeadReply, CompletenessIsTheBlankLine) {
  EXPECT_FALSE(HeadReplyComplete("HTTP/1.0 200 OK\r\nA: b\r\n"));
  EXPECT_TRUE(HeadReplyComplete("HTTP/1.0 200 OK\r\nA: b\r\n\r\n"));
  EXPECT_TRUE(HeadReplyComplete("HTTP/1.0 200 OK\nA: b\n\n"));
}

TEST(RepositoryLocation, HostPortAndBasePath) {
  RepositoryLocation l = SplitLocation("Server/Base");
  EXPECT_EQ(l.host, "Server");
  EXPECT_EQ(l.port, 80);
  EXPECT_EQ(HeadRequestLine(l, "/Eseguibili/Prog.exe"), "HEAD /base/eseguibili/prog.exe HTTP/1.0");
  l = SplitLocation("server");
  EXPECT_EQ(l.base_path, "");
  EXPECT_EQ(HeadRequestLine(l, "/TestServer.html"), "HEAD /testserver.html HTTP/1.0");
  l = SplitLocation("server:8080/base/x");
  EXPECT_EQ(l.host, "server");
  EXPECT_EQ(l.port, 8080);
  EXPECT_EQ(l.base_path, "/base/x");
  l = SplitLocation("[::1]:81");
  EXPECT_EQ(l.host, "::1");
  EXPECT_EQ(l.port, 81);
  EXPECT_EQ(SplitLocation("server:http/x").port, 0);
  EXPECT_EQ(SplitLocation("server:99999").port, 0);
}

TEST(RepositoryLocation, TargetsEscapeOnlyWhatCannotStandInThem) {
  const RepositoryLocation l = SplitLocation("server");
  EXPECT_EQ(RequestPath(l, "/dati/utenti{pcid}/Mio File.ini"), "/dati/utenti{pcid}/mio%20file.ini");
  EXPECT_EQ(RequestPath(l, "/dati/Città"), "/dati/citt%C3%A0");
  EXPECT_EQ(GetUrl("Server:8080/Base", "/Eseguibili/A B.exe"), "http://server:8080/base/eseguibili/a%20b.exe");
  EXPECT_EQ(GetUrl("server", "/dati/utenti{pcid}/a.ini"), "http://server/dati/utenti{pcid}/a.ini");
  EXPECT_EQ(GetUrl("[::1]:81/b", "/x"), "http://[::1]:81/b/x");
}

TEST(RepositoryLocation, NoPathCanNameAnotherHostAQueryOrAnEscape) {
  // Glued onto the location, each of these made a request to another host
  // or for another file.
  EXPECT_EQ(GetUrl("server:8080", "@altro.example/x"), "http://server:8080/@altro.example/x");
  EXPECT_EQ(GetUrl("server", "@altro.example:81/x"), "http://server/@altro.example:81/x");
  EXPECT_EQ(GetUrl("server/base", "/a?b=1#c"), "http://server/base/a%3fb=1%23c");
  EXPECT_EQ(GetUrl("server/base", "/%2e%2e/x"), "http://server/base/%252e%252e/x");
  EXPECT_EQ(GetUrl("server", "x"), "http://server/x");
  // The HEAD's target is escaped alike; the administrator's base path keeps
  // its own escapes.
  EXPECT_EQ(HeadRequestLine(SplitLocation("server/my%20base"), "/a?b#%41"),
            "HEAD /my%20base/a%3Fb%23%2541 HTTP/1.0");
  // A location that is no host gives no URL, and the request fails.
  EXPECT_EQ(GetUrl("utente@altro.example/base", "/x"), "");
  EXPECT_EQ(GetUrl("server:99999", "/x"), "");
  EXPECT_EQ(GetUrl("", "/x"), "");
}

TEST(RepositoryLocation, HttpsLocationsKeepTheirSchemeAndPort) {
  RepositoryLocation l = SplitLocation("https://server/base");
  EXPECT_TRUE(l.tls);
  EXPECT_EQ(l.host, "server");
  EXPECT_EQ(l.port, 443);
  EXPECT_EQ(l.base_path, "/base");
  l = SplitLocation("HTTPS://[::1]:8443");
  EXPECT_TRUE(l.tls);
  EXPECT_EQ(l.host, "::1");
  EXPECT_EQ(l.port, 8443);
  EXPECT_FALSE(SplitLocation("server/https://x").tls);
  EXPECT_EQ(GetUrl("https://server/Base", "/A.exe"), "https://server/base/a.exe");
  EXPECT_EQ(GetUrl("https://server:443/b", "/x"), "https://server/b/x");
  EXPECT_EQ(GetUrl("https://server:80/b", "/x"), "https://server:80/b/x");
  EXPECT_EQ(LocationUrl("server/base"), "http://server/base");
  EXPECT_EQ(LocationUrl("https://server/base"), "https://server/base");
}

std::optional<std::string> Lookup(const std::map<std::string, std::string>& vars, const char* name) {
  auto it = vars.find(name);
  if (it == vars.end()) return std::nullopt;
  return it->second;
}

TEST(ProxyChoice, EitherCaseOfTheSchemesVariableAndNoProxyExclusions) {
  std::map<std::string, std::string> vars = {{"HTTP_PROXY", "http://proxy.example:3128/"},
                                             {"https_proxy", "http://utente:segreto@proxy.example:8080"}};
  const EnvironmentLookup env = [&](const char* name) { return Lookup(vars, name); };
  ProxyChoice plain = ChooseProxy(SplitLocation("server/base"), env);
  EXPECT_EQ(plain.url, "http://proxy.example:3128/");
  EXPECT_TRUE(plain.plain);
  EXPECT_EQ(plain.host, "proxy.example");
  EXPECT_EQ(plain.port, 3128);
  // Credentials only libcurl presents: no plain socket for that proxy.
  ProxyChoice tls = ChooseProxy(SplitLocation("https://server/base"), env);
  EXPECT_EQ(tls.url, "http://utente:segreto@proxy.example:8080");
  EXPECT_FALSE(tls.plain);

  vars["no_proxy"] = "altro.example, .example.org,[::1]";
  EXPECT_EQ(ChooseProxy(SplitLocation("a.example.org/base"), env).url, "");
  EXPECT_EQ(ChooseProxy(SplitLocation("example.org"), env).url, "");
  EXPECT_EQ(ChooseProxy(SplitLocation("[::1]:81/base"), env).url, "");
  EXPECT_EQ(ChooseProxy(SplitLocation("ALTRO.example:81"), env).url, "");
  EXPECT_NE(ChooseProxy(SplitLocation("noaltro.example"), env).url, "");
  vars["no_proxy"] = "*";
  EXPECT_EQ(ChooseProxy(SplitLocation("server"), env).url, "");
  vars.erase("no_proxy");
  vars["http_proxy"] = "proxy.local";
  plain = ChooseProxy(SplitLocation("server"), env);
  EXPECT_EQ(plain.host, "proxy.local");
  EXPECT_EQ(plain.port, 1080);
  vars["http_proxy"] = "socks5://proxy.local:1080";
  EXPECT_FALSE(ChooseProxy(SplitLocation("server"), env).plain);
}

TEST(ProxyChoice, ThePlainHeadGoesToTheProxyInAbsoluteForm) {
  EXPECT_EQ(ProxyHeadRequestLine(SplitLocation("Server:8080/Base"), "/Eseguibili/A B.exe"),
            "HEAD http://server:8080/base/eseguibili/a%20b.exe HTTP/1.0");
  EXPECT_EQ(ProxyHeadRequestLine(SplitLocation("[::1]/b"), "/x"), "HEAD http://[::1]/b/x HTTP/1.0");
}

TEST(HttpDate, FormattedDatesReadBackToTheSameSecond) {
  EXPECT_EQ(FormatRfc1123Date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  for (long long seconds : {0LL, 951782400LL, 1609502400LL, 4102444799LL})
    EXPECT_EQ(ParseHttpDate(FormatRfc1123Date(seconds), 0).ToUnixSeconds(), seconds) << seconds;
}

}  // namespace
}  // namespace tw
