/*
 * Text is built from the inside out: line elements go into an Envelope, request_xml or reply_xml
 * wraps them, and the message functions put a header in front. encode then makes the bytes and
 * write_file stores them. Values are inserted without XML escaping, so callers must pass text that
 * already fits an attribute or element. PinnedTimeZone works on the TZ of the whole process, not
 * just on these helpers.
 */
#pragma once

// Small PharmaML telecom log pieces for the reader and harvest tests: header lines, request and reply envelopes
// as RarAzuvuv logs them, log files written in UTF-8 or UTF-16, and the local time zone pinned for the stamps.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <QString>

namespace velmora::rarazuvuv::pharmaml_fixture {

// Paris time without the system's zone database: 01/01/2024 11:00:00 is 1704103200.
inline constexpr const char* PARIS = "CET-1CEST,M3.5.0,M10.5.0/3";

// Pins TZ for the object's lifetime.
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone = PARIS)
    {
        // Copied into a string, because the pointer from getenv may no longer be valid once setenv
        // has run.
        if (const char* current = std::getenv("TZ")) {
            previous_ = current;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ is put back as unset, which is not the same as empty. tzset makes the C library
    // take up the change. Nested objects must end in reverse order, or an older value returns too
    // early.
    ~PinnedTimeZone()
    {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore TZ a second time and could end a pin still in use.
    PinnedTimeZone(const PinnedTimeZone&) = delete;
    PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// The milliseconds are fixed here, so when stops at the seconds, as in 01/01/2024 11:00:00.
inline std::string header(const std::string& when, const std::string& direction)
{
    return "==== PharmaML [WPH-TELECOM] ==== " + when + ".347 thread 12 grossiste " + direction + " XML-body:\n";
}

inline std::string request_line(const std::string& ean, const std::string& number, const std::string& quantity = "2")
{
    return "<msg:LIGNE Code_Produit=\"" + ean + "\" Num_Ligne=\"" + number + "\" Quantite=\"" + quantity + "\"/>";
}

// The reply names its request line through Num_Ligne_Demande, where the request uses Num_Ligne.
// The availability is inserted as markup, for example <msg:DISPO/>.
inline std::string reply_line(const std::string& ean, const std::string& number, const std::string& availability)
{
    return "<msg:LIGNE Code_Produit=\"" + ean + "\" Num_Ligne_Demande=\"" + number + "\">" + availability
        + "</msg:LIGNE>";
}

inline constexpr const char* NAMESPACES = "xmlns:env=\"urn:x-csrp:fr.csrp.protocole:enveloppe\" "
                                          "xmlns:msg=\"urn:x-csrp:fr.csrp.protocole:message\"";
inline constexpr const char* REQUEST_ROOT = "Id_Logiciel=\"RarAzuvuv\" Nature_Action=\"REQ_EMISSION\"";
inline constexpr const char* REPLY_ROOT = "Id_Logiciel=\"GROSSISTE\" Nature_Action=\"REP_EMISSION\"";
inline constexpr const char* PARTNER = "Code=\"W12\" Id=\"D1\"";

// An aggregate, so tests name just the members they change. Empty root_attributes select the
// default root of the function called, request or reply.
struct Envelope {
    std::string reference = "REQ.0001";
    std::string lines{};
    std::string root_attributes{};
    std::string partner = PARTNER;
    // Text of the envelope reference element; the reference itself when nothing.
    std::optional<std::string> envelope_reference{};
};

inline std::string request_xml(const Envelope& e)
{
    const std::string root = e.root_attributes.empty() ? REQUEST_ROOT : e.root_attributes;
    // The leading std::string is needed: the constants are char pointers, which cannot be added to
    // each other.
    return std::string("<env:CSRP_ENVELOPPE ") + NAMESPACES + " " + root + ">\n"
        + "  <env:ENTETE><env:EMETTEUR Code=\"OFFICINE\"/><env:RECEPTEUR " + e.partner + "/>"
        + "<env:REF_MESSAGE>" + e.envelope_reference.value_or(e.reference) + "</env:REF_MESSAGE></env:ENTETE>\n"
        + "  <env:CORPS><msg:MESSAGE_OFFICINE><msg:CORPS><msg:REQ_INFO_PRODUIT Ref_Req_Info_Produit=\"" + e.reference
        + "\">" + e.lines + "</msg:REQ_INFO_PRODUIT></msg:CORPS></msg:MESSAGE_OFFICINE></env:CORPS>\n"
        + "</env:CSRP_ENVELOPPE>\n";
}

// The partner is the sender here, whereas in a request it is the receiver.
inline std::string reply_xml(const Envelope& e)
{
    const std::string root = e.root_attributes.empty() ? REPLY_ROOT : e.root_attributes;
    return std::string("<env:CSRP_ENVELOPPE ") + NAMESPACES + " " + root + ">\n"
        + "  <env:ENTETE><env:EMETTEUR " + e.partner + "/><env:RECEPTEUR Code=\"OFFICINE\"/>"
        + "<env:EN_REPONSE_A>" + e.envelope_reference.value_or(e.reference) + "</env:EN_REPONSE_A></env:ENTETE>\n"
        + "  <env:CORPS><msg:MESSAGE_REPARTITEUR><msg:CORPS><msg:REP_INFO_PRODUIT Ref_Demande_Info=\"" + e.reference
        + "\">" + e.lines + "</msg:REP_INFO_PRODUIT></msg:CORPS></msg:MESSAGE_REPARTITEUR></env:CORPS>\n"
        + "</env:CSRP_ENVELOPPE>\n";
}

inline std::string request_message(const std::string& when, const Envelope& e)
{
    return header(when, "Request") + request_xml(e);
}

inline std::string reply_message(const std::string& when, const Envelope& e)
{
    return header(when, "Response") + reply_xml(e);
}

enum class Encoding { utf8, utf8_bom, utf16le_bom, utf16be_bom };

inline std::string encode(const std::string& text, Encoding encoding)
{
    if (encoding == Encoding::utf8) {
        return text;
    }
    if (encoding == Encoding::utf8_bom) {
        return "\xEF\xBB\xBF" + text;
    }
    // Going through UTF-16 units gives a character beyond U+FFFF its two surrogates, each written
    // as a unit of its own.
    const std::u16string units = QString::fromStdString(text).toStdU16String();
    const bool little = encoding == Encoding::utf16le_bom;
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>((unit >> 8) & 0xFF);
        // The letter A, 0x0041, becomes 41 00 in little-endian order and 00 41 in big-endian.
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

inline void write_file(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps newline translation away from the UTF-16 bytes. The temporary stream
    // closes at the end of the statement, so the content is written out before the caller goes on.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace velmora::rarazuvuv::pharmaml_fixture
