#include "tests/tools/qn-portal/check/CheckCases.h"
#include "tools/qn-portal/check/ConfigCheck.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace portal::check::test {

namespace {

void checkDocument(Findings& findings, const QByteArray& document) {
    static_cast<void>(checkConfiguration(findings, document, u"config.json"_s, false));
}

Case with(const char* code, const QByteArray& document) {
    return {code, [document](Findings& findings) { checkDocument(findings, document); }};
}

// The good document with one text in it replaced by another.
Case replaced(const char* code, const QByteArray& from, const QByteArray& to) {
    return {code, [from, to](Findings& findings) {
                QByteArray document = goodDocument();
                ASSERT_EQ(document.count(from), 1) << from.toStdString();
                document.replace(from, to);
                checkDocument(findings, document);
            }};
}

const QByteArray kLink = R"({
  "analyticsUrl": "https://collect.kit-portal.net/lines",
  "userAction": [{"action": "openLink", "isActive": "1", "actionUrl": "https://www.kit-portal.net/get",
                  "customParam": "autoOpen"}]
})";

Case inLink(const char* code, const QByteArray& from, const QByteArray& to) {
    QByteArray document = kLink;
    return with(code, document.replace(from, to));
}

QByteArray deep() {
    return QByteArray(520, '[') + QByteArray(520, ']');
}

QByteArray tooLarge() {
    return goodDocument().replace("\"--quiet\"", '"' + QByteArray(5 * 1024 * 1024, 'x') + '"');
}

QByteArray large() {
    return goodDocument().replace("\"--quiet\"", '"' + QByteArray(70 * 1024, 'x') + '"');
}

QByteArray inUtf16() {
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(QString::fromUtf8(goodDocument()));
}

std::vector<Case> textCases() {
    return {
        replaced("json-not-text", "\"Kit\"", "\"K\xFFt\""),
        with("json-encoding", inUtf16()),
        with("json-byte-order-mark", "\xEF\xBB\xBF" + goodDocument()),
        replaced("json-syntax", "\"appName\":", "\"appName\"="),
        replaced("json-trailing-comma", "\"--quiet\"", "\"--quiet\","),
        replaced("json-missing-comma", "\"Kit\",", "\"Kit\""),
        replaced("json-comment", "\"Kit\",", "\"Kit\", /* the product */"),
        replaced("json-quotes", "\"Kit\"", "'Kit'"),
        replaced("json-unquoted-word", "\"Kit\"", "Kit"),
        replaced("json-control-character", "\"Kit\"", "\"K\tit\""),
        with("json-unended", goodDocument().chopped(2)),
        with("json-behind-value", goodDocument() + "{}"),
        with("json-too-deep",
             R"({"analyticsUrl": "https://c.kit-portal.net/", "userAction": [], "x": )" + deep() + "}"),
        with("json-not-object", "[" + goodDocument() + "]"),
        replaced("json-duplicate-key", "\"appName\": \"Kit\",", "\"appName\": \"Kit\", \"appName\": \"Kit 2\","),
    };
}

std::vector<Case> keyCases() {
    return {
        replaced("config-misspelt-key", "\"appName\"", "\"appname\""),
        replaced("config-mixed-up-active", "\"IsActive\"", "\"isActive\""),
        replaced("config-misplaced-key", "\"isActive\": \"1\"", "\"isActive\": \"1\", \"winUrl\": \"\""),
        replaced("config-unknown-key", "\"isActive\": \"1\"", "\"isActive\": \"1\", \"colour\": \"red\""),
        replaced("config-active-not-text", "\"isActive\": \"1\"", "\"isActive\": 1"),
        replaced("config-active-value", "\"isActive\": \"1\"", "\"isActive\": \"true\""),
        replaced("config-argument-list", "\"--quiet\"", "[\"--quiet\"]"),
        replaced("config-wrong-type", "\"Kit\"", "7"),
        replaced("config-arguments-stay-one", "--quiet", "--quiet --now"),
        replaced("config-blanks-around", "\"Kit\"", "\"Kit \""),
        replaced("config-placeholder", "\"Kit\"", "\"@PRODUCT@\""),
        with("config-large", large()),
        with("config-too-large", tooLarge()),
    };
}

std::vector<Case> flowCases() {
    return {
        with("config-no-actions", R"({"analyticsUrl": "https://collect.kit-portal.net/lines"})"),
        replaced("config-no-active-action", "\"isActive\": \"1\"", "\"isActive\": \"0\""),
        replaced("config-two-active-actions", "\"isActive\": \"1\"}",
                 "\"isActive\": \"1\"}, {\"action\": \"openLink\", \"isActive\": \"1\"}"),
        replaced("config-no-action", "\"action\": \"install\", ", ""),
        replaced("config-unhandled-action", "\"install\"", "\"Install\""),
        inLink("config-no-link", "\"actionUrl\": \"https://www.kit-portal.net/get\",", ""),
        inLink("config-custom-param", "autoOpen", "autoopen"),
        with("config-no-software", R"({"analyticsUrl": "https://collect.kit-portal.net/lines",
                                       "userAction": [{"action": "install", "isActive": "1"}]})"),
        replaced("config-no-active-software", "\"IsActive\": \"1\"", "\"IsActive\": \"0\""),
        replaced("config-two-active-software", "\"--quiet\"}", "\"--quiet\"}, {\"IsActive\": \"1\"}"),
        replaced("config-no-image", "\"macUrl\": \"https://downloads.kit-portal.net/Kit.dmg\",", ""),
        replaced("config-not-dmg", "Kit.dmg", "Kit.pkg"),
        replaced("config-behind-dmg", "Kit.dmg", "Kit.dmg?v=2"),
        replaced("config-no-analytics", "\"analyticsUrl\": \"https://collect.kit-portal.net/lines\",", ""),
        replaced("config-no-app-name", "\"appName\": \"Kit\",", ""),
    };
}

std::vector<Case> addressCases() {
    const QByteArray host = "https://downloads.kit-portal.net/";
    return {
        replaced("address-malformed", "/Kit.dmg", "/My Kit.dmg"),
        replaced("address-no-scheme", host, "www.kit-portal.net/"),
        replaced("address-no-host", host, "https:///"),
        replaced("address-scheme", host, "ftp://downloads.kit-portal.net/"),
        replaced("address-file", host, "file:///srv/"),
        replaced("address-port", host, "https://downloads.kit-portal.net:99999/"),
        replaced("address-without-tls", host, "http://downloads.kit-portal.net/"),
        replaced("address-password", host, "https://me:secret@downloads.kit-portal.net/"),
        replaced("address-fragment", "/lines", "/lines#top"),
        replaced("address-this-network", host, "https://192.168.7.1/"),
    };
}

} // namespace

QByteArray goodDocument() {
    return R"({
  "analyticsUrl": "https://collect.kit-portal.net/lines",
  "userAction": [{"action": "install", "isActive": "1"}],
  "software": [{"IsActive": "1", "macUrl": "https://downloads.kit-portal.net/Kit.dmg",
                "appName": "Kit", "commandLineArgs": "--quiet"}]
}
)";
}

void checkGoodDocument(Findings& findings) {
    checkDocument(findings, goodDocument());
    checkDocument(findings, kLink);
}

std::vector<Case> documentCases() {
    std::vector<Case> all;
    for (const auto& cases : {textCases(), keyCases(), flowCases(), addressCases()}) {
        all.insert(all.end(), cases.begin(), cases.end());
    }
    return all;
}

} // namespace portal::check::test
