#include "ftpserver.h"
#include "kvecomn/hostlog.h"
#include "kvecomn/telmcomn.h"
#include "scriptedserver.h"
#include "secrets.h"
#include "voinet/voinet.h"

// In angle brackets: this folder has a "support" of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <support/http.h>
#include <support/logcapture.h>
#include <support/recordingsink.h>
#include <support/scriptedserver.h>
#include <support/temporarydirectory.h>
#include <support/transfer.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What a host's log handler gets from the library, with every secret of the settings set.

namespace voinettest {
namespace {

namespace voInet = tessaro_com::pkm::voInet;
namespace wire = voInet::wire;

using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

/// How a server, or a proxy, ends a transfer.
struct Answer {
    const char* name;
    const char* bytes;
};

constexpr Answer kAnswers[] = {
    {"served", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"},
    {"cut", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\nabc"},
    {"refused basic",
     "HTTP/1.1 401 Who?\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n"
     "Connection: close\r\n\r\n"},
    {"refused digest",
     "HTTP/1.1 401 Who?\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"
     "Content-Length: 0\r\nConnection: close\r\n\r\n"},
    {"forbidden", "HTTP/1.1 403 No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    {"not found", "HTTP/1.1 404 No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    {"refused by the proxy",
     "HTTP/1.1 407 Who?\r\nProxy-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n"
     "Connection: close\r\n\r\n"},
    {"failing", "HTTP/1.1 500 Oh\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    {"busy", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    {"nonsense", "what?\r\n\r\n"},
    {"silent", ""},
};

/// The lines of a log by their level.
class Lines {
  public:
    explicit Lines(const wire::LogCapture& log) {
        for (const auto& line : log.lines()) {
            const std::string text = telmcomn_wide_to_ansi(line.message) + "\n";
            (line.level == HostLogLevel::detail ? detail : plain) += text;
        }
    }

    std::string detail;
    /// Errors and information.
    std::string plain;
};

class LibraryLog : public testing::Test {
  protected:
    void SetUp() override { hostLogSetDetailEnabled(true); }
    void TearDown() override { hostLogSetDetailEnabled(false); }

    wire::TransferPtr makeTransfer(voInet::voInetProtocol protocol, std::uint16_t port) const {
        wire::TransferPtr transfer = wire::makeTransfer(protocol);
        const std::wstring host = L"127.0.0.1:" + std::to_wstring(port);
        for (const voInet::voInetOption option :
             {voInet::voInetOptionHostIP, voInet::voInetOptionHostFqdn,
              voInet::voInetOptionHostNetBios}) {
            transfer->SetOption(option, host);
        }
        transfer->SetOption(voInet::voInetOptionSite, std::wstring(L"default"));
        transfer->SetOption(voInet::voInetOptionUser, std::wstring(L"joe"));
        transfer->SetOption(voInet::voInetOptionPassword, password.wide());
        transfer->SetOption(voInet::voInetOptionUpdateToken, token.wide());
        return transfer;
    }
    voInet::CProxyParams makeProxy(std::uint16_t port, bool hasAlternate) const {
        voInet::CProxyParams proxy = wire::proxyAt(port);
        proxy.m_bHttpProxyAuthentication = proxy.m_bFtpProxyAuthentication = true;
        proxy.m_strHttpProxyUser = proxy.m_strFtpProxyUser = L"branch";
        proxy.m_strHttpProxyPassword = proxy.m_strFtpProxyPassword = proxyPassword.wide();
        proxy.m_bAllowUserToConfigureProxy = hasAlternate;
        proxy.m_bHttpAltCredentials = proxy.m_bFtpAltCredentials = hasAlternate;
        proxy.m_strHttpAltUser = proxy.m_strFtpAltUser = L"visitor";
        proxy.m_strHttpAltPassword = proxy.m_strFtpAltPassword = alternatePassword.wide();
        return proxy;
    }

    /// Logs on and downloads, whatever comes of it, and checks the log.
    std::string detailOf(voInet::TransferItf& transfer, const std::string& name,
                         voInet::CNetSessionSink* sink = nullptr) const {
        const wire::LogCapture log;
        long offset = 0;
        bool resume = false;
        transfer.Logon(false, 0);
        transfer.DownloadFile(voInet::utf8_to_unicode(directory.path("local")), L"a.bin", sink,
                              &offset, resume, true);
        transfer.LogOut();
        const Lines lines(log);
        EXPECT_THAT(secretsIn(lines.plain, secrets), IsEmpty()) << name;
        EXPECT_THAT(lines.plain, HasSubstr("Open URL: ")) << "what is searched is there: " << name;
        return lines.detail;
    }

    const PeculiarSecret password{"pass", "joe"};
    const PeculiarSecret token{"tokn"};
    const PeculiarSecret proxyPassword{"prox", "branch"};
    const PeculiarSecret alternatePassword{"altp", "visitor"};
    const std::vector<PeculiarSecret> secrets{password, token, proxyPassword, alternatePassword};
    const wire::TemporaryDirectory directory;
};

}  // namespace

TEST_F(LibraryLog, HttpDownload_HoldsNoSecretWhateverTheServerAnswers) {
    for (const Answer& answer : kAnswers) {
        const ScriptedServer server(answer.bytes);
        const auto transfer = makeTransfer(voInet::voInetProtocolHttp, server.port());

        const std::string detail = detailOf(*transfer, answer.name);

        // The token goes with every download.
        EXPECT_TRUE(token.isWholeIn(detail)) << answer.name;
        EXPECT_EQ(password.foundIn(detail).empty(), answer.name != std::string("refused basic"))
            << answer.name;
    }
}

TEST_F(LibraryLog, HttpDownloadThroughProxies_HoldsNoSecretWhateverTheyAnswer) {
    for (const Answer& answer : kAnswers) {
        for (const bool hasAlternate : {false, true}) {
            const ScriptedServer proxy(answer.bytes);
            const ClosedPort origin;
            const auto transfer = makeTransfer(voInet::voInetProtocolHttp, origin.port());
            const auto record = makeProxy(proxy.port(), hasAlternate);
            transfer->SetOption(voInet::voInetOptionHostFqdn, &record);

            const std::string detail = detailOf(*transfer, answer.name);

            if (answer.name == std::string("refused by the proxy")) {
                const PeculiarSecret& sent = hasAlternate ? alternatePassword : proxyPassword;
                EXPECT_FALSE(sent.foundIn(detail).empty()) << "it was needed";
            }
        }
    }
}

TEST_F(LibraryLog, HttpDownloadFromNowhereOrStopped_HoldsNoSecret) {
    const ClosedPort closed;
    detailOf(*makeTransfer(voInet::voInetProtocolHttp, closed.port()), "nobody there");

    const ScriptedServer server(kAnswers[0].bytes);
    wire::RecordingSink sink;
    sink.stopAt(1);
    detailOf(*makeTransfer(voInet::voInetProtocolHttp, server.port()), "stopped", &sink);
    EXPECT_THAT(sink.notifications(), testing::Not(IsEmpty()));
}

TEST_F(LibraryLog, FtpDownload_HoldsNoSecretWhateverTheServerAnswers) {
    const std::vector<std::map<std::string, std::string>> allReplies = {
        {},
        {{"", "421 too many"}},
        {{"", "199 nonsense"}},
        {{"USER", "530 not you"}},
        {{"PASS", "530 wrong"}},
        {{"RETR", "550 nothing"}},
    };
    for (const auto& replies : allReplies) {
        FtpSite site{{{"a.bin", "abc"}}};
        site.replies = replies;
        const FtpServer server(site);
        const auto transfer = makeTransfer(voInet::voInetProtocolFtp, server.port());

        const std::string name = replies.empty() ? "served" : replies.begin()->second;
        const std::string detail = detailOf(*transfer, name);

        const bool isAsked = replies.count("") + replies.count("USER") == 0;
        EXPECT_EQ(detail.find("PASS Zq7pass") != std::string::npos, isAsked) << name;
    }
}

TEST_F(LibraryLog, FtpDownloadThroughProxies_HoldsNoSecretWhateverTheyAnswer) {
    for (const Answer& answer : kAnswers) {
        for (const bool hasAlternate : {false, true}) {
            const ScriptedServer proxy(answer.bytes);
            const ClosedPort origin;
            const auto transfer = makeTransfer(voInet::voInetProtocolFtp, origin.port());
            const auto record = makeProxy(proxy.port(), hasAlternate);
            transfer->SetOption(voInet::voInetOptionHostFqdn, &record);

            const std::string detail = detailOf(*transfer, answer.name);

            EXPECT_FALSE(password.foundIn(detail).empty()) << "it is in the URL: " << answer.name;
        }
    }
}

TEST_F(LibraryLog, Exchange_HoldsNoSecretWhateverTheServerAnswers) {
    const std::string request = directory.makeFile("request", "package");
    const auto post = [&](std::uint16_t port, bool isSecure) {
        const auto transfer = makeTransfer(voInet::voInetProtocolHttp, port);
        transfer->SetOption(voInet::voInetOptionUseSSL, isSecure);
        transfer->SetOption(voInet::voInetOptionSslPort, static_cast<long>(port));
        const auto record = makeProxy(port, true);
        transfer->SetOption(voInet::voInetOptionHostFqdn, &record);
        transfer->UploadFileResponse(voInet::utf8_to_unicode(request), L"/agent",
                                     voInet::utf8_to_unicode(directory.path("response")), nullptr);
    };
    for (const Answer& answer : kAnswers) {
        for (const bool isSecure : {false, true}) {
            const ScriptedServer server(answer.bytes);
            const wire::LogCapture log;

            post(server.port(), isSecure);

            const Lines lines(log);
            EXPECT_THAT(secretsIn(lines.plain + lines.detail, secrets), IsEmpty())
                << "an exchange sends none: " << answer.name;
            EXPECT_THAT(lines.detail, HasSubstr("curl returned")) << answer.name;
        }
    }
    const ClosedPort closed;
    const wire::LogCapture log;
    post(closed.port(), false);
    EXPECT_THAT(secretsIn(Lines(log).plain, secrets), IsEmpty());
}

TEST_F(LibraryLog, LocalCopy_HoldsNoSecret) {
    const auto transfer = makeTransfer(voInet::voInetProtocolLocal, 1);
    transfer->SetOption(voInet::voInetOptionRelativePath,
                        voInet::utf8_to_unicode(directory.path()));
    const wire::LogCapture log;
    bool resume = false;
    for (const std::string& name : {directory.makeFile("source", "abc"), std::string("/none")}) {
        transfer->DownloadFile(voInet::utf8_to_unicode(directory.path("local")),
                               voInet::utf8_to_unicode(name.substr(name.rfind('/') + 1)), nullptr,
                               nullptr, resume, true);
    }
    const Lines lines(log);
    EXPECT_THAT(secretsIn(lines.plain + lines.detail, secrets), IsEmpty());
}

TEST_F(LibraryLog, Dump_HoldsThePasswordsAtDetailLevelOnly) {
    const auto transfer = makeTransfer(voInet::voInetProtocolHttp, 80);
    const auto record = makeProxy(8080, true);
    transfer->SetOption(voInet::voInetOptionHostFqdn, &record);
    const wire::LogCapture log;

    transfer->dumpObject();

    const Lines lines(log);
    EXPECT_THAT(secretsIn(lines.plain, secrets), IsEmpty());
    EXPECT_TRUE(password.isWholeIn(lines.detail));
    EXPECT_TRUE(proxyPassword.isWholeIn(lines.detail));
    EXPECT_TRUE(alternatePassword.isWholeIn(lines.detail));
    EXPECT_THAT(token.foundIn(lines.detail), IsEmpty());
}

// What a host writes into a name itself is a part of the name.
TEST_F(LibraryLog, CredentialsInAHostsName_AreShownAtInformationLevel) {
    const PeculiarSecret inName("name");
    const ScriptedServer server(kAnswers[0].bytes);
    const wire::TransferPtr transfer = wire::makeTransfer(voInet::voInetProtocolHttp);
    transfer->SetOption(voInet::voInetOptionSite, std::wstring(L"default"));
    transfer->SetOption(voInet::voInetOptionHostNetBios,
                        L"joe:Zq7namevX@127.0.0.1:" + std::to_wstring(server.port()));
    const wire::LogCapture log;
    long offset = 0;
    bool resume = false;
    transfer->Logon(false, 0);
    transfer->DownloadFile(voInet::utf8_to_unicode(directory.path("local")), L"a.bin", nullptr,
                           &offset, resume, true);

    EXPECT_THAT(Lines(log).plain, HasSubstr("Open URL: http://joe:Zq7namevX@127.0.0.1"));
}

// libcurl's rule for headers that were set by hand, and for those that it makes itself.
TEST_F(LibraryLog, RedirectToAnotherHost_TakesTheTokenAlongAndNotThePassword) {
    wire::ScriptedServer other;
    other.connection(wire::answer(wire::reply(200, "abc")));
    wire::ScriptedServer server;
    server.connection(wire::answer(wire::reply(200)));
    server.connection(wire::answers(
        {wire::keepAliveReply(401, {}, {"WWW-Authenticate: Basic realm=\"r\""}),
         wire::reply(302, {},
                     {"Location: http://localhost:" + std::to_string(other.port()) + "/b.bin"})}));
    const auto transfer = makeTransfer(voInet::voInetProtocolHttp, server.port());

    detailOf(*transfer, "redirected");

    ASSERT_THAT(server.requests(), SizeIs(3));
    EXPECT_EQ(server.requests().back().header("Authorization"), "Basic " + password.basic());
    EXPECT_EQ(server.requests().back().header("UpdateToken"), token.text());
    ASSERT_THAT(other.requests(), SizeIs(1));
    EXPECT_EQ(other.requests().front().target, "/b.bin");
    EXPECT_EQ(other.requests().front().header("UpdateToken"), token.text());
    EXPECT_EQ(other.requests().front().header("Authorization"), std::nullopt);
    EXPECT_THAT(password.foundIn(other.requests().front().head), IsEmpty());
}

}  // namespace voinettest
