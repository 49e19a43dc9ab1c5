#include "rarazuvuv/pharmaml_telecom_reader.h"

#include "rarazuvuv/pharmaml_telecom_scan.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>
#include <QXmlStreamReader>

#include "core/regular_file.h"
#include "core/system_failure.h"
#include "core/utf8_path.h"

namespace velmora::rarazuvuv {
namespace pml_reader_impl {

namespace fs = std::filesystem;

const QRegularExpression& log_name_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A(?:pml\.(?:log|l\d{2}|log\.\d+))\z)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& reference_pattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[A-Za-z0-9_.:-]{1,128}\z)"));
    return pattern;
}

const QRegularExpression& code_pattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[A-Za-z0-9_. -]*\z)"));
    return pattern;
}

bool is_ascii_digits(const QString& value, qsizetype min_length, qsizetype max_length)
{
    if (value.size() < min_length || value.size() > max_length) {
        return false;
    }
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The value of a run of decimal digits (any script's digits, as the header pattern's \d accepts them).
int digits_value(QStringView digits)
{
    int value = 0;
    for (const QChar c : digits) {
        value = value * 10 + std::max(0, c.digitValue());
    }
    return value;
}

// "dd/mm/yyyy HH:MM:SS" read as a local date and time, in seconds since the epoch; nothing when invalid.
std::optional<std::int64_t> local_stamp(QStringView text)
{
    const QDate date(digits_value(text.mid(6, 4)), digits_value(text.mid(3, 2)), digits_value(text.mid(0, 2)));
    const QTime time(digits_value(text.mid(11, 2)), digits_value(text.mid(14, 2)), digits_value(text.mid(17, 2)));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QDateTime moment(date, time, Qt::LocalTime);
    if (!moment.isValid()) {
        return std::nullopt;
    }
    return moment.toSecsSinceEpoch();
}

// One element of a parsed envelope. Elements live in one flat list (no recursion when it is built, searched
// or destroyed, however deep the nesting); the root is the first.
struct XmlElement {
    QString ns{};
    QString name{};
    QXmlStreamAttributes attributes{};
    QString text{}; // the element's own text before its first child element
    std::vector<std::size_t> children{};
};

struct XmlDocument {
    std::vector<XmlElement> elements{};
    bool has_error_element = false;
};

// The envelope parsed; nothing when it is not well-formed or holds a document type or entity declaration.
std::optional<XmlDocument> parse_envelope(const QString& block)
{
    QXmlStreamReader reader(block);
    reader.setNamespaceProcessing(true);
    XmlDocument document;
    std::vector<std::size_t> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            const std::size_t index = document.elements.size();
            if (!open.empty()) {
                document.elements[open.back()].children.push_back(index);
            }
            XmlElement element;
            element.ns = reader.namespaceUri().toString();
            element.name = reader.name().toString();
            element.attributes = reader.attributes();
            document.has_error_element = document.has_error_element || element.name == u"ERREUR";
            document.elements.push_back(std::move(element));
            open.push_back(index);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) {
                auto& element = document.elements[open.back()];
                if (element.children.empty()) {
                    element.text += reader.text();
                }
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || document.elements.empty()) {
        return std::nullopt;
    }
    return document;
}

QString uri_of(std::string_view braced)
{
    return QString::fromUtf8(braced.substr(1, braced.size() - 2));
}

struct Names {
    QString env = uri_of(ENV);
    QString msg = uri_of(MSG);
};

const Names& names()
{
    static const Names values;
    return values;
}

std::optional<QString> attribute(const XmlElement& element, QStringView name)
{
    for (const auto& attr : element.attributes) {
        if (attr.namespaceUri().isEmpty() && attr.name() == name) {
            return attr.value().toString();
        }
    }
    return std::nullopt;
}

const XmlElement* child(const XmlDocument& document, const XmlElement* parent, const QString& ns, QStringView name)
{
    if (parent == nullptr) {
        return nullptr;
    }
    for (const auto index : parent->children) {
        const auto& candidate = document.elements[index];
        if (candidate.ns == ns && candidate.name == name) {
            return &candidate;
        }
    }
    return nullptr;
}

const XmlElement* path(const XmlDocument& document, const XmlElement* from,
                       std::initializer_list<std::pair<const QString*, QStringView>> steps)
{
    const XmlElement* current = from;
    for (const auto& [ns, name] : steps) {
        current = child(document, current, *ns, name);
    }
    return current;
}

// The element itself or any element below it is msg INFOS_DISPO_ND or msg INFOS_DISPO_AU.
bool has_deferral_marker(const XmlDocument& document, const XmlElement& from)
{
    std::vector<const XmlElement*> pending{&from};
    while (!pending.empty()) {
        const XmlElement* element = pending.back();
        pending.pop_back();
        if (element->ns == names().msg && (element->name == u"INFOS_DISPO_ND" || element->name == u"INFOS_DISPO_AU")) {
            return true;
        }
        for (const auto index : element->children) {
            pending.push_back(&document.elements[index]);
        }
    }
    return false;
}

std::optional<PharmaMLRecord> reply_line(const XmlDocument& document, const XmlElement& line, PharmaMLKey key,
                                         std::int64_t stamp)
{
    const XmlElement* availability = nullptr;
    int found = 0;
    for (const auto index : line.children) {
        const auto& candidate = document.elements[index];
        if (candidate.ns == names().msg
            && (candidate.name == u"DISPO" || candidate.name == u"NON_DISPO" || candidate.name == u"AUTRE")) {
            availability = &candidate;
            ++found;
        }
    }
    if (found != 1) {
        return std::nullopt;
    }
    PharmaMLFields fields;
    if (availability->name == u"DISPO") {
        fields.status = "available";
    } else if (availability->name == u"NON_DISPO") {
        fields.status = has_deferral_marker(document, *availability) ? "deferred_or_promised" : "unavailable";
    } else {
        fields.status = "inconclusive";
    }
    fields.return_code = detail::_code(attribute(*availability, u"Code_Reponse"), 8);
    const XmlElement* replacement = child(document, availability, names().msg, u"PRODUIT_REMPLACANT_ND");
    fields.replacement_ean = replacement ? detail::_ean(attribute(*replacement, u"Code_Produit")) : std::string();
    return PharmaMLRecord{.key = std::move(key), .is_request = false, .stamp = stamp, .fields = std::move(fields)};
}

// The records of one parsed envelope, or none when it does not meet the conditions of a logged exchange.
std::vector<PharmaMLRecord> envelope_records(const XmlDocument& document, bool is_request, std::int64_t stamp)
{
    const Names& n = names();
    const XmlElement& root = document.elements.front();
    if (root.ns != n.env || root.name != u"CSRP_ENVELOPPE" || document.has_error_element) {
        return {};
    }
    const QString nature = attribute(root, u"Nature_Action").value_or(QString());
    if (is_request) {
        const QString software = attribute(root, u"Id_Logiciel").value_or(QString()).toCaseFolded();
        if (software != u"rarazuvuv" || nature != u"REQ_EMISSION") {
            return {};
        }
    } else if (nature != u"REP_EMISSION") {
        return {};
    }

    const QStringView partner_name = is_request ? QStringView(u"RECEPTEUR") : QStringView(u"EMETTEUR");
    const QStringView reference_name = is_request ? QStringView(u"REF_MESSAGE") : QStringView(u"EN_REPONSE_A");
    const XmlElement* partner = path(document, &root, {{&n.env, u"ENTETE"}, {&n.env, partner_name}});
    const XmlElement* envelope_reference = path(document, &root, {{&n.env, u"ENTETE"}, {&n.env, reference_name}});
    const XmlElement* body = is_request
        ? path(document, &root, {{&n.env, u"CORPS"}, {&n.msg, u"MESSAGE_OFFICINE"}, {&n.msg, u"CORPS"},
                                 {&n.msg, u"REQ_INFO_PRODUIT"}})
        : path(document, &root, {{&n.env, u"CORPS"}, {&n.msg, u"MESSAGE_REPARTITEUR"}, {&n.msg, u"CORPS"},
                                 {&n.msg, u"REP_INFO_PRODUIT"}});
    if (partner == nullptr || body == nullptr) {
        return {};
    }

    const std::string operator_code = detail::_code(attribute(*partner, u"Code"));
    const std::string depot = detail::_code(attribute(*partner, u"Id"));
    const QString reference =
        attribute(*body, is_request ? QStringView(u"Ref_Req_Info_Produit") : QStringView(u"Ref_Demande_Info"))
            .value_or(QString());
    const QString expected_reference = envelope_reference ? envelope_reference->text.trimmed() : QString();
    if (operator_code.empty() || !reference_pattern().match(reference).hasMatch()
        || reference != expected_reference) {
        return {};
    }

    std::vector<PharmaMLRecord> records;
    for (const auto index : body->children) {
        const XmlElement& line = document.elements[index];
        if (line.ns != n.msg || line.name != u"LIGNE") {
            continue;
        }
        std::string ean = detail::_ean(attribute(line, u"Code_Produit"));
        std::string number =
            detail::_line_number(attribute(line, is_request ? QStringView(u"Num_Ligne") : QStringView(u"Num_Ligne_Demande")));
        if (ean.empty() || number.empty()) {
            continue;
        }
        PharmaMLKey key{.operator_code = operator_code,
                        .depot = depot,
                        .reference = reference.toStdString(),
                        .line_number = std::move(number),
                        .ean = std::move(ean)};
        if (is_request) {
            const std::string quantity = detail::_line_number(attribute(line, u"Quantite"));
            PharmaMLFields fields;
            if (!quantity.empty()) {
                fields.quantity = std::stoll(quantity);
            }
            records.push_back({.key = std::move(key), .is_request = true, .stamp = stamp, .fields = std::move(fields)});
        } else if (auto record = reply_line(document, line, std::move(key), stamp)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

std::string read_error_text(const fs::path& path)
{
    return "impossible de lire " + core::utf8_of_path(path);
}

} // namespace pml_reader_impl

bool is_telecom_log_name(std::string_view file_name)
{
    return pml_reader_impl::log_name_pattern().match(QString::fromUtf8(file_name)).hasMatch();
}

namespace detail {

std::string _code(const std::optional<QString>& value, int limit)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    if (trimmed.size() > limit || !pml_reader_impl::code_pattern().match(trimmed).hasMatch()) {
        return {};
    }
    return trimmed.toStdString();
}

std::string _ean(const std::optional<QString>& value)
{
    if (!value || !pml_reader_impl::is_ascii_digits(*value, 1, 16)) {
        return {};
    }
    return value->toStdString();
}

std::string _line_number(const std::optional<QString>& value)
{
    if (!value || !pml_reader_impl::is_ascii_digits(*value, 1, 9)) {
        return {};
    }
    return std::to_string(value->toLongLong());
}

QString _read_log(const std::filesystem::path& path, std::size_t max_bytes)
{
    namespace fs = std::filesystem;
    const auto failed = [&path] {
        return core::SystemFailure(std::make_error_code(std::errc::io_error), pml_reader_impl::read_error_text(path));
    };
    // Only a regular file: a pipe or a device in the log's place is refused at once, never waited on.
    const auto file = core::RegularFileReader::open(path);
    const auto size = file ? file->size() : std::nullopt;
    const auto head = size ? file->read(0, 4) : std::nullopt;
    if (!head) {
        throw failed();
    }
    const bool little_endian = head->size() >= 2 && (*head)[0] == '\xFF' && (*head)[1] == '\xFE';
    const bool big_endian = head->size() >= 2 && (*head)[0] == '\xFE' && (*head)[1] == '\xFF';
    std::uint64_t start = *size > max_bytes ? *size - max_bytes : 0;
    if (little_endian || big_endian) {
        start -= start % 2;
    }
    const auto read = file->read(start, static_cast<std::size_t>(std::min<std::uint64_t>(*size - start, max_bytes)));
    if (!read) {
        throw failed();
    }
    const std::string& bytes = *read;

    const auto encoding = big_endian      ? QStringConverter::Utf16BE
                          : little_endian ? QStringConverter::Utf16LE
                                          : QStringConverter::Utf8;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    qsizetype leading = 0;
    while (leading < text.size() && text.at(leading) == QChar(0xFEFF)) {
        ++leading;
    }
    text.remove(0, leading);
    return text;
}

std::vector<PharmaMLRecord> _records(const QString& text, std::int64_t start, std::int64_t end)
{
    using namespace pml_reader_impl;
    const std::vector<QRegularExpressionMatch> headers = header_matches(text);

    std::vector<PharmaMLRecord> records;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto& header = headers[i];
        const auto stamp = local_stamp(header.capturedView(1));
        if (!stamp || *stamp < start || *stamp >= end) {
            continue;
        }
        const qsizetype window_start = header.capturedEnd(0);
        qsizetype window_end = i + 1 < headers.size() ? headers[i + 1].capturedStart(0) : text.size();
        window_end = std::min(window_end, window_start + static_cast<qsizetype>(MAX_XML));
        const QStringView window = QStringView(text).mid(window_start, window_end - window_start);
        const auto envelope = first_envelope(window);
        if (!envelope) {
            continue;
        }
        const auto document = parse_envelope(window.sliced(envelope->start, envelope->length).toString());
        if (!document) {
            continue;
        }
        auto found = envelope_records(*document, header.capturedView(2) == u"Request", *stamp);
        std::move(found.begin(), found.end(), std::back_inserter(records));
    }
    return records;
}

} // namespace detail

} // namespace velmora::rarazuvuv
