// What the development server demands, does wrong on request, and logs.

#include "serversite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace voinettest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Optional;
using ::testing::StartsWith;

// --- Authentication ------------------------------------------------------------------------------

// user:pass:word
constexpr const char* kRightToken = "dXNlcjpwYXNzOndvcmQ=";

TEST(ServerAuthentication, Credentials_AreDemanded) {
    const Site site;
    // A file from another system ends its lines otherwise; what follows the first line is ignored.
    const std::string password = site.writeOutside("password", "pass:word\r\nmore\n");
    const DevelopmentServer server = serve(site, {"--user", "user", "--password-file", password});
    const std::vector<std::string> refused = {
        "X-Nothing: here",
        "Authorization: Basic",
        "Authorization: Basic ",
        "Authorization: Basic dXNlcjpwYXNzOndvcmQ",
        "Authorization: Basic dXNlcjpwYXNz",
        "Authorization: Basic dXNlcjo=",
        "Authorization: Basic  dXNlcjpwYXNzOndvcmQ=",
        "Authorization: Bearer dXNlcjpwYXNzOndvcmQ=",
        "Authorization: dXNlcjpwYXNzOndvcmQ=",
        "Proxy-Authorization: Basic dXNlcjpwYXNzOndvcmQ=",
    };
    for (const std::string& header : refused) {
        for (const std::string path : {"/file.bin", "/SiteStat.xml", "/missing"}) {
            const RawReply reply = get(server, path, {header});
            EXPECT_EQ(reply.status, 401) << header;
            EXPECT_THAT(reply.header("WWW-Authenticate"), Optional(StartsWith("Basic realm=")));
            EXPECT_TRUE(isOneLine(reply.body)) << reply.body;
        }
    }
    EXPECT_EQ(head(server, "/SiteStat.xml").status, 401);
    for (const std::string scheme : {"Basic ", "basic ", "BASIC "}) {
        EXPECT_EQ(get(server, "/file.bin", {"Authorization: " + scheme + kRightToken}).body,
                  fileData());
    }
}

TEST(ServerAuthentication, PasswordFromTheEnvironment_YieldsToTheFile) {
    const Site site;
    const std::string file = site.writeOutside("password", "other\n");
    const std::map<std::string, std::string> environment = {
        {"VOINET_SERVER_PASSWORD", "pass:word"}};
    const std::string header = std::string("Authorization: Basic ") + kRightToken;

    const DevelopmentServer fromEnvironment = serve(site, {"--user", "user"}, environment);
    EXPECT_EQ(get(fromEnvironment, "/file.bin", {header}).status, 200);
    EXPECT_EQ(get(fromEnvironment, "/file.bin").status, 401);

    const DevelopmentServer fromFile =
        serve(site, {"--user", "user", "--password-file", file}, environment);
    EXPECT_EQ(get(fromFile, "/file.bin", {header}).status, 401);
}

TEST(ServerAuthentication, NotDemanded_CredentialsMakeNoDifference) {
    const Site site;
    const DevelopmentServer server = serve(site, {}, {{"VOINET_SERVER_PASSWORD", "unused"}});

    EXPECT_EQ(get(server, "/file.bin").status, 200);
    EXPECT_EQ(get(server, "/file.bin", {"Authorization: Basic bm86bm8="}).status, 200);
}

// --- Scripted statuses ---------------------------------------------------------------------------

std::vector<int> statusesOf(const DevelopmentServer& server, const std::string& target,
                            std::size_t count) {
    std::vector<int> statuses;
    statuses.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        statuses.push_back(get(server, target).status);
    }
    return statuses;
}

TEST(ServerStatus, OneStatus_StaysAndConcernsItsPathOnly) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--status", "/file.bin=503"});

    EXPECT_THAT(statusesOf(server, "/file.bin", 3), ElementsAre(503, 503, 503));
    EXPECT_EQ(head(server, "/file.bin").status, 503);
    EXPECT_TRUE(isOneLine(get(server, "/file.bin").body));
    EXPECT_EQ(get(server, "/folder/inner.bin").status, 200);
    EXPECT_EQ(get(server, "/file.bin/x").status, 404);
}

TEST(ServerStatus, Sequence_IsPlayedAndItsEndStays) {
    const Site site;
    const DevelopmentServer server =
        serve(site, {"--status", "/file.bin=503,file,404,0", "--status", "/nowhere=200,404",
                     "--status", "/with blank=500", "--status", "/a=b=500"});

    EXPECT_THAT(statusesOf(server, "/file.bin", 6), ElementsAre(503, 200, 404, 200, 200, 200));
    EXPECT_THAT(statusesOf(server, "/nowhere", 3), ElementsAre(200, 404, 404));
    EXPECT_EQ(get(server, "/with%20blank?query").status, 500);
    EXPECT_EQ(get(server, "/a=b").status, 500);
}

TEST(ServerStatus, HeadAndGet_ShareASequence) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--status", "/file.bin=503,404,file"});

    EXPECT_EQ(head(server, "/file.bin").status, 503);
    EXPECT_EQ(get(server, "/file.bin").status, 404);
    EXPECT_EQ(head(server, "/file.bin").status, 200);
}

TEST(ServerStatus, PathGivenTwice_TheLastCounts) {
    const Site site;
    const DevelopmentServer server =
        serve(site, {"--status", "/file.bin=503", "--status", "/file.bin=404,file"});

    EXPECT_THAT(statusesOf(server, "/file.bin", 2), ElementsAre(404, 200));
}

TEST(ServerStatus, EveryNumber_IsAnsweredWithItsFraming) {
    const Site site;
    std::string script = "/file.bin=200";
    for (int status = 201; status <= 599; ++status) {
        script += ',' + std::to_string(status);
    }
    const DevelopmentServer server = serve(site, {"--status", script});
    for (int status = 200; status <= 599; ++status) {
        const RawReply reply = get(server, "/file.bin");
        EXPECT_EQ(reply.status, status);
        EXPECT_TRUE(reply.complete) << status;
        const bool bodiless = status == 204 || status == 304;
        EXPECT_EQ(reply.header("Content-Length").has_value(), !bodiless) << status;
        EXPECT_EQ(reply.header("WWW-Authenticate").has_value(), status == 401) << status;
        EXPECT_EQ(reply.header("Proxy-Authenticate").has_value(), status == 407) << status;
    }
}

TEST(ServerStatus, BodilessStatus_LeavesTheConnectionInOrder) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--status", "/file.bin=204,304,file"});
    RawConnection connection(server.port());
    for (const int status : {204, 304, 200}) {
        connection.send(rawRequest("GET", "/file.bin"));
        EXPECT_EQ(connection.readReply().status, status);
    }
}

TEST(ServerStatus, UnauthenticatedRequest_DoesNotAdvance) {
    const Site site;
    const std::string password = site.writeOutside("password", "pass:word");
    const DevelopmentServer server = serve(
        site, {"--user", "user", "--password-file", password, "--status", "/file.bin=503,file"});
    const std::string header = std::string("Authorization: Basic ") + kRightToken;

    EXPECT_EQ(get(server, "/file.bin").status, 401);
    EXPECT_EQ(get(server, "/file.bin", {header}).status, 503);
    EXPECT_EQ(get(server, "/file.bin", {header}).status, 200);
}

// --- Cut replies ---------------------------------------------------------------------------------

void expectCut(const DevelopmentServer& server, const std::string& target, std::size_t bytes,
               const std::string& announced, const std::vector<std::string>& headers = {}) {
    SCOPED_TRACE(target);
    RawConnection connection(server.port());
    connection.send(rawRequest("GET", target, headers));
    const RawReply reply = connection.readReply();
    EXPECT_THAT(reply.header("Content-Length"), Optional(announced));
    EXPECT_FALSE(reply.complete);
    EXPECT_EQ(reply.body.size(), bytes);
    EXPECT_TRUE(connection.readsEnd());
}

TEST(ServerCut, Everywhere_ClosesAfterSoManyBytes) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--cut", "10"});

    expectCut(server, "/file.bin", 10, "1000");
    expectCut(server, "/folder/inner.bin", 10, "1000");
    expectCut(server, "/file.bin", 10, "500", {"Range: bytes=500-"});
    EXPECT_EQ(get(server, "/file.bin", {"Range: bytes=500-"}).body, fileData().substr(500, 10));
}

TEST(ServerCut, Zero_SendsTheHeadOnly) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--cut", "0"});

    expectCut(server, "/file.bin", 0, "1000");
    EXPECT_TRUE(get(server, "/empty.bin").complete);
}

TEST(ServerCut, BodyThatIsNotLonger_IsComplete) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--cut", "1000"});
    RawConnection connection(server.port());
    for (int i = 0; i < 2; ++i) {
        connection.send(rawRequest("GET", "/file.bin"));
        EXPECT_TRUE(connection.readReply().complete);
    }
}

TEST(ServerCut, Path_WinsOverEverywhere) {
    const Site site;
    site.write("long.bin", positionDependent(5000));
    const DevelopmentServer server =
        serve(site, {"--cut", "20", "--cut", "/file.bin=5", "--cut", "/long.bin=2K"});

    expectCut(server, "/file.bin", 5, "1000");
    expectCut(server, "/folder/inner.bin", 20, "1000");
    expectCut(server, "/long.bin", 2048, "5000");
}

TEST(ServerCut, PathAlone_LeavesTheOthersWhole) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--cut", "/file.bin=5"});

    expectCut(server, "/file.bin", 5, "1000");
    EXPECT_TRUE(get(server, "/folder/inner.bin").complete);
}

TEST(ServerCut, Head_IsNotConcerned) {
    const Site site;
    const DevelopmentServer server = serve(site, {"--cut", "0"});
    RawConnection connection(server.port());
    for (int i = 0; i < 2; ++i) {
        connection.send(rawRequest("HEAD", "/file.bin"));
        EXPECT_EQ(connection.readReply(BodyExpected::no).status, 200);
    }
}

// --- Rate ----------------------------------------------------------------------------------------

// How long a download takes at least; how long at most is up to the machine.
std::chrono::steady_clock::duration timeToGet(const DevelopmentServer& server,
                                              const std::string& target, std::size_t size) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get(server, target).body.size(), size);
    return std::chrono::steady_clock::now() - start;
}

TEST(ServerRate, Download_TakesItsTime) {
    using std::chrono::milliseconds;
    constexpr std::size_t kLongSize = 102'400;
    const Site site;
    site.write("long.bin", positionDependent(kLongSize));
    struct Case {
        std::string rate;
        std::string target;
        std::size_t size;
        milliseconds atLeast;
    };
    // The last piece, a twentieth of a second, is not waited for.
    const std::vector<Case> cases = {
        {"5000", "/file.bin", 1000, milliseconds(150)},
        {"5K", "/file.bin", 1000, milliseconds(140)},
        {"500k", "/long.bin", kLongSize, milliseconds(150)},
        {"1M", "/long.bin", kLongSize, milliseconds(45)},
    };
    for (const Case& test : cases) {
        const DevelopmentServer server = serve(site, {"--rate", test.rate});
        EXPECT_GE(timeToGet(server, test.target, test.size), test.atLeast) << test.rate;
    }
}

TEST(ServerRate, FirstBytes_ComeLongBeforeTheLast) {
    const Site site;
    DevelopmentServer server = serve(site, {"--rate", "10"});
    RawConnection connection(server.port());
    connection.send(rawRequest("GET", "/file.bin"));
    connection.readHead();

    EXPECT_EQ(connection.readBytes(2), fileData().substr(0, 2));
    server.process().stop();
    EXPECT_LT(connection.readBytes(fileData().size()).size(), fileData().size() - 2);
}

// --- Access log ----------------------------------------------------------------------------------

constexpr const char* kTimePattern =
    "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}Z ";

// Over one connection. Lines are written after the reply, but before the connection is closed.
void getInTurn(const DevelopmentServer& server, const std::vector<std::string>& targets) {
    RawConnection connection(server.port());
    for (const std::string& target : targets) {
        const bool last = &target == &targets.back();
        connection.send(
            rawRequest("GET", target, {last ? "Connection: close" : "Connection: keep-alive"}));
        EXPECT_TRUE(connection.readReply().complete) << target;
    }
    EXPECT_TRUE(connection.readsEnd());
}

TEST(ServerAccessLog, EveryRequest_HasItsLineAtOnce) {
    const Site site;
    const std::string password = site.writeOutside("password", "pass:word");
    DevelopmentServer server =
        serve(site, {"--access-log", "-", "--cut", "/file.bin=100", "--status", "/broken=503"});
    struct Case {
        std::string request;
        std::string line;
    };
    const std::vector<Case> cases = {
        {rawRequest("GET", "/folder/inner.bin"), "GET /folder/inner.bin - 200 1000"},
        {rawRequest("HEAD", "/folder/inner.bin"), "HEAD /folder/inner.bin - 200 0"},
        {rawRequest("GET", "/folder/inner.bin?a=b", {"Range: bytes=990-"}),
         "GET /folder/inner.bin[?]a=b bytes=990- 206 10"},
        {rawRequest("GET", "/file.bin"), "GET /file.bin - 200 100"},
        {rawRequest("GET", "/broken"), "GET /broken - 503 [0-9]+"},
        {rawRequest("GET", "/a%20b%0A", {"Range: one two"}), "GET /a%20b%0A one%20two 404 [0-9]+"},
        {rawRequest("GET", "/\x01\xFF"), "GET /%01%FF - 404 [0-9]+"},
        {rawRequest("POST", "/x"), "POST /x - 405 [0-9]+"},
        {"GET\r\n\r\n", "[^ ]+ [^ ]+ - 400 [0-9]+"},
    };
    for (const Case& test : cases) {
        RawConnection connection(server.port());
        connection.send(test.request);
        EXPECT_THAT(server.process().readLine(), Optional(MatchesRegex(kTimePattern + test.line)));
    }
}

TEST(ServerAccessLog, File_IsAppendedTo) {
    const Site site;
    const std::string file = site.writeOutside("access.log", "before\n");
    DevelopmentServer server = serve(site, {"--access-log", file});
    getInTurn(server, {"/file.bin", "/missing"});
    server.process().stop();

    EXPECT_THAT(site.readOutside("access.log"),
                MatchesRegex(std::string("before\n") + kTimePattern + "GET /file.bin - 200 1000\n" +
                             kTimePattern + "GET /missing - 404 [0-9]+\n"));
    EXPECT_EQ(server.process().standardOutput(), server.listeningLine() + '\n');
}

TEST(ServerAccessLog, FullDisk_IsReportedOnceAndServingGoesOn) {
    const Site site;
    DevelopmentServer server = serve(site, {"--access-log", "/dev/full"});

    getInTurn(server, {"/file.bin", "/file.bin"});
    EXPECT_EQ(get(server, "/file.bin").status, 200);
    server.process().stop();

    EXPECT_TRUE(isOneLine(server.process().standardError()));
    EXPECT_THAT(server.process().standardError(), HasSubstr("access log"));
}

}  // namespace
}  // namespace voinettest
