#include "commandsite.h"
#include "ftpserver.h"
#include "scriptedserver.h"
#include "secrets.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// No output of the built command and no file holds a secret, whatever happens.

namespace voinettest {
namespace {

namespace fs = std::filesystem;

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

/// Where a secret comes from.
enum class Source { file, environment };

/// What a server, or a proxy in its place, answers to everything.
struct Answer {
    const char* name;
    const char* bytes;
    int exitStatus;
};

constexpr const char* kServed =
    "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc";

constexpr Answer kServerAnswers[] = {
    {"served", kServed, statusOk},
    {"basic refused",
     "HTTP/1.1 401 Who?\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n"
     "Connection: close\r\n\r\n",
     statusRefused},
    {"digest refused",
     "HTTP/1.1 401 Who?\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"
     "Content-Length: 0\r\nConnection: close\r\n\r\n",
     statusRefused},
    {"forbidden", "HTTP/1.1 403 No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
     statusRefused},
    {"not found", "HTTP/1.1 404 No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
     statusNotFound},
    {"proxy refused",
     "HTTP/1.1 407 Who?\r\nProxy-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n"
     "Connection: close\r\n\r\n",
     statusRefused},
    {"server error", "HTTP/1.1 500 Oh\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
     statusServerError},
    {"nonsense", "what?\r\n\r\n", statusUnreachable},
    {"silence", "", statusUnreachable},
};

/// How much the command says, and where.
const std::vector<Words>& verbosities() {
    static const std::vector<Words> kAll = {
        {"--log-level", "detail", "--json"},
        {"--quiet"},
        {"--log-level", "detail", "--log-file", "log"},
        {},
        {"--log-level", "info"},
        {"--json"},
    };
    return kAll;
}

class VoinetSecrets : public CommandSite {
  protected:
    VoinetSecrets() {
        for (const Given& each : given()) {
            // The source itself holds the secret, of course, and is not searched.
            sources.write(each.option, each.secret->text() + "\nmore\n");
        }
    }

    struct Given {
        const char* option;
        const char* variable;
        const PeculiarSecret* secret;
    };
    std::vector<Given> given() const {
        return {{"password", "VOINET_TEST_PASSWORD", &password},
                {"update-token", "VOINET_TEST_TOKEN", &token},
                {"proxy-password", "VOINET_TEST_PROXY", &proxyPassword},
                {"alt-proxy-password", "VOINET_TEST_ALTERNATE", &alternatePassword}};
    }

    /// The options and variables that give these secrets.
    Words optionsFor(Source source, const std::vector<std::string>& names) const {
        Words words;
        for (const Given& each : given()) {
            if (std::find(names.begin(), names.end(), each.option) == names.end()) {
                continue;
            }
            const std::string option = std::string("--") + each.option;
            if (source == Source::file) {
                words.insert(words.end(),
                             {option + "-file", (sources.path() / each.option).string()});
            } else {
                words.insert(words.end(), {option + "-env", each.variable});
            }
        }
        return words;
    }
    Command commandOf(const Words& words) const {
        std::map<std::string, std::string> environment;
        for (const Given& each : given()) {
            environment[each.variable] = each.secret->text();
        }
        Command command = makeCommand(words, environment);
        // What it leaves in its working directory is looked at, too.
        command.words.insert(command.words.begin(), {"env", "-C", downloads.path().string()});
        return command;
    }

    /// All that there is in the folder of downloads, with the names of the files.
    std::string allFiles() const {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(downloads.path())) {
            all += entry.path().filename().string() + "\n";
            if (entry.is_regular_file()) {
                all += downloads.read(fs::relative(entry.path(), downloads.path()).string());
            }
        }
        return all;
    }
    /// The library's temporary files that exist now, of whichever process.
    static std::string temporaryFiles() {
        std::string all;
        std::error_code ignored;
        for (fs::directory_iterator each("/tmp", ignored), end; !ignored && each != end;
             each.increment(ignored)) {
            const std::string name = each->path().filename().string();
            if (name.rfind("Cbmgr", 0) == 0 || name.rfind(".kvecomn-", 0) == 0) {
                std::ifstream file(each->path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(file), {});
            }
        }
        return all;
    }

    /// Runs the command, and looks for secrets in everything that it leaves. Returns what it said,
    /// its log file included.
    std::string runAndSearch(const Words& words, int exitStatus, const std::string& name) {
        const ProcessResult result = runToEnd(commandOf(words));
        EXPECT_EQ(result.status, exitStatus) << name << ": " << result.standardError;
        std::string said = result.standardOutput + result.standardError + allFiles();
        EXPECT_THAT(secretsIn(said, secrets), IsEmpty()) << name;
        EXPECT_THAT(secretsIn(temporaryFiles(), secrets), IsEmpty()) << name;
        for (const auto& entry : fs::directory_iterator(downloads.path())) {
            fs::remove_all(entry.path());
        }
        return said;
    }

    using Answers = std::vector<Answer>;
    /// Every answer, each with the whole exchange in the output and with another verbosity.
    void runEach(const std::function<Words(Source source, const Answer&)>& makeWords) {
        std::size_t turn = 0;
        for (const Answer& answer : kServerAnswers) {
            const Source source = turn % 2 == 0 ? Source::file : Source::environment;
            const Words words = makeWords(source, answer);
            for (const Words& verbosity :
                 {verbosities()[0], verbosities()[1 + turn % (verbosities().size() - 1)]}) {
                Words all = words;
                all.insert(all.end(), verbosity.begin(), verbosity.end());
                runAndSearch(all, expectedStatus(answer), answer.name);
            }
            ++turn;
        }
    }
    virtual int expectedStatus(const Answer& answer) const { return answer.exitStatus; }

    const PeculiarSecret password{"pass", "joe"};
    const PeculiarSecret token{"tokn"};
    const PeculiarSecret proxyPassword{"prox", "branch"};
    const PeculiarSecret alternatePassword{"altp", "visitor"};
    const std::vector<PeculiarSecret> secrets{password, token, proxyPassword, alternatePassword};
    TemporaryDirectory sources;
    std::vector<std::unique_ptr<ScriptedServer>> servers;

    std::uint16_t serve(const char* bytes) {
        servers.push_back(std::make_unique<ScriptedServer>(bytes));
        return servers.back()->port();
    }
    /// All requests that the servers got.
    std::string received() const {
        std::string all;
        for (const auto& server : servers) {
            for (const std::string& request : server->requests()) {
                all += request;
            }
        }
        return all;
    }
};

Words operator+(Words words, const Words& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

}  // namespace

TEST_F(VoinetSecrets, SearchOfTheTests_FindsEveryForm) {
    EXPECT_FALSE(password.foundIn("x" + password.text() + "x").empty());
    EXPECT_FALSE(password.foundIn("Basic " + password.basic()).empty());
    for (const std::string before : {"", "a", "ab"}) {
        EXPECT_FALSE(password.foundIn(base64(before + password.text() + "more")).empty()) << before;
    }
    EXPECT_FALSE(password.foundIn(Json(password.text()).dump()).empty());
    EXPECT_TRUE(password.foundIn(token.text() + token.basic()).empty());
    EXPECT_EQ(base64("joe:open-sesame"), "am9lOm9wZW4tc2VzYW1l");
    EXPECT_EQ(base64("ab"), "YWI=");
}

TEST_F(VoinetSecrets, GetAndProbeOverHttp_ShowNone) {
    runEach([this](Source source, const Answer& answer) {
        return get(serve(answer.bytes), "a.bin", {"--user", "joe"}) +
               optionsFor(source, {"password", "update-token"});
    });
    EXPECT_THAT(received(), HasSubstr("Authorization: Basic " + password.basic()));
    EXPECT_THAT(received(), HasSubstr("UpdateToken: " + token.text()));

    for (const Answer& answer : kServerAnswers) {
        // A logon takes a question for credentials for an answer.
        const int status = answer.exitStatus == statusRefused ? int{statusOk} : answer.exitStatus;
        runAndSearch(Words{"probe", "--host", address(serve(answer.bytes)), "--user", "joe",
                           "--log-level", "detail"} +
                         optionsFor(Source::file, {"password", "update-token"}),
                     status, answer.name);
    }
}

TEST_F(VoinetSecrets, GetThroughAProxy_ShowsNone) {
    const ClosedPort origin;
    for (const bool hasAlternate : {false, true}) {
        servers.clear();
        runEach([&](Source source, const Answer& answer) {
            Words words = get(origin.port(), "a.bin",
                              {"--user", "joe", "--proxy", address(serve(answer.bytes)),
                               "--proxy-user", "branch"}) +
                          optionsFor(source, {"password", "update-token", "proxy-password"});
            if (hasAlternate) {
                words = words + Words{"--alt-proxy-user", "visitor"} +
                        optionsFor(source, {"alt-proxy-password"});
            }
            return words;
        });
        const PeculiarSecret& sent = hasAlternate ? alternatePassword : proxyPassword;
        EXPECT_THAT(received(), HasSubstr("Proxy-Authorization: Basic " + sent.basic()));
    }
}

TEST_F(VoinetSecrets, GetOverFtp_ShowsNone) {
    struct Case {
        std::map<std::string, std::string> replies;
        int exitStatus;
    };
    const std::vector<Case> cases = {
        {{}, statusOk},
        {{{"", "421 too many"}}, statusServerError},
        {{{"PASS", "530 wrong, " + password.text()}}, statusRefused},
        {{{"RETR", "550 nothing"}}, statusNotFound},
    };
    for (std::size_t turn = 0; turn < cases.size(); ++turn) {
        FtpSite site{{{"a.bin", "abc"}}};
        site.replies = cases[turn].replies;
        const FtpServer server(site);
        for (std::size_t each = 0; each < 2; ++each) {
            const Words words =
                get(server.port(), "a.bin", {"--protocol", "ftp", "--user", "joe"}) +
                optionsFor(each == 0 ? Source::file : Source::environment, {"password"}) +
                verbosities()[each == 0 ? 0 : 2 + turn % 3];
            runAndSearch(words, cases[turn].exitStatus, "FTP " + std::to_string(turn));
        }
        if (turn != 1) {
            EXPECT_THAT(server.commands(), testing::Contains("PASS " + password.text()));
        }
    }
}

TEST_F(VoinetSecrets, GetOverFtpThroughAProxy_ShowsNone) {
    const ClosedPort origin;
    for (const Answer& answer : kServerAnswers) {
        for (const bool hasAlternate : {false, true}) {
            Words words =
                get(origin.port(), "a.bin",
                    {"--protocol", "ftp", "--user", "joe", "--proxy", address(serve(answer.bytes)),
                     "--proxy-user", "branch", "--log-level", "detail"}) +
                optionsFor(Source::file, {"password", "proxy-password"});
            if (hasAlternate) {
                words = words + Words{"--alt-proxy-user", "visitor"} +
                        optionsFor(Source::file, {"alt-proxy-password"});
            }
            const ProcessResult result = runToEnd(commandOf(words));
            EXPECT_THAT(
                secretsIn(result.standardOutput + result.standardError + allFiles(), secrets),
                IsEmpty())
                << answer.name;
            EXPECT_THAT(result.standardError, HasSubstr(" ftp://***@127.0.0.1:")) << answer.name;
        }
    }
    EXPECT_THAT(received(), HasSubstr(proxyPassword.basic()));
    EXPECT_THAT(received(), HasSubstr(alternatePassword.basic()));
}

TEST_F(VoinetSecrets, Unreachable_ShowsNone) {
    const ClosedPort closed;
    for (const Words& protocol : {Words{}, Words{"--protocol", "ftp"}}) {
        for (const Words& verbosity : verbosities()) {
            runAndSearch(get(closed.port(), "a.bin", {"--user", "joe"}) +
                             optionsFor(Source::environment, {"password", "update-token"}) +
                             protocol + verbosity,
                         statusUnreachable, "nobody there");
        }
    }
}

TEST_F(VoinetSecrets, Cancelled_ShowsNone) {
    repository.write("a.bin", pattern(4'000'000));
    const std::string file = (sources.path() / "password").string();
    const DevelopmentServer server(VOINET_SERVER_PROGRAM, repository.path().string(),
                                   {"--rate", "64K", "--user", "joe", "--password-file", file});
    Process process(
        commandOf(get(server.port(), "a.bin",
                      {"--user", "joe", "--json", "--log-level", "detail", "--log-file", "log"}) +
                  optionsFor(Source::file, {"password", "update-token"})));
    // Of the file; the question for credentials before it has a size too.
    const auto isUnderWay = [](const std::string& line) {
        const Json event = Json::parse(line);
        return event.at("event") == "progress" && event.at("total") == 4'000'000 &&
               event.at("done") > 0;
    };
    auto line = process.readLine();
    while (line && !isUnderWay(*line)) {
        line = process.readLine();
    }
    ASSERT_TRUE(line) << process.standardOutput();
    process.signal(SIGTERM);

    EXPECT_EQ(process.wait(), statusCancelled);

    EXPECT_THAT(landed(), testing::ElementsAre("a.bin.part", "log"));
    EXPECT_THAT(downloads.read("log"), HasSubstr("Authorization: ***"));
    EXPECT_THAT(secretsIn(process.standardOutput() + process.standardError() + allFiles(), secrets),
                IsEmpty());
}

TEST_F(VoinetSecrets, Post_HasNoneToShowWhateverItsServerSays) {
    const std::string request = repository.write("request.pkg", "package");
    for (const Answer& answer : kServerAnswers) {
        for (const bool isSecure : {false, true}) {
            const std::uint16_t port = serve(answer.bytes);
            Words words = {"post",   "--host", address(port), request,
                           "/agent", local(),  "--log-level", "detail"};
            if (isSecure) {
                words = words + Words{"--ssl", "--ssl-port", std::to_string(port)};
            }
            const ProcessResult result = runToEnd(commandOf(words));
            EXPECT_THAT(result.standardError, HasSubstr("curl returned")) << answer.name;
            EXPECT_THAT(
                secretsIn(result.standardOutput + result.standardError + allFiles(), secrets),
                IsEmpty())
                << answer.name;
        }
    }
    EXPECT_THAT(secretsIn(received(), secrets), IsEmpty()) << "nothing of the environment is sent";
}

TEST_F(VoinetSecrets, WrongUse_IsToldWithoutThem) {
    const std::string& secret = password.text();
    const std::string host = "127.0.0.1:80";
    const std::string twoLines = sources.write("lines", "\n" + secret + "\n");
    const std::string notText = sources.write("bytes", secret + "\xff\n");
    const std::vector<Words> wrong = {
        {"--password", secret},
        {"--password=" + secret},
        {"--proxy-password=" + secret},
        {"--update-token", secret},
        {"--passwort=" + secret},
        {"-p" + secret},
        {"--user", "joe", "--password-file", twoLines},
        {"--user", "joe", "--password-file", notText},
        {"--password-file", notText},
        {"--host", "joe:" + secret + "@" + host},
        {"--proxy", "http://joe:" + secret + "@" + host},
        {"--host-ip", "joe:Zq7passvX@127.0.0.1:80"},
    };
    for (const Words& words : wrong) {
        Words all = {"get", "a.bin", local(), "--log-level", "detail"};
        const bool namesHost = words[0].rfind("--host", 0) == 0;
        if (!namesHost) {
            all = all + Words{"--host", host};
        }
        for (const Words& json : {Words{}, Words{"--json"}}) {
            runAndSearch(all + words + json, statusUsage, words[0]);
        }
    }
}

TEST_F(VoinetSecrets, CredentialsInTheNameOfAFile_AreMasked) {
    const std::string name = "http://joe:Zq7passvX@server/a.bin";
    for (const Words& verbosity : verbosities()) {
        runAndSearch(get(serve(kServed), name, verbosity), statusOk, "a URL for a name");
    }
    EXPECT_THAT(received(), HasSubstr("Zq7passvX")) << "it was asked for";
}

TEST_F(VoinetSecrets, RedirectWithCredentials_ShowsThemNowhere) {
    const ScriptedServer other(kServed);
    const std::string location =
        "HTTP/1.1 302 There\r\nLocation: http://joe:Zq7pass'\"vX%40Wk3passjQ@localhost:" +
        std::to_string(other.port()) + "/b\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const Words words = get(serve(location.c_str()), "a.bin", {"--log-level", "detail"}) +
                        optionsFor(Source::file, {"update-token"});

    const ProcessResult result = runToEnd(commandOf(words));

    EXPECT_EQ(result.status, statusOk) << result.standardError;
    ASSERT_THAT(other.requests(), testing::SizeIs(testing::Ge(1U)));
    EXPECT_THAT(result.standardError, HasSubstr("Location: http://***@localhost"));
    EXPECT_THAT(result.standardError, Not(HasSubstr("Zq7pass")));
    EXPECT_THAT(secretsIn(result.standardError, secrets), IsEmpty());
}

}  // namespace voinettest
