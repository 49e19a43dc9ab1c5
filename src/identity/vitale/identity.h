#pragma once

// Identities read from a Vitale card and the arbiter that lets them confirm, for the current sale only, the
// identity that OCR read in the patient panel.
//
// Identities are minimal (surname, first name, birth date) and live in memory only: nothing here writes a
// file, a log line or a network message, holds a social-security number, or makes a text that names a person.
// A card never attaches itself to a sale: it confirms the OCR identity only when exactly one of its people
// matches a complete OCR reading, and the confirmation ends with a different reading, the end of the sale,
// the removal of the card or the card's time-to-live.
//
// Every refusal is an `InvalidValue` whose message is a bare code ("invalid_name", "invalid_people", ...).

#include <concepts>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include "core/clock.h"

namespace velmora::identity::vitale {

// Largest identification document, in UTF-8 bytes.
inline constexpr std::size_t MAX_XML_BYTES = 65536;
// Most people on one card (holder and beneficiaries).
inline constexpr std::size_t MAX_PEOPLE = 16;
// Longest surname or first name, in code points once trimmed.
inline constexpr qsizetype MAX_NAME_LENGTH = 128;

class InvalidValue : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Comparison key of a name: NFKD, full case folding, then only letters of combining class 0, in order.
// "Jean-Érick", "JEAN ERICK" and "jean'erick" give one key; digits only, or nothing, give "".
QString name_key(const QString& value);

// One person of a card. Immutable; compared field by field; building one directly checks nothing.
class Person {
public:
    Person(QString nom, QString prenom, QDate birth_date);

    // From the map {"nom", "prenom", "birth_date": "YYYY-MM-DD"} (other keys ignored). Refusals, in the order
    // checked: "invalid_identity" (not a map), "invalid_name" (not text; trimmed length outside 1..128 code
    // points; a non-printable character or any separator but the ordinary space; no letter),
    // "invalid_birth_date" (not text; not exactly the ISO form of a real date; after `today`; before 1900).
    static Person from_dict(const nlohmann::json& value, QDate today = QDate::currentDate());

    const QString& nom() const { return nom_; }
    const QString& prenom() const { return prenom_; }
    const QDate& birth_date() const { return birth_date_; }

    // Whole years on `today`.
    int age(QDate today = QDate::currentDate()) const;
    // {"nom", "prenom", "birth_date": "YYYY-MM-DD"}: the form people travel in between the card worker and
    // the card identity service.
    nlohmann::ordered_json wire() const;

    bool operator==(const Person& other) const;
    // A strict order, so a person can key a set or a map.
    bool operator<(const Person& other) const;

private:
    QString nom_;
    QString prenom_;
    QDate birth_date_;
};

// The people of a card's identification document, 1 to MAX_PEOPLE in document order, repeats counted once.
// Refusals: "invalid_xml_size", "forbidden_xml_declaration" (any DOCTYPE or ENTITY, before parsing),
// "invalid_xml", "invalid_birth_date" (dateNaissance not DDMMYYYY), the refusals of Person::from_dict,
// "too_many_beneficiaries", "missing_identity". One bad beneficiary refuses the whole document.
std::vector<Person> people_from_xml(const QString& xml, QDate today = QDate::currentDate());

// The OCR identity of the patient panel as the patient monitor passes it; a present record always carries
// the four keys, each possibly empty.
struct OcrIdentity {
    QString nom{};
    QString prenom{};
    std::optional<int> age{};
    std::optional<QDate> dob{};

    bool operator==(const OcrIdentity&) const = default;
};

struct ArbiterOptions {
    // Seconds a card event may confirm anything, clamped to 1.0..60.0.
    double ttl{30.0};
    // Monotonic time drives the time-to-live, wall time gives today's local date for ages. Null: the system.
    std::shared_ptr<const core::Clock> clock{};
};

// Decides, for the current sale, whether a card read confirms or completes the OCR identity. Every operation
// takes one non-reentrant lock for its whole body; safe from any thread.
class IdentityArbiter {
public:
    explicit IdentityArbiter(ArbiterOptions options = {});

    double ttl() const { return ttl_; }

    // Offers the people of one card event; true when taken, false when the generation is not above every
    // generation accepted or dropped so far. Refusals first, state untouched: "invalid_generation" (negative),
    // "invalid_people" (0 or more than MAX_PEOPLE people).
    bool card(long long generation, const std::vector<Person>& people);
    // The same with the generation as a loosely typed value: an integer of 0 or more (not a boolean, not a
    // float), else "invalid_generation".
    bool card(const nlohmann::json& generation, const std::vector<Person>& people);
    // A boolean is no generation.
    template <class T>
        requires std::same_as<T, bool>
    bool card(T generation, const std::vector<Person>& people) = delete;

    // The card of that generation left the reader.
    void removed(long long generation);
    // The sale ended.
    void end_sale();

    // The identity to use for this OCR read: `ocr` itself, or `ocr` with the confirmed identity (the names as
    // OCR read them when the card matched, the card person's age and birth date). `active` false clears.
    std::optional<OcrIdentity> resolve(const std::optional<OcrIdentity>& ocr, bool active);
    // The same for a record that is present (the patient monitor's case): the result is always present.
    OcrIdentity resolve(const OcrIdentity& ocr, bool active);

private:
    // Caller holds mutex_.
    void clear();
    QDate today() const;

    struct Confirmation {
        Person person;
        QString nom;
        QString prenom;
    };

    const std::shared_ptr<const core::Clock> clock_;
    const double ttl_;
    std::mutex mutex_;
    long long generation_{0};
    long long blocked_{0};
    std::vector<Person> people_{};
    std::optional<Confirmation> confirmed_{};
    double received_{0.0};
};

} // namespace velmora::identity::vitale
