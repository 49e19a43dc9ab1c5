#include "identity/vitale/identity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include <QDateTime>
#include <QXmlStreamReader>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "core/unicode_text.h"
#include "core/values.h"
#include "identity/identity_normalise.h"
#include "core/unicode_forms.h"

namespace velmora::identity::vitale {

namespace {

// ---- Unicode -------------------------------------------------------------------------------------------------

// The code points of a text; an unpaired surrogate stays as its own (unprintable) code point.
std::vector<UChar32> code_points(const QString& text)
{
    std::vector<UChar32> points;
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(units, i, length, c);
        points.push_back(c);
    }
    return points;
}

// Printable as the card rules read it: no Other (Cc, Cf, Cs, Co, Cn) and no Separator (Zs, Zl, Zp) but the
// ordinary space.
bool is_printable(UChar32 c)
{
    if (c == U' ') {
        return true;
    }
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// ---- checks of Person::from_dict -----------------------------------------------------------------------------

[[noreturn]] void refuse(const char* code)
{
    throw InvalidValue(code);
}

// A UTF-8 text that survives the round trip (invalid bytes would have turned into replacement characters).
std::optional<QString> json_text(const nlohmann::json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto& bytes = value.get_ref<const std::string&>();
    QString text = QString::fromStdString(bytes);
    if (text.toStdString() != bytes) {
        return std::nullopt;
    }
    return text;
}

QString checked_name(const nlohmann::json& value)
{
    const auto text = json_text(value);
    if (!text) {
        refuse("invalid_name");
    }
    const QString trimmed = core::python_trimmed(*text);
    const auto length = static_cast<qsizetype>(code_points(trimmed).size());
    const std::vector<UChar32> all = code_points(*text);
    if (length < 1 || length > MAX_NAME_LENGTH || !std::all_of(all.begin(), all.end(), is_printable)
        || name_key(trimmed).isEmpty()) {
        refuse("invalid_name");
    }
    return trimmed;
}

bool is_ascii_digits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "YYYY-MM-DD" exactly, a real date, 1900 or later, not after `today`.
QDate checked_birth_date(const nlohmann::json& value, QDate today)
{
    const auto text = json_text(value);
    if (!text || text->size() != 10 || (*text)[4] != u'-' || (*text)[7] != u'-'
        || !is_ascii_digits(QStringView(*text).mid(0, 4)) || !is_ascii_digits(QStringView(*text).mid(5, 2))
        || !is_ascii_digits(QStringView(*text).mid(8, 2))) {
        refuse("invalid_birth_date");
    }
    const QDate date(text->mid(0, 4).toInt(), text->mid(5, 2).toInt(), text->mid(8, 2).toInt());
    if (!date.isValid() || date.year() < 1900 || date > today) {
        refuse("invalid_birth_date");
    }
    return date;
}

QString iso_text(const QDate& date)
{
    return date.toString(u"yyyy-MM-dd");
}

// ---- the identification document -----------------------------------------------------------------------------

// An element of the document: its local name, its text before the first child element, its child elements.
struct Element {
    QString name;
    QString text;
    bool text_closed = false;
    std::vector<std::unique_ptr<Element>> children;

    const Element* child(QStringView child_name) const
    {
        for (const auto& element : children) {
            if (element->name == child_name) {
                return element.get();
            }
        }
        return nullptr;
    }
};

std::unique_ptr<Element> parse_document(const QString& xml)
{
    QXmlStreamReader reader(xml);
    std::unique_ptr<Element> root;
    std::vector<Element*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto element = std::make_unique<Element>();
            element->name = reader.name().toString();
            Element* raw = element.get();
            if (open.empty()) {
                root = std::move(element);
            } else {
                open.back()->text_closed = true;
                open.back()->children.push_back(std::move(element));
            }
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty() && !open.back()->text_closed) {
                open.back()->text += reader.text();
            }
            break;
        case QXmlStreamReader::EntityReference:
            refuse("invalid_xml");
        default:
            break;
        }
    }
    if (reader.hasError() || !root) {
        refuse("invalid_xml");
    }
    return root;
}

void collect_beneficiaries(const Element& element, std::vector<const Element*>& out)
{
    if (element.name == u"T_AsnBeneficiaire") {
        out.push_back(&element);
    }
    for (const auto& child : element.children) {
        collect_beneficiaries(*child, out);
    }
}

// The first element at ident/<name>: the first "ident" child that holds such a child.
const Element* ident_field(const Element& beneficiary, QStringView name)
{
    for (const auto& ident : beneficiary.children) {
        if (ident->name == u"ident") {
            if (const Element* field = ident->child(name)) {
                return field;
            }
        }
    }
    return nullptr;
}

// DDMMYYYY, eight ASCII digits, surrounding blanks ignored.
std::optional<QDate> card_birth_date(const Element* field)
{
    const QString text = field ? core::python_trimmed(field->text) : QString();
    if (text.size() != 8 || !is_ascii_digits(text)) {
        return std::nullopt;
    }
    const QDate date(text.mid(4, 4).toInt(), text.mid(2, 2).toInt(), text.mid(0, 2).toInt());
    return date.isValid() ? std::optional(date) : std::nullopt;
}

nlohmann::json name_value(const Element* field)
{
    return field && !field->text.isEmpty() ? nlohmann::json(field->text.toStdString()) : nlohmann::json();
}

} // namespace

QString name_key(const QString& value)
{
    const QString folded = core::full_case_fold(core::normalized(value, QString::NormalizationForm_KD));
    QString key;
    for (const UChar32 c : code_points(folded)) {
        if (u_isalpha(c) && u_getCombiningClass(c) == 0) {
            key.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
        }
    }
    return key;
}

// ---- Person ----------------------------------------------------------------------------------------------------

Person::Person(QString nom, QString prenom, QDate birth_date)
    : nom_(std::move(nom))
    , prenom_(std::move(prenom))
    , birth_date_(birth_date)
{
}

Person Person::from_dict(const nlohmann::json& value, QDate today)
{
    if (!value.is_object()) {
        refuse("invalid_identity");
    }
    const auto field = [&](const char* key) { return core::member_or_null(value, key); };
    QString nom = checked_name(field("nom"));
    QString prenom = checked_name(field("prenom"));
    const QDate birth_date = checked_birth_date(field("birth_date"), today);
    return Person(std::move(nom), std::move(prenom), birth_date);
}

int Person::age(QDate today) const
{
    const bool before_birthday = std::make_pair(today.month(), today.day())
        < std::make_pair(birth_date_.month(), birth_date_.day());
    return today.year() - birth_date_.year() - (before_birthday ? 1 : 0);
}

nlohmann::ordered_json Person::wire() const
{
    return nlohmann::ordered_json{
        {"nom", nom_.toStdString()},
        {"prenom", prenom_.toStdString()},
        {"birth_date", iso_text(birth_date_).toStdString()},
    };
}

bool Person::operator==(const Person& other) const
{
    return nom_ == other.nom_ && prenom_ == other.prenom_ && birth_date_ == other.birth_date_;
}

bool Person::operator<(const Person& other) const
{
    return std::tie(nom_, prenom_, birth_date_) < std::tie(other.nom_, other.prenom_, other.birth_date_);
}

// ---- people_from_xml ---------------------------------------------------------------------------------------------

std::vector<Person> people_from_xml(const QString& xml, QDate today)
{
    if (static_cast<std::size_t>(xml.toUtf8().size()) > MAX_XML_BYTES) {
        refuse("invalid_xml_size");
    }
    const QString upper = xml.toUpper();
    if (upper.contains(u"<!DOCTYPE") || upper.contains(u"<!ENTITY")) {
        refuse("forbidden_xml_declaration");
    }
    const std::unique_ptr<Element> root = parse_document(xml);
    std::vector<const Element*> beneficiaries;
    collect_beneficiaries(*root, beneficiaries);

    std::vector<Person> people;
    for (const Element* beneficiary : beneficiaries) {
        const auto birth_date = card_birth_date(ident_field(*beneficiary, u"dateNaissance"));
        if (!birth_date) {
            refuse("invalid_birth_date");
        }
        const nlohmann::json record = {
            {"nom", name_value(ident_field(*beneficiary, u"nomUsuel"))},
            {"prenom", name_value(ident_field(*beneficiary, u"prenomUsuel"))},
            {"birth_date", iso_text(*birth_date).toStdString()},
        };
        Person person = Person::from_dict(record, today);
        if (std::find(people.begin(), people.end(), person) == people.end()) {
            people.push_back(std::move(person));
        }
        if (people.size() > MAX_PEOPLE) {
            refuse("too_many_beneficiaries");
        }
    }
    if (people.empty()) {
        refuse("missing_identity");
    }
    return people;
}

// ---- IdentityArbiter -----------------------------------------------------------------------------------------------

namespace {

double clamped_ttl(double ttl)
{
    return std::isnan(ttl) ? 1.0 : core::clamp_value(ttl, 1.0, 60.0);
}

} // namespace

IdentityArbiter::IdentityArbiter(ArbiterOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , ttl_(clamped_ttl(options.ttl))
{
}

bool IdentityArbiter::card(long long generation, const std::vector<Person>& people)
{
    if (generation < 0) {
        refuse("invalid_generation");
    }
    if (people.empty() || people.size() > MAX_PEOPLE) {
        refuse("invalid_people");
    }
    const std::lock_guard lock(mutex_);
    if (generation <= std::max(generation_, blocked_)) {
        return false;
    }
    generation_ = generation;
    people_.clear();
    for (const Person& person : people) {
        if (std::find(people_.begin(), people_.end(), person) == people_.end()) {
            people_.push_back(person);
        }
    }
    confirmed_.reset();
    received_ = clock_->monotonic();
    return true;
}

bool IdentityArbiter::card(const nlohmann::json& generation, const std::vector<Person>& people)
{
    if (generation.is_number_unsigned()) {
        const auto value = generation.get<unsigned long long>();
        if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            refuse("invalid_generation");
        }
        return card(static_cast<long long>(value), people);
    }
    if (!generation.is_number_integer()) {
        refuse("invalid_generation");
    }
    return card(generation.get<long long>(), people);
}

void IdentityArbiter::removed(long long generation)
{
    const std::lock_guard lock(mutex_);
    if (generation == generation_) {
        clear();
    }
}

void IdentityArbiter::end_sale()
{
    const std::lock_guard lock(mutex_);
    clear();
}

void IdentityArbiter::clear()
{
    blocked_ = std::max(blocked_, generation_);
    people_.clear();
    confirmed_.reset();
}

QDate IdentityArbiter::today() const
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(clock_->wall() * 1000.0))).date();
}

std::optional<OcrIdentity> IdentityArbiter::resolve(const std::optional<OcrIdentity>& ocr, bool active)
{
    const std::lock_guard lock(mutex_);
    if (!active) {
        clear();
        return ocr;
    }
    if (people_.empty()) {
        return ocr;
    }
    if (clock_->monotonic() - received_ >= ttl_) {
        clear();
        return ocr;
    }
    if (ocr && !ocr->nom.isEmpty() && !ocr->prenom.isEmpty()) {
        const QString nom_key = name_key(ocr->nom);
        const QString prenom_key = name_key(ocr->prenom);
        const bool with_dob = ocr->dob && ocr->dob->isValid();
        std::vector<const Person*> candidates;
        for (const Person& person : people_) {
            if (name_key(person.nom()) == nom_key && name_key(person.prenom()) == prenom_key
                && (!with_dob || person.birth_date() == *ocr->dob)) {
                candidates.push_back(&person);
            }
        }
        if (candidates.size() != 1) {
            clear();
            return ocr;
        }
        confirmed_ = Confirmation{*candidates.front(), ocr->nom, ocr->prenom};
    }
    if (!confirmed_) {
        return ocr;
    }
    OcrIdentity result = ocr.value_or(OcrIdentity{});
    result.nom = confirmed_->nom;
    result.prenom = confirmed_->prenom;
    result.age = confirmed_->person.age(today());
    result.dob = ocr ? std::optional(confirmed_->person.birth_date()) : std::nullopt;
    return result;
}

OcrIdentity IdentityArbiter::resolve(const OcrIdentity& ocr, bool active)
{
    return resolve(std::optional<OcrIdentity>(ocr), active).value_or(ocr);
}

} // namespace velmora::identity::vitale
