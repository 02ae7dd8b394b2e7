#include "tools/qn-portal/log/PersonalData.h"

#include <gmock/gmock.h>

#include <regex>

using portal::eventlog::Personal;
using portal::eventlog::PersonalData;

namespace {

std::string cleaned(const std::string& text) {
    PersonalData personal;
    personal.learn(text);
    return personal.cleaned(text);
}

} // namespace

TEST(PersonalData, TakesQueriesAndCredentialsOutOfAddresses) {
    const std::pair<std::string, std::string> table[] = {
        {"Download started: https://cdn.example/a/Kit.dmg?token=s3cret&u=1#x",
         "Download started: https://cdn.example/a/Kit.dmg"},
        {"https://ann:pass@cdn.example:8443/Kit.dmg?x", "https://cdn.example:8443/Kit.dmg"},
        {"https://ann@cdn.example/Kit.dmg", "https://cdn.example/Kit.dmg"},
        {"https://a?b https://c/d#e f", "https://a https://c/d f"},
        {"(error = https://a/b?q=(1)&r=[2])", "(error = https://a/b"},
        {R"({"URL":"https://a/b?q=1","X":"y?z"})", R"({"URL":"https://a/b","X":"y?z"})"},
        {R"({"URL":"https:\/\/u:p@a\/b?q=\/1","RSN":"\"https://a/b?q\" failed"})",
         R"({"URL":"https:\/\/a\/b","RSN":"\"https://a/b\" failed"})"},
        {"http://[::1]:80/?q", "http://[::1]:80/"},
        {"really? yes: //x?y", "really? yes: //x?y"},
        {"ftp://a", "ftp://a"},
    };
    for (const auto& [text, expected] : table) {
        EXPECT_EQ(cleaned(text), expected);
    }
}

TEST(PersonalData, TakesLoginNamesOutOfPathsAndThenEverywhere) {
    EXPECT_EQ(cleaned("/Users/ann/Downloads by ann, not by Joanna; file:///home/bob/x and bob.dmg"),
              "/Users/****/Downloads by ****, not by Joanna; file:///home/****/x and ****.dmg");
    EXPECT_EQ(cleaned("(/Users/ann)"), "(/Users/****)");
    EXPECT_EQ(cleaned("/Users/****/x /Users/Shared/y"), "/Users/****/x /Users/Shared/y");
    EXPECT_EQ(cleaned("/Volumes/Data/Users/ann/x /srv/home/Library"), "/Volumes/Data/Users/****/x /srv/home/Library");
    EXPECT_EQ(cleaned("/home/al/x al"), "/home/****/x al"); // too short to be looked for elsewhere
    EXPECT_EQ(cleaned("/private/var/folders/zz/zyxvpxvq6csfxvn_n0000/T/Kit.dmg"),
              "/private/var/folders/****/T/Kit.dmg");
}

TEST(PersonalData, TakesOutAddressesOfPeopleAndMachines) {
    EXPECT_EQ(cleaned("mail ann.b+c@example.co.uk."), "mail [mail address].");
    EXPECT_EQ(cleaned("en0 a4:83:E7:12:34:56, again a4-83-e7-12-34-56"), "en0 [removed], again [removed]");
    EXPECT_EQ(cleaned("from 192.168.1.17:80 and 127.0.0.1 at 10:00:01"), "from [removed]:80 and 127.0.0.1 at 10:00:01");
    EXPECT_EQ(cleaned("from 192.168.1.17 to fe80::1c2a:3b4c:5d6e:7f80."), "from [removed] to [removed].");
    EXPECT_EQ(cleaned("host Anns-MacBook.local, version 14.2.1.300"), "host [removed], version 14.2.1.300");
    EXPECT_EQ(cleaned("http://10.0.0.1/Kit.dmg"), "http://10.0.0.1/Kit.dmg"); // where the portal is, not who asks
}

TEST(PersonalData, MakesADigestOfIdentifiersThatIsTheSameWithinOneBundleOnly) {
    const std::string identifier = "5feceb66-fc86-48d9-8786-6d696c79c2db";
    PersonalData personal;
    const std::string digest = personal.cleanedIdentifier(identifier);
    EXPECT_TRUE(std::regex_match(digest, std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}"))) << digest;
    EXPECT_NE(digest, identifier);
    EXPECT_EQ(personal.cleanedIdentifier(identifier), digest);
    EXPECT_EQ(personal.cleaned("ci " + identifier + "."), "ci " + digest + ".");
    EXPECT_NE(PersonalData().cleanedIdentifier(identifier), digest);
    EXPECT_EQ(personal.cleanedIdentifier("(null)"), "(null)");
}

TEST(PersonalData, ListsWhatItFound) {
    PersonalData personal;
    personal.cleaned("https://a?x https://a?x https://b?y");
    const auto& queries = personal.findings()[static_cast<std::size_t>(Personal::kQuery)];
    EXPECT_EQ(queries.count, 3);
    EXPECT_THAT(queries.values, testing::ElementsAre("?x", "?y"));
    personal.forget();
    EXPECT_EQ(personal.findings()[static_cast<std::size_t>(Personal::kQuery)].count, 0);
}

TEST(PersonalData, LeavesTextsWithoutAnyAsTheyAre) {
    for (const char* const text :
         {"", ":", "://", "a://", "@", "a@b", "...", "::", "/Users/", "/Users//", "?", "\xFF\xFE", "Config successful",
          "Installer from path : \"/Volumes/Kit/Kit.app \" finished running. Return value: 1"}) {
        EXPECT_EQ(cleaned(text), text);
    }
}
