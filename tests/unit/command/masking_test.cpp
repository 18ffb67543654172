#include "masking.h"

#include <gtest/gtest.h>

namespace voinet_command {

namespace {

std::string maskedTrace(const std::string& message) {
    return Masker().Mask("curl", message);
}

}  // namespace

TEST(Masker, SecretHeaders_LoseTheirValueInAnyLetterCase) {
    for (const std::string header :
         {"Authorization", "Proxy-Authorization", "UpdateToken", "authorization", "UPDATETOKEN"}) {
        EXPECT_EQ(maskedTrace("0x1 snd head 99 GET /a HTTP/1.1`0x0d`0x0a" + header +
                              ": Basic c2VjcmV0`0x0d`0x0aHost: b`0x0d`0x0a`0x0d`0x0a"),
                  "0x1 snd head 99 GET /a HTTP/1.1`0x0d`0x0a" + header +
                      ": ***`0x0d`0x0aHost: b`0x0d`0x0a`0x0d`0x0a");
    }
}

TEST(Masker, OtherHeaders_StayAsTheyAre) {
    const std::string line =
        "0x1 snd head 60 GET /a HTTP/1.1`0x0d`0x0aPragma: no-cache`0x0d`0x0a`0x0d`0x0a";
    EXPECT_EQ(maskedTrace(line), line);
    const std::string challenge = "0x1 rcv head 40 WWW-Authenticate: Basic realm=\"a\"`0x0d`0x0a";
    EXPECT_EQ(maskedTrace(challenge), challenge);
}

TEST(Masker, SecretHeaderWithoutLineEnd_IsMaskedToTheEnd) {
    EXPECT_EQ(maskedTrace("0x1 snd head 99 UpdateToken: abcdef"),
              "0x1 snd head 99 UpdateToken: ***");
}

TEST(Masker, SeveralSecretHeaders_AreAllMasked) {
    EXPECT_EQ(maskedTrace("0x1 snd head 9 Proxy-Authorization: Basic eA==`0x0d`0x0a"
                          "Authorization: Basic eQ==`0x0d`0x0a"),
              "0x1 snd head 9 Proxy-Authorization: ***`0x0d`0x0aAuthorization: ***`0x0d`0x0a");
}

TEST(Masker, HeadInTwoPieces_SecretIsMaskedInBoth) {
    Masker masker;
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 GET / HTTP/1.1`0x0d`0x0aUpdateToken: abc"),
              "0x1 snd head 9 GET / HTTP/1.1`0x0d`0x0aUpdateToken: ***");
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 def`0x0d`0x0aHost: b`0x0d`0x0a`0x0d`0x0a"),
              "0x1 snd head 9 ***`0x0d`0x0aHost: b`0x0d`0x0a`0x0d`0x0a");
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 GET / HTTP/1.1`0x0d`0x0a"),
              "0x1 snd head 9 GET / HTTP/1.1`0x0d`0x0a");
}

TEST(Masker, SecretWithTheTextOfALineEnd_IsMaskedToItsRealEnd) {
    // Back-quotes of a secret are doubled in a trace; "``0x0d" is no line end.
    EXPECT_EQ(maskedTrace("0x1 snd head 20 PASS ab``0x0dcd`0x0d`0x0a"),
              "0x1 snd head 20 PASS ***`0x0d`0x0a");
    EXPECT_EQ(maskedTrace("0x1 snd head 40 UpdateToken: a```0x0d`0x0aHost: b`0x0d`0x0a"),
              "0x1 snd head 40 UpdateToken: ***`0x0d`0x0aHost: b`0x0d`0x0a");
}

TEST(Masker, PieceThatEndsInTheTextOfALineEnd_GoesOnInTheNext) {
    Masker masker;
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 UpdateToken: abc``0x0a"),
              "0x1 snd head 9 UpdateToken: ***");
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 def`0x0d`0x0a"), "0x1 snd head 9 ***`0x0d`0x0a");
}

TEST(Masker, UrlCredentialsInTwoPieces_AreMaskedInBoth) {
    Masker masker;
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 GET ftp://joe:gehe"),
              "0x1 snd head 9 GET ftp://***");
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 im@host:21/a HTTP/1.1`0x0d`0x0a"),
              "0x1 snd head 9 ***`0x0d`0x0a");
    EXPECT_EQ(masker.Mask("curl", "0x1 snd head 9 GET http://host:80/a HTTP/1.1`0x0d`0x0a"),
              "0x1 snd head 9 GET http://host:80/a HTTP/1.1`0x0d`0x0a");
}

TEST(Masker, FtpPassword_IsMaskedAndOtherCommandsAreNot) {
    EXPECT_EQ(maskedTrace("0x1 snd head 13 PASS geheim`0x0d`0x0a"),
              "0x1 snd head 13 PASS ***`0x0d`0x0a");
    EXPECT_EQ(maskedTrace("0x1 snd head 13 PASV`0x0d`0x0a"), "0x1 snd head 13 PASV`0x0d`0x0a");
    EXPECT_EQ(maskedTrace("0x1 snd head 13 RETR PASS it`0x0d`0x0a"),
              "0x1 snd head 13 RETR PASS it`0x0d`0x0a");
}

TEST(Masker, CredentialsInUrls_AreMasked) {
    EXPECT_EQ(maskedTrace("0x1 snd head 60 GET ftp://joe:pa%40ss@host:21/a HTTP/1.1`0x0d`0x0a"),
              "0x1 snd head 60 GET ftp://***@host:21/a HTTP/1.1`0x0d`0x0a");
    EXPECT_EQ(Masker().Mask("voInet", "Open URL: http://host:80/a@b"),
              "Open URL: http://host:80/a@b");
}

TEST(Masker, KnownSecrets_AreMaskedAnywhere) {
    Masker masker;
    masker.AddSecret("geheim");
    EXPECT_EQ(masker.Mask("voInet", "m_strPassword_utf8_rep geheim, again geheim"),
              "m_strPassword_utf8_rep ***, again ***");
}

TEST(Masker, KnownSecretInATrace_IsMaskedInItsEscapedForm) {
    Masker masker;
    masker.AddSecret("p\xc3\xa4ss`wort");
    EXPECT_EQ(masker.Mask("curl", "0x1 rcv head 9 530 p`0xc3`0xa4ss``wort is wrong`0x0d`0x0a"),
              "0x1 rcv head 9 530 *** is wrong`0x0d`0x0a");
}

TEST(Masker, SecretsWithinAndAcrossSecrets_LeaveNothingBehind) {
    for (const bool shortFirst : {true, false}) {
        Masker masker;
        masker.AddSecret(shortFirst ? "geheim" : "geheimnis");
        masker.AddSecret(shortFirst ? "geheimnis" : "geheim");
        masker.AddSecret("nis und");
        EXPECT_EQ(masker.Mask("voInet", "geheimnis, geheim; geheimnis und"), "***, ***; ***");
    }
}

TEST(Masker, KnownSecretInAUrlAsItIs_IsMaskedWhole) {
    Masker masker;
    masker.AddSecret("p@s/s");
    EXPECT_EQ(masker.Mask("voInet", "ftp://joe:p@s/s@host/a"), "ftp://***@host/a");
}

TEST(Masker, VeryShortSecret_DoesNotMaskEveryLine) {
    Masker masker;
    masker.AddSecret("e");
    masker.AddSecret("");
    EXPECT_EQ(masker.Mask("voInet", "Trying to connect.."), "Trying to connect..");
}

}  // namespace voinet_command
