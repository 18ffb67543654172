#include "voinet/INetUtils.h"

#include "support/temporaryfiles.h"
#include "voinet/cbmgr.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace tessaro_com::pkm::voInet;
using namespace voinet_test;
using testing::ElementsAre;
using testing::MatchesRegex;

namespace {

std::vector<unsigned>& seeds() {
    static std::vector<unsigned> all;
    return all;
}

std::string nameOf(long number) {
    return "/tmp/Cbmgr" + std::to_string(number);
}

/// The next names that the generator will give after the seed.
std::vector<std::string> namesAfter(unsigned seed, int count) {
    srandom(seed);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.push_back(nameOf(random()));
    }
    srandom(seed);
    return names;
}

std::string temporaryName() {
    std::string name;
    CreateTempFileName(&name);
    return name;
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

}  // namespace

/// Writes down the seeds of random() and hands them on, mixed with the process's number: test
/// processes that are started within the same second would otherwise draw the same temporary names.
extern "C" void srandom(unsigned seed) noexcept {
    seeds().push_back(seed);
    using Function = void (*)(unsigned);
    const auto mixed = seed + 2654435761U * static_cast<unsigned>(getpid());
    reinterpret_cast<Function>(dlsym(RTLD_NEXT, "srandom"))(mixed);
}

TEST(FixCredential, SpecialCharacters_ArePercentEncodedOnce) {
    const std::vector<std::pair<std::string, std::string>> cases{{"user@corp", "user%40corp"},
                                                                 {"50%:x", "50%25%3ax"},
                                                                 {"", ""},
                                                                 {"@", "%40"},
                                                                 {"%", "%25"},
                                                                 {":", "%3a"},
                                                                 {"%40", "%2540"},
                                                                 {"@@", "%40%40"},
                                                                 {"a:b@c%d", "a%3ab%40c%25d"},
                                                                 {"@%:", "%40%25%3a"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(fixCredentialWithSpecialCharacters(plain), encoded);
        const std::wstring wide(plain.begin(), plain.end());
        EXPECT_EQ(fixCredentialWithSpecialCharacters(wide),
                  std::wstring(encoded.begin(), encoded.end()));
    }
}

TEST(FixCredential, EveryOtherByte_PassesUnchanged) {
    for (int value = 0; value < 256; ++value) {
        const std::string text(1, static_cast<char>(value));
        if (text.find_first_of("@%:") == std::string::npos) {
            EXPECT_EQ(fixCredentialWithSpecialCharacters(text), text) << value;
        }
    }
}

TEST(FixCredential, WideCharactersOutsideAscii_PassUnchanged) {
    const std::wstring text{L'\u00FC', static_cast<wchar_t>(0xD800),
                            static_cast<wchar_t>(0x10FFFF)};
    EXPECT_EQ(fixCredentialWithSpecialCharacters(text + L"@"), text + L"%40");
}

TEST(CreateTempFileName, Name_IsFreeAndNotMade) {
    const auto name = temporaryName();
    EXPECT_THAT(name, MatchesRegex("/tmp/Cbmgr[0-9]+"));
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(CreateTempFileName, LaterCalls_DoNotSeedTheGeneratorAgain) {
    temporaryName();
    seeds().clear();
    temporaryName();
    std::wstring wide;
    CreateTempFileName(&wide);
    EXPECT_THAT(seeds(), ElementsAre());
}

TEST(CreateTempFileName, Names_FollowTheGenerator) {
    temporaryName();
    const auto names = namesAfter(4711, 2);
    EXPECT_EQ(temporaryName(), names[0]);
    EXPECT_EQ(temporaryName(), names[1]);
}

TEST(CreateTempFileName, NameInUse_IsPassedOver) {
    temporaryName();
    const auto names = namesAfter(4712, 2);
    writeFile(names[0], "in use");
    EXPECT_EQ(temporaryName(), names[1]);
    std::filesystem::remove(names[0]);
}

TEST(CreateTempFileName, Wide_IsTheNarrowNameInWideCharacters) {
    temporaryName();
    const auto names = namesAfter(4713, 1);
    std::wstring wide;
    CreateTempFileName(&wide);
    EXPECT_EQ(wide, std::wstring(names[0].begin(), names[0].end()));
}

TEST(CreateTempFileName, Null_IsHarmless) {
    CreateTempFileName(static_cast<std::string*>(nullptr));
    CreateTempFileName(static_cast<std::wstring*>(nullptr));
    EXPECT_FALSE(temporaryName().empty());
}

TEST(MakeLocalRecursiveDirectory, MissingDirectories_AreMadePrivateAndTheAnswerIsFalse) {
    const ScratchDirectory scratch;
    EXPECT_FALSE(MakeLocalRecursiveDirectory(scratch.file("one/two/file").c_str()));
    EXPECT_EQ(modeOf(scratch.file("one")), 0700U);
    EXPECT_EQ(modeOf(scratch.file("one/two")), 0700U);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("one/two/file")));
}

TEST(MakeLocalRecursiveDirectory, ExistingDirectories_GiveTrue) {
    const ScratchDirectory scratch;
    EXPECT_TRUE(MakeLocalRecursiveDirectory(scratch.file("file").c_str()));
}

TEST(MakeLocalRecursiveDirectory, OnlyTheLastDirectory_Decides) {
    const ScratchDirectory scratch;
    EXPECT_FALSE(MakeLocalRecursiveDirectory(scratch.file("new/").c_str()));
    EXPECT_TRUE(MakeLocalRecursiveDirectory(scratch.file("new/").c_str()));
    scratch.write("plain", "");
    EXPECT_TRUE(MakeLocalRecursiveDirectory(scratch.file("plain/below/file").c_str()));
}

TEST(MakeLocalRecursiveDirectory, NullAndPathsWithoutALateSlash_GiveFalse) {
    EXPECT_FALSE(MakeLocalRecursiveDirectory(nullptr));
    for (const auto* path : {"", "/", "a", "/a/b", "ab/c", "/no", "/qqzfile"}) {
        EXPECT_FALSE(MakeLocalRecursiveDirectory(path)) << path;
        EXPECT_FALSE(std::filesystem::exists("ab") || std::filesystem::exists("/qqzfile"));
    }
}

TEST(MakeLocalRecursiveDirectory, SlashAtIndexThree_MakesNothingAndAtFourMakesTheDirectory) {
    const ScratchDirectory scratch;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    MakeLocalRecursiveDirectory("abc/file");
    MakeLocalRecursiveDirectory("abcd/file");
    std::filesystem::current_path(before);
    EXPECT_THAT(scratch.names(), ElementsAre("abcd"));
}

TEST(MakeLocalRecursiveDirectory, AbsurdlyLongPath_IsHarmless) {
    std::string path = "/qqz";
    for (int i = 0; i < 1000; ++i) {
        path += "/x" + std::string(300, 'd');
    }
    EXPECT_TRUE(MakeLocalRecursiveDirectory(path.c_str()));
}

TEST(ConvertPath, Backslashes_BecomeSlashesInBothForms) {
    for (const auto& [before, after] :
         {std::pair("a\\b\\\\c/d\\", "a/b//c/d/"), std::pair("\\", "/"), std::pair("", ""),
          std::pair("plain", "plain")}) {
        std::string text = before;
        std::string buffer = before;
        EXPECT_TRUE(ConvertMSPathtoUnixPath(text));
        EXPECT_TRUE(ConvertMSPathtoUnixPath(buffer.data()));
        EXPECT_EQ(text, after);
        EXPECT_EQ(buffer, after);
    }
}

TEST(ConvertPath, NullPointer_GivesFalse) {
    EXPECT_FALSE(ConvertMSPathtoUnixPath(static_cast<char*>(nullptr)));
}

TEST(ConvertPath, ThousandsOfBackslashes_AreConverted) {
    std::string text(1 << 12, '\\');
    EXPECT_TRUE(ConvertMSPathtoUnixPath(text));
    EXPECT_EQ(text, std::string(1 << 12, '/'));
}

TEST(Utf8, WellFormedText_SurvivesBothWays) {
    const std::wstring wide = L"a\u00FC\u4E2D\U0001F600";
    EXPECT_EQ(unicode_to_utf8(wide), "a\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_to_unicode(unicode_to_utf8(wide)), wide);
    EXPECT_EQ(unicode_to_utf8(L""), "");
}

TEST(Utf8, IllFormedText_BecomesReplacementCharacters) {
    EXPECT_EQ(unicode_to_utf8(std::wstring(1, static_cast<wchar_t>(0xDFFF))), "\xEF\xBF\xBD");
    EXPECT_EQ(unicode_to_utf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_to_unicode("a\xC3"), L"a\uFFFD");
    EXPECT_EQ(utf8_to_unicode("\xFF\xFE"), L"\uFFFD\uFFFD");
}

TEST(Canonicalize, SitesOfAllForms_GiveTheHost) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"http://server1:8080/a/b", "server1"},
        {"https://[fe80::1]:443/x", "fe80::1"},
        {"https://[fe80::1]/x", "fe80:"},
        {"server1", "server1"},
        {"server1:80", "server1"},
        {"server1/a:b", "server1"},
        {"server1/path", "server1"},
        {"http://", ""},
        {"", ""},
        {"/only/path", ""},
        {":80", ""},
        {"fe80::1", "fe80:"},
        {"[fe80::1]:80", "[fe80::1"},
        {"http://a://b", "a"},
        {"a/b://c", "c"},
        {"http://user:password@server:80/", "user:password@server"}};
    for (const auto& [url, host] : cases) {
        EXPECT_EQ(canonicalize(url), host) << url;
    }
}

namespace {

struct Found {
    std::size_t position;
    int length;
};

constexpr auto kNowhere = std::string::npos;
constexpr int kUntouched = 99;

/// Compares both twins of a scanner.
template <class Narrow, class Wide>
void expectFound(Narrow narrow, Wide wide, const std::string& text, bool aware, Found expected) {
    int length = kUntouched;
    EXPECT_EQ(narrow(text, length, aware), expected.position) << text;
    EXPECT_EQ(length, expected.length) << text;
    length = kUntouched;
    EXPECT_EQ(wide(std::wstring(text.begin(), text.end()), length, aware), expected.position);
    EXPECT_EQ(length, expected.length) << text;
}

void expectPrefix(const std::string& text, bool aware, Found expected) {
    expectFound<std::size_t (*)(const std::string&, int&, bool),
                std::size_t (*)(const std::wstring&, int&, bool)>(findPrefixInUrl, findPrefixInUrl,
                                                                  text, aware, expected);
}

void expectPort(const std::string& text, bool aware, Found expected) {
    expectFound<std::size_t (*)(const std::string&, int&, bool),
                std::size_t (*)(const std::wstring&, int&, bool)>(findPortInUrl, findPortInUrl,
                                                                  text, aware, expected);
}

}  // namespace

TEST(FindPrefix, SchemeSeparator_IsFoundFromTheFront) {
    for (const bool aware : {true, false}) {
        expectPrefix("http://a", aware, {4, 3});
        expectPrefix("a://b://c", aware, {1, 3});
        expectPrefix("://", aware, {0, 3});
        expectPrefix("http:/a", aware, {kNowhere, kUntouched});
        expectPrefix("", aware, {kNowhere, kUntouched});
    }
}

TEST(FindPrefix, BracketedSeparator_CountsOnlyWhenAsked) {
    expectPrefix("http://[fe80::1]", true, {4, 4});
    expectPrefix("http://[fe80::1]", false, {4, 3});
    expectPrefix("a://b://[c", true, {5, 4});
    expectPrefix("a://b://[c", false, {1, 3});
    expectPrefix("a[://b", true, {2, 3});
}

TEST(FindPort, PortSeparator_IsFoundFromTheEnd) {
    for (const bool aware : {true, false}) {
        expectPort("server:80", aware, {6, 1});
        expectPort("a:b:c", aware, {3, 1});
        expectPort(":", aware, {0, 1});
        expectPort("server", aware, {kNowhere, kUntouched});
        expectPort("", aware, {kNowhere, kUntouched});
    }
}

TEST(FindPort, BracketedSeparator_CountsOnlyWhenAsked) {
    expectPort("[fe80::1]:443", true, {8, 2});
    expectPort("[fe80::1]:443", false, {9, 1});
    expectPort("[a]:1]:2", true, {5, 2});
    expectPort("[a]:1:2", true, {2, 2});
    expectPort("[fe80::1]", true, {6, 1});
}
