/*
 * Picks the check-up link a workstation encodes as a QR code, personalises it per ticket and
 * tracks the age of the stored settings. noter_poll_reussi writes served settings to the
 * ConfigStore; url_qr_du_jour reads the calendar back and lets qr_link_of_the_day choose.
 * url_qr_ticket then hands a link to personnaliser_url_qr, which takes it apart with split_link
 * and decode_query and rebuilds it with encode_query and join_link. The age methods and the hourly
 * warning compare the clock with the time stored at the last save. Between calls the object itself
 * changes only the time of its last warning.
 */
#include "counter/model/checkup_qr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>

#include "core/clock.h"
#include "core/log.h"
#include "core/qr_matrix.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "settings/config_values.h"

namespace velmora::counter {

namespace {

std::shared_ptr<spdlog::logger> qr_log()
{
    return core::logger(APP_LOGGER_NAME);
}

// A served or stored link as text, trimmed: nothing or an empty value gives "".
template <class Json>
std::string link_text(const Json& value)
{
    return core::python_trimmed_utf8(core::py_text_if_truthy(value));
}


// ---- link splitting and rebuilding (generic URI syntax) -------------------------------------------------

struct LinkParts {
    // The delimiters are not stored, so an absent part and an empty one look the same: "p?#"
    // splits into the path "p" alone and join_link gives back "p".
    std::string scheme{};
    std::string authority{};
    std::string path{};
    std::string query{};
    std::string fragment{};
};

// Plain range tests do not depend on the locale and are defined for negative char values, which
// the bytes of non-ASCII text can have.
bool is_ascii_alpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c)
{
    return is_ascii_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_scheme_char(char c)
{
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// Schemes written with "//" even when their authority is empty.
bool scheme_uses_authority(std::string_view scheme)
{
    // The comparison is exact, so the scheme must already be in lower case, as split_link leaves
    // it. Keep the array size equal to the number of names: a larger size would add empty entries
    // that match an empty scheme.
    static constexpr std::array<std::string_view, 26> SCHEMES = {
        "ftp",      "http", "gopher", "nntp",  "telnet", "imap",    "wais",    "file",  "mms",
        "https",    "shttp", "snews", "prospero", "rtsp", "rtsps",  "rtspu",   "rsync", "svn",
        "svn+ssh",  "sftp", "nfs",    "git",   "git+ssh", "ws",     "wss",     "itms-services"};
    return std::find(SCHEMES.begin(), SCHEMES.end(), scheme) != SCHEMES.end();
}

// A host between brackets: an IPv6 address or "v<hex>.<anything>".
bool is_bracketed_host(std::string_view host)
{
    // Only a lower-case "v" takes this branch, and the anchors make the pattern cover the whole
    // host: "v1.a" passes, "v.a" does not.
    if (!host.empty() && host.front() == 'v') {
        static const QRegularExpression IP_FUTURE(QStringLiteral(R"(\Av[a-fA-F0-9]+\..+\z)"));
        return IP_FUTURE.match(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()))).hasMatch();
    }
    QHostAddress address;
    return address.setAddress(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())))
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Brackets in an authority must enclose the whole host, with nothing but a port after them.
bool valid_bracketed_authority(std::string_view authority)
{
    const bool opens = authority.find('[') != std::string_view::npos;
    const bool closes = authority.find(']') != std::string_view::npos;
    if (opens != closes) {
        return false;
    }
    if (!opens) {
        return true;
    }
    // User information ends at the last "@", so an earlier "@" stays part of it and only the host
    // and port are examined below.
    const auto at = authority.rfind('@');
    const std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::string_view host;
    const auto open = host_port.find('[');
    if (open != std::string_view::npos) {
        // Text between the user information and the bracket, as in "a[::1]", makes the authority
        // invalid.
        if (open > 0) {
            return false;
        }
        const std::string_view bracketed = host_port.substr(open + 1);
        const auto close = bracketed.find(']');
        host = bracketed.substr(0, close);
        const std::string_view port =
            close == std::string_view::npos ? std::string_view{} : bracketed.substr(close + 1);
        if (!port.empty() && port.front() != ':') {
            return false;
        }
    } else {
        // The brackets stand only in the user information here, as in "[a]@host". The bare host
        // still has to pass the bracketed-host test, so a plain name such as "host" refuses the
        // link.
        host = host_port.substr(0, host_port.find(':'));
    }
    return is_bracketed_host(host);
}

std::optional<LinkParts> split_link(std::string_view link)
{
    LinkParts parts;
    std::string_view rest = link;
    const auto colon = rest.find(':');
    // A colon ends a scheme only when everything before it is a scheme character and the first is
    // a letter. "a/b:c" therefore has no scheme and stays whole as a path, while "localhost:80"
    // has the scheme "localhost".
    if (colon != std::string_view::npos && colon > 0 && is_ascii_alpha(rest.front())
        && std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        for (const char c : rest.substr(0, colon)) {
            parts.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        rest.remove_prefix(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        // The search starts at 2 to skip the "//" itself, and the length is end - 2 for the same
        // reason. With no delimiter the authority takes the rest and the path stays empty.
        const auto end = rest.find_first_of("/?#", 2);
        parts.authority = std::string(rest.substr(2, end == std::string_view::npos ? end : end - 2));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        if (!valid_bracketed_authority(parts.authority)) {
            return std::nullopt;
        }
    }
    // The fragment has to be cut before the query, because a "?" after "#" belongs to the
    // fragment: "p#a?b" has the fragment "a?b" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    parts.path = std::string(rest);
    return parts;
}

std::string join_link(const LinkParts& parts)
{
    std::string link = parts.path;
    if (!parts.authority.empty()
        || (!parts.scheme.empty() && scheme_uses_authority(parts.scheme) && link.substr(0, 2) != "//")) {
        if (!link.empty() && link.front() != '/') {
            link.insert(0, "/");
        }
        link = "//" + parts.authority + link;
    }
    if (!parts.scheme.empty()) {
        link = parts.scheme + ":" + link;
    }
    if (!parts.query.empty()) {
        link += "?" + parts.query;
    }
    if (!parts.fragment.empty()) {
        link += "#" + parts.fragment;
    }
    return link;
}

// ---- query decoding and encoding ------------------------------------------------------------------------

int hex_value(char c)
{
    if (is_ascii_digit(c)) {
        return c - '0';
    }
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// UTF-8 with each maximal ill-formed subsequence replaced by U+FFFD.
std::string well_formed_utf8(std::string_view bytes)
{
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A length of 0 marks a byte that cannot start a sequence: a lone continuation byte, C0,
        // C1, or F5 and above.
        std::size_t length = 0;
        unsigned char second_low = 0x80;
        unsigned char second_high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The narrower range of the second byte excludes overlong forms after E0 and
            // surrogates after ED. The bounds for F0 and F4 below exclude overlong forms and code
            // points above U+10FFFF.
            second_low = lead == 0xE0 ? 0xA0 : 0x80;
            second_high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            second_low = lead == 0xF0 ? 0x90 : 0x80;
            second_high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // end moves only over bytes that continue the sequence correctly, so the byte that breaks
        // it is read again as a new lead. E2 82 41 becomes one U+FFFD followed by "A"; ED A0 80
        // becomes three U+FFFD, since A0 is already out of range.
        std::size_t end = i + 1;
        if (length > 0 && end < bytes.size()) {
            const auto second = static_cast<unsigned char>(bytes[end]);
            if (second >= second_low && second <= second_high) {
                ++end;
                while (end - i < length && end < bytes.size()
                       && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
                    ++end;
                }
            }
        }
        if (length > 0 && end - i == length) {
            out.append(bytes.substr(i, length));
        } else {
            out.append(REPLACEMENT);
        }
        i = end;
    }
    return out;
}

// "+" as a space, then %XX escapes (exactly two hexadecimal digits) as bytes, read as UTF-8.
std::string form_decode(std::string_view text)
{
    // Bytes are collected first and checked as UTF-8 only at the end, because one character may
    // span several escapes, as in "%C3%A9".
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An incomplete or non-hexadecimal escape is kept literally: "%4" stays "%4". Decoded
        // bytes are not looked at again, so "a+b%2Bc" gives "a b+c" and keeps its real plus sign.
        if (c == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += c == '+' ? ' ' : c;
        }
    }
    return well_formed_utf8(bytes);
}

std::string form_encode(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == '-' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // The unsigned conversion keeps the table indexes between 0 and 15 where char is
            // signed. The byte C3 is written as "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    return out;
}

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Splits on "&" and the first "=" before decoding, so an escaped "%26" or "%3D" stays inside its
// value. Empty pieces are dropped and a name without "=" gets an empty value: "k=1&&x" gives (k,
// 1) and (x, ""). Order and duplicates are kept.
QueryPairs decode_query(std::string_view query)
{
    QueryPairs pairs;
    std::size_t start = 0;
    // Equality is allowed because a trailing "&" leaves start at the end of the text, where the
    // last piece is empty and the loop stops.
    while (start <= query.size()) {
        const auto amp = query.find('&', start);
        const std::string_view piece = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (!piece.empty()) {
            const auto eq = piece.find('=');
            const std::string_view name = piece.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
            pairs.emplace_back(form_decode(name), form_decode(value));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        start = amp + 1;
    }
    return pairs;
}

std::string encode_query(const QueryPairs& pairs)
{
    std::string query;
    for (const auto& [name, value] : pairs) {
        // Testing the text built so far is enough to place separators: even a pair with an empty
        // name and value adds "=".
        if (!query.empty()) {
            query += '&';
        }
        query += form_encode(name) + "=" + form_encode(value);
    }
    return query;
}

// The value as an integer the way a strict integer conversion reads it (an integer, a real truncated, a text
// of a decimal integer, a boolean), or nothing.
std::optional<long long> strict_int(const nlohmann::json& value)
{
    // Only std::invalid_argument counts as "not an integer"; another exception type passes on to
    // the caller.
    try {
        return settings::settings_int(value);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::optional<long long> positive_int(const nlohmann::json& value)
{
    const std::optional<long long> number = strict_int(value);
    if (number && *number > 0) {
        return number;
    }
    return std::nullopt;
}

// "YYYY-MM-DD" read as a calendar date, or an invalid date.
QDate iso_date(std::string_view text)
{
    // The length is checked first, so every fixed index below lies inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return {};
    }
    static constexpr std::array<std::size_t, 8> DIGITS = {0, 1, 2, 3, 5, 6, 8, 9};
    for (const std::size_t i : DIGITS) {
        if (!is_ascii_digit(text[i])) {
            return {};
        }
    }
    const auto number = [&](std::size_t from, std::size_t count) {
        int n = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            n = n * 10 + (text[i] - '0');
        }
        return n;
    };
    // QDate makes the calendar check: "2024-02-30" has the right shape but yields an invalid date.
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

} // namespace

std::string_view qr_bilan_state_text(QrBilanState state)
{
    // With no default case, a compiler that checks enum switches can point out a state added
    // later.
    switch (state) {
    case QrBilanState::Ok:
        return "ok";
    case QrBilanState::Perime:
        return "perime";
    case QrBilanState::Jamais:
        break;
    }
    return "jamais";
}

DayLink qr_link_of_the_day(const nlohmann::ordered_json& calendar, const QDate& today, std::string_view single_link)
{
    if (!calendar.is_object() || calendar.empty()) {
        return {.url = core::python_trimmed_utf8(single_link)};
    }
    const std::string today_key = today.toString(Qt::ISODate).toStdString();
    if (const auto it = calendar.find(today_key); it != calendar.end()) {
        return {.url = link_text(*it)};
    }
    // Zero-padded ISO dates sort as text in calendar order, so the latest past key is found by
    // comparing strings. The whole calendar is scanned, so the order of its entries does not
    // matter.
    std::optional<std::string> last;
    for (const auto& [key, value] : calendar.items()) {
        if (key <= today_key && (!last || key > *last)) {
            last = key;
        }
    }
    if (!last) {
        return {};
    }
    const QDate last_date = iso_date(*last);
    if (!last_date.isValid()) {
        return {};
    }
    // A link dated 2024-03-01 is still used on 2024-03-10, 9 days later; on 2024-03-11 the
    // difference is 10 and only the date is returned, without a link.
    if (last_date.daysTo(today) > QR_BILAN_VALIDITE_JOURS - 1) {
        return {.exhausted_since = *last};
    }
    return {.url = link_text(calendar.at(*last))};
}

std::string personnaliser_url_qr(std::string_view url, std::string_view alea, const nlohmann::json& operateur,
                                 const nlohmann::json& comptoir)
{
    const std::string trimmed = core::python_trimmed_utf8(url);
    if (trimmed.empty()) {
        return {};
    }
    // Tabs and line breaks inside the link are dropped for parsing, so a rebuilt link has none.
    // The two early returns below give back the trimmed text, which still has them.
    std::string cleaned;
    std::copy_if(trimmed.begin(), trimmed.end(), std::back_inserter(cleaned),
                 [](char c) { return c != '\t' && c != '\r' && c != '\n'; });
    std::optional<LinkParts> parts = split_link(cleaned);
    if (!parts) {
        return trimmed;
    }
    QueryPairs pairs = decode_query(parts->query);
    // Names are compared after decoding and with their case: "%6B=1" counts as k, "K=1" does not.
    if (std::none_of(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "k"; })) {
        return trimmed;
    }
    // Removing the old values before appending keeps a link that is personalised again from
    // collecting duplicates.
    std::erase_if(pairs, [](const auto& pair) { return pair.first == "t" || pair.first == "o" || pair.first == "c"; });
    if (!alea.empty()) {
        pairs.emplace_back("t", std::string(alea));
    }
    if (const std::optional<long long> code = positive_int(operateur)) {
        pairs.emplace_back("o", std::to_string(*code));
    }
    if (core::truthy(comptoir)) {
        if (const std::optional<long long> number = positive_int(comptoir)) {
            pairs.emplace_back("c", std::to_string(*number));
        }
    }
    parts->query = encode_query(pairs);
    return join_link(*parts);
}

QByteArray system_random_bytes(qsizetype count)
{
    // The buffer starts with undefined content, so the loop must fill every byte. The bound of 256
    // is exclusive, which gives 0 to 255.
    QByteArray bytes(count, Qt::Uninitialized);
    auto* generator = QRandomGenerator::system();
    for (char& byte : bytes) {
        byte = static_cast<char>(generator->bounded(256));
    }
    return bytes;
}

// ---- CheckupQr ---------------------------------------------------------------------------------------------

CheckupQr::CheckupQr(settings::ConfigStore& store, const core::Clock& clock, CheckupQrOptions options)
    : store_(store)
    , clock_(clock)
    , options_(std::move(options))
{
    // Set once here so that nouvel_alea_ticket can call the source without testing for an empty
    // function.
    if (!options_.random_bytes) {
        options_.random_bytes = system_random_bytes;
    }
}

// Asked anew at each use, so a change in the running branding takes effect at the next call.
// noter_poll_reussi bypasses it, because it has to compare with what the file holds.
nlohmann::ordered_json CheckupQr::branding() const
{
    return options_.ticket_branding ? options_.ticket_branding() : store_.load_ticket_branding();
}

nlohmann::json CheckupQr::operator_code() const
{
    if (!options_.operator_code) {
        return nullptr;
    }
    // A source that fails counts as no operator, so the ticket still gets its link, only without
    // an operator code.
    try {
        return options_.operator_code();
    } catch (const std::exception&) {
        return nullptr;
    }
}

nlohmann::json CheckupQr::counter_number() const
{
    if (options_.counter_number) {
        return options_.counter_number();
    }
    // The number may change while the program runs (settings dialog, first-run wizard): never kept.
    return core::member_or_null(store_.read(), "num_comptoir");
}

QDate CheckupQr::today() const
{
    // Rounding down keeps a fractional time within its own second, before the epoch too: -0.5
    // becomes -1, not 0.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(clock_.wall()))).date();
}

void CheckupQr::noter_poll_reussi(const nlohmann::ordered_json& sn)
{
    if (!sn.is_object()) {
        return;
    }
    const double now = clock_.wall();
    const std::string served_link = link_text(core::member_or_null(sn, "ticket_qr_code_url"));
    const bool served_switch = core::switch_value(core::member_or_null(sn, "ticket_qr_code_enabled"));
    const double previous = store_.load_client_settings_last_ok();
    const nlohmann::ordered_json on_disk = store_.load_ticket_branding();
    // Only the link and the switch are compared. A calendar that changed alone is stored with the
    // next write after the throttle: when the last save was at second 0, an unchanged answer at
    // 3600 is skipped and one at 3601 is written.
    const bool changed = served_link != link_text(core::member_or_null(on_disk, "ticket_qr_code_url"))
        || served_switch != core::switch_value(core::member_or_null(on_disk, "ticket_qr_code_enabled"));
    // Signed on purpose: a wall clock set back waits until the hour has passed again.
    if (!changed && now - previous <= QR_BILAN_SYNC_THROTTLE_S) {
        return;
    }
    // A calendar that is missing and one served as null are both passed on as no calendar.
    std::optional<nlohmann::ordered_json> calendar;
    if (const nlohmann::ordered_json served = core::member_or_null(sn, "ticket_qr_code_calendrier"); !served.is_null()) {
        calendar = served;
    }
    // The settings are being applied by the caller, so a failed write ends in the log and does not
    // interrupt it.
    try {
        store_.save_bilan_qr_sync(served_link, served_switch, now, calendar);
    } catch (const std::exception& error) {
        qr_log()->warn("[QR] mémorisation du QR bilan impossible : {}", core::capped_for_log(error.what()));
    }
}

std::optional<double> CheckupQr::age_dernier_poll_jours() const
{
    const double last = store_.load_client_settings_last_ok();
    // Zero or less stands for "never stored". Further down, a clock set back to before the last
    // save gives an age of 0.0, not a negative one.
    if (last <= 0.0) {
        return std::nullopt;
    }
    return std::max(0.0, (clock_.wall() - last) / core::SECONDS_PER_DAY);
}

QrBilanState CheckupQr::etat_qr_bilan() const
{
    const std::optional<double> age = age_dernier_poll_jours();
    if (!age) {
        return QrBilanState::Jamais;
    }
    // The limit itself is already stale: 2.9 days is Ok, 3.0 is Perime. qr_bilan_jours_perimes and
    // surveiller_qr_bilan use the same limit, so change all three together.
    return *age >= QR_BILAN_ALERTE_JOURS ? QrBilanState::Perime : QrBilanState::Ok;
}

std::optional<long long> CheckupQr::qr_bilan_jours_perimes() const
{
    const std::optional<double> age = age_dernier_poll_jours();
    if (!age || *age < QR_BILAN_ALERTE_JOURS) {
        return std::nullopt;
    }
    // The fraction is cut off, so 3.7 days is reported as 3; the smallest number returned is 3.
    return static_cast<long long>(*age);
}

void CheckupQr::surveiller_qr_bilan()
{
    const std::optional<double> age = age_dernier_poll_jours();
    // Fresh settings return before the timer is touched, so settings that turn stale again within
    // an hour of a warning wait for the rest of that hour.
    if (age && *age < QR_BILAN_ALERTE_JOURS) {
        return;
    }
    const double now = clock_.wall();
    if (now - dernier_avert_.load() < QR_BILAN_WARNING_INTERVAL_S) { // signed: a clock set back waits too
        return;
    }
    // Stored before either message, so the never-stored and the stale warning share one hourly
    // limit.
    dernier_avert_.store(now);
    if (!age) {
        qr_log()->warn("[QR] poste jamais synchronisé — aucun QR bilan ne sera imprimé");
        return;
    }
    // An age of 4.6 days logs 4 days and 6 days left. From 10 days on the remainder is held at 0.
    const auto days = static_cast<long long>(*age);
    qr_log()->warn("[QR] réglages non rafraîchis depuis {} jours — le QR bilan imprimé reste valide {} jours de plus",
                days, std::max(0LL, QR_BILAN_VALIDITE_JOURS - days));
}

std::string CheckupQr::url_qr_du_jour() const
{
    const nlohmann::ordered_json calendar = store_.load_bilan_qr_calendrier();
    std::string single_link;
    // The single link is looked up only when the calendar is empty; a calendar with entries
    // decides alone, even when it yields no link.
    if (calendar.empty()) {
        single_link = link_text(core::member_or_null(branding(), "ticket_qr_code_url"));
    }
    const DayLink link = qr_link_of_the_day(calendar, today(), single_link);
    if (link.exhausted_since) {
        qr_log()->warn("[QR] réserve de jetons épuisée (dernier daté du {}) — aucun QR imprimé", *link.exhausted_since);
    }
    if (!core::fits_qr_symbol(link.url)) {
        qr_log()->warn("[QR] lien du QR bilan refusé : {} octets, plus qu'un QR code n'en contient — aucun QR imprimé",
                       link.url.size());
        return {};
    }
    return link.url;
}

std::string CheckupQr::bilan_prevention_url() const
{
    // Today's link is fetched before the switch is read, so its warnings can be logged while the
    // QR code is switched off.
    const std::string url = url_qr_du_jour();
    if (url.empty() || !core::switch_value(core::member_or_null(branding(), "ticket_qr_code_enabled"))) {
        return {};
    }
    // Without a token the panel link stays the same from call to call as long as the day's link,
    // the operator and the counter do.
    return url_qr_ticket(url, false);
}

std::string CheckupQr::nouvel_alea_ticket() const
{
    // 16 bytes are 128 bits, which at 6 bits a character need 22 characters. The URL-safe alphabet
    // uses "-" and "_", which form_encode keeps, so the token appears in the link without escapes.
    return options_.random_bytes(QR_BILAN_ALEA_OCTETS)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string CheckupQr::url_qr_ticket(std::string_view url, bool avec_alea) const
{
    // An empty token makes personnaliser_url_qr leave out t, though a t already in the link is
    // still removed. The operator and counter are read at this moment, so the link names whoever
    // is at the counter when it is built.
    const std::string alea = avec_alea ? nouvel_alea_ticket() : std::string{};
    return personnaliser_url_qr(url, alea, operator_code(), counter_number());
}

} // namespace velmora::counter
