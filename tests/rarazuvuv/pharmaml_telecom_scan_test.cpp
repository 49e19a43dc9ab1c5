// Finding header lines and envelopes in the PharmaML telecom log: the same finds as the log's two patterns on
// ordinary texts, and one pass on texts made to defeat a backtracking search.

#include "rarazuvuv/pharmaml_telecom_scan.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace velmora::rarazuvuv::detail {
namespace pharmaml_telecom_scan_test {

const QString HEADER = QStringLiteral("==== PharmaML [WPH-TELECOM] ==== 02/01/2024 10:00:00.347 thread 12 Request XML-body:");

// The searches as the log's patterns state them, done by the regular-expression engine.
QStringList headers_by_pattern(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((*LF)^==.*?==\s+(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)(?:\.\d+)?[^\n]*?\b(Request|Response))"
                       R"( XML-body:\s*$)"),
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        found << match.captured(0) + u'|' + match.captured(1) + u'|' + match.captured(2);
    }
    return found;
}

QStringList headers_found(const QString& text)
{
    QStringList found;
    for (const auto& match : header_matches(text)) {
        found << match.captured(0) + u'|' + match.captured(1) + u'|' + match.captured(2);
    }
    return found;
}

QString envelope_by_pattern(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((*LF)<(?P<root>(?:[\w.-]+:)?CSRP_ENVELOPPE)\b.*?</(?P=root)\s*>)"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::UseUnicodePropertiesOption);
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(0) : QStringLiteral("<none>");
}

QString envelope_found(const QString& text)
{
    const auto span = first_envelope(text);
    return span ? text.mid(span->start, span->length) : QStringLiteral("<none>");
}

TEST(PharmaMLScan, FindsWhatTheLogPatternsFind)
{
    const QString texts[] = {
        HEADER + QStringLiteral("\n<x/>\n") + QString(HEADER).replace(QStringLiteral("Request"), QStringLiteral("Response"))
            + u'\n',
        QStringLiteral("== a == 02/01/2024 10:00:00 Request XML-body:   \n"),
        QStringLiteral("== a ==\n02/01/2024 10:00:00 Request XML-body:\n\n== b == 03/01/2024 11:00:00 Response XML-body:"),
        QStringLiteral("x== a == 02/01/2024 10:00:00 Request XML-body:\n"),   // not at a line's start
        QStringLiteral("== a == 02/01/2024 10:00:00 NoRequest XML-body:\n"),  // the word must start
        QStringLiteral("== == 02/01/2024 10:00:00 == 03/01/2024 11:00:00 Response XML-body:\r\n"),
        QStringLiteral("== a == 2/01/2024 10:00:00 Request XML-body:\n"),
        QString(),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(headers_found(text), headers_by_pattern(text)) << text.toStdString();
    }

    const QString envelopes[] = {
        QStringLiteral("junk <CSRP_ENVELOPPE a='1'><b/></CSRP_ENVELOPPE > tail </CSRP_ENVELOPPE>"),
        QStringLiteral("<env:CSRP_ENVELOPPE><x/></CSRP_ENVELOPPE></env:CSRP_ENVELOPPE\n>"),
        QStringLiteral("<CSRP_ENVELOPPE_X></CSRP_ENVELOPPE_X><CSRP_ENVELOPPE></CSRP_ENVELOPPE>"),
        QStringLiteral("<a:CSRP_ENVELOPPE><b:CSRP_ENVELOPPE></b:CSRP_ENVELOPPE></a:CSRP_ENVELOPPE>"),
        QStringLiteral("<a:CSRP_ENVELOPPE><CSRP_ENVELOPPE></CSRP_ENVELOPPE>"),
        QStringLiteral("<a:b:CSRP_ENVELOPPE></a:b:CSRP_ENVELOPPE>"),
        QStringLiteral("<CSRP_ENVELOPPE></CSRP_ENVELOPPE"),
        QStringLiteral("</CSRP_ENVELOPPE><CSRP_ENVELOPPE/>"),
        QStringLiteral("<CSRP_ENVELOPPE></CSRP_ENVELOPPE>"),
    };
    for (const QString& text : envelopes) {
        EXPECT_EQ(envelope_found(text), envelope_by_pattern(text)) << text.toStdString();
    }
}

TEST(PharmaMLScan, LongLinesAndUnclosedEnvelopesAreReadInOnePass)
{
    // One line of a few megabytes where every "==" is followed by a date: no header, at once.
    const QString long_line = QStringLiteral("== x == 02/01/2024 10:00:00.347 thread 12 ").repeated(100'000);
    EXPECT_TRUE(header_matches(long_line + QStringLiteral("Request XML-body:\n")).empty());
    // A line just over the bound is not a header; the next line still is.
    const QString padded = QStringLiteral("== ") + QString(MAX_HEADER_LINE, u'a')
                           + QStringLiteral(" == 02/01/2024 10:00:00 Request XML-body:");
    EXPECT_EQ(header_matches(padded + u'\n' + HEADER).size(), 1U);

    // A hundred thousand envelopes opened and never closed, then one that is.
    const QString unclosed = QStringLiteral("<CSRP_ENVELOPPE>").repeated(100'000);
    EXPECT_FALSE(first_envelope(unclosed).has_value());
    EXPECT_EQ(envelope_found(unclosed + QStringLiteral("<x:CSRP_ENVELOPPE></x:CSRP_ENVELOPPE>")),
              QStringLiteral("<x:CSRP_ENVELOPPE></x:CSRP_ENVELOPPE>"));
}

} // namespace pharmaml_telecom_scan_test
} // namespace velmora::rarazuvuv::detail
