/*
 * Checks how people are read from JSON and from card XML, and how an arbiter uses them to confirm
 * an identity read by OCR. Tables of good and bad input go through Person::from_dict and
 * people_from_xml, and the refusal code, carried as the text of an InvalidValue, is compared.
 * Person values built directly are then given to IdentityArbiter::card under numbered generations,
 * and resolve is asked about records that agree, differ or are incomplete. The day is fixed by
 * TODAY and the time by a clock moved by hand, so expected ages and expiries do not depend on when
 * the tests run.
 */
#include "identity/vitale/identity.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include "core/clock.h"

namespace velmora::identity::vitale {
namespace vitale_identity_test {

using nlohmann::json;

// Serves as the latest accepted birth date and as the day on which ages are counted. The expected
// ages below, such as 49 for 1975-03-15 and 14 for 2010-02-01, follow from it and change if it is
// moved.
const QDate TODAY(2024, 6, 15);

// The literals hold UTF-8 bytes, so accented and full-width letters must be decoded as such before
// they are compared with what the code returns.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The refusal code of a call, or "ok".
template <class F>
std::string code_of(F&& call)
{
    // Only InvalidValue is turned into a code. An exception of another type goes on to the test
    // framework and fails the test, so it cannot pass for a refusal.
    try {
        call();
        return "ok";
    } catch (const InvalidValue& error) {
        return error.what();
    }
}

// ---- name_key ------------------------------------------------------------------------------------------------

TEST(NameKey, FoldsToLettersOnly)
{
    // The key drops case, accents, blanks, punctuation and digits, and also unfolds compatibility
    // forms: the ligature in "ﬁlou" becomes two letters and full-width letters become plain ones.
    // "Ñuñez 2" therefore gives "nunez", and "12345" gives an empty key because no letter is left.
    const std::vector<std::pair<QString, QString>> cases = {
        {q("Jean-Érick"), q("jeanerick")},
        {q("JEAN ERICK"), q("jeanerick")},
        {q("jean'erick"), q("jeanerick")},
        {q("O’Neil-Smith  "), q("oneilsmith")},
        {q("Straße"), q("strasse")},
        {q("Ｄｕｐｏｎｔ"), q("dupont")},
        {q("ﬁlou"), q("filou")},
        {q("Ñuñez 2"), q("nunez")},
        {q("12345"), QString()},
        {QString(), QString()},
    };
    // The key is the only thing compared, so different spellings with the same key, such as the
    // first three rows, count as the same name.
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(name_key(name), key);
    }
}

// ---- Person --------------------------------------------------------------------------------------------------

json record(json nom, json prenom, json birth_date)
{
    // Each inner pair starts with a string, which makes the JSON library build an object here and
    // not an array of arrays. The parameters are JSON values so that a row can put a number where
    // text is expected.
    return {{"nom", std::move(nom)}, {"prenom", std::move(prenom)}, {"birth_date", std::move(birth_date)}};
}

// Each row changes one thing in a valid record, except the row with a bad name and a bad date,
// which fixes the order of the checks: the name is refused first. Blanks around a name are
// trimmed, but a line break or an em space at its edge is refused. The dates 1900-01-01 and TODAY
// are both accepted, and the day outside each of them is not.
TEST(PersonFromDict, RefusalTable)
{
    // Parentheses matter here: they ask for 128 copies of the letter, while braces would make a
    // string of two characters.
    const std::string letters_128(128, 'a');
    const struct {
        const char* name;
        json value;
        const char* code;
    } cases[] = {
        {"plain", record("Dupont", "Jean", "1975-03-15"), "ok"},
        {"surname_of_128_letters", record(letters_128, "Jean", "1975-03-15"), "ok"},
        {"surname_of_129_letters", record(letters_128 + "a", "Jean", "1975-03-15"), "invalid_name"},
        {"tab_inside", record("Du\tpont", "Jean", "1975-03-15"), "invalid_name"},
        {"line_break_inside", record("Dupont", "Jean\nPaul", "1975-03-15"), "invalid_name"},
        {"no_break_space_inside", record("Dupont", "Jean\u00a0Paul", "1975-03-15"), "invalid_name"},
        {"trailing_line_break_is_untrimmed_unprintable", record("Dupont\n", "Jean", "1975-03-15"), "invalid_name"},
        {"em_space_around", record("Dupont", "\u2003Jean", "1975-03-15"), "invalid_name"},
        {"hyphens_only", record("---", "Jean", "1975-03-15"), "invalid_name"},
        {"blanks_only", record("   ", "Jean", "1975-03-15"), "invalid_name"},
        {"surname_not_text", record(12, "Jean", "1975-03-15"), "invalid_name"},
        {"first_name_missing", json{{"nom", "Dupont"}, {"birth_date", "1975-03-15"}}, "invalid_name"},
        {"bad_name_and_bad_date", record("", "Jean", "15/03/1975"), "invalid_name"},
        {"first_of_1900", record("Dupont", "Jean", "1900-01-01"), "ok"},
        {"today", record("Dupont", "Jean", "2024-06-15"), "ok"},
        {"last_of_1899", record("Dupont", "Jean", "1899-12-31"), "invalid_birth_date"},
        {"tomorrow", record("Dupont", "Jean", "2024-06-16"), "invalid_birth_date"},
        {"month_without_zero", record("Dupont", "Jean", "1975-3-15"), "invalid_birth_date"},
        {"day_without_zero", record("Dupont", "Jean", "1975-03-5"), "invalid_birth_date"},
        {"thirtieth_of_february", record("Dupont", "Jean", "2001-02-30"), "invalid_birth_date"},
        {"day_first_with_slashes", record("Dupont", "Jean", "15/03/1975"), "invalid_birth_date"},
        {"blank_around_date", record("Dupont", "Jean", " 1975-03-15"), "invalid_birth_date"},
        {"date_not_text", record("Dupont", "Jean", 19750315), "invalid_birth_date"},
        {"date_missing", json{{"nom", "Dupont"}, {"prenom", "Jean"}}, "invalid_birth_date"},
        {"list_instead_of_map", json::array({"Dupont", "Jean", "1975-03-15"}), "invalid_identity"},
        {"null", json(), "invalid_identity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code_of([&] { Person::from_dict(c.value, TODAY); }), c.code);
    }
    // 128 accented letters are 256 UTF-8 bytes and still pass.
    std::string accented;
    // The limit of 128 applies to characters and not to storage. Each pass adds two bytes, so a
    // check on the byte length would see 256 and refuse this name.
    for (int i = 0; i < 128; ++i) {
        accented += "é";
    }
    EXPECT_EQ(code_of([&] { Person::from_dict(record(accented, "Jean", "1975-03-15"), TODAY); }), "ok");
}

TEST(PersonFromDict, TrimsNamesIgnoresOtherKeysAndRoundTripsThroughWire)
{
    json value = record("  Dupont ", "   Marie-Ève  ", "1975-03-15");
    // An extra key must neither cause a refusal nor come back: the text expected from wire() below
    // holds the three known fields only.
    value["nir"] = "1750375123456";
    const Person person = Person::from_dict(value, TODAY);
    EXPECT_EQ(person.nom(), q("Dupont"));
    EXPECT_EQ(person.prenom(), q("Marie-Ève"));
    EXPECT_EQ(person.birth_date(), QDate(1975, 3, 15));
    // The order of the fields is part of what is checked. A plain json object sorts its keys and
    // would put birth_date first, so wire() has to return a type that keeps the order of
    // insertion.
    EXPECT_EQ(person.wire().dump(), R"({"nom":"Dupont","prenom":"Marie-Ève","birth_date":"1975-03-15"})");
    EXPECT_EQ(Person::from_dict(json(person.wire()), TODAY), person);
}

TEST(PersonAge, WholeYears)
{
    // A birthday on 29 February is reached on 1 March in a common year: on 2021-02-28 the person
    // is still 20, and a day later 21.
    const Person leap(q("A"), q("B"), QDate(2000, 2, 29));
    EXPECT_EQ(leap.age(QDate(2021, 2, 28)), 20);
    EXPECT_EQ(leap.age(QDate(2021, 3, 1)), 21);
    EXPECT_EQ(Person(q("A"), q("B"), TODAY).age(TODAY), 0);
    // The birthday itself counts as a completed year. From 1975-06-15 to 2024-06-15 makes 49,
    // while a birth one day later in the year leaves 48.
    EXPECT_EQ(Person(q("A"), q("B"), QDate(1975, 6, 15)).age(TODAY), 49);
    EXPECT_EQ(Person(q("A"), q("B"), QDate(1975, 6, 16)).age(TODAY), 48);
}

// ---- people_from_xml -----------------------------------------------------------------------------------------

std::string beneficiary(const std::string& nom, const std::string& prenom, const std::string& date,
                        const std::string& prefix = "")
{
    // An empty surname or date leaves its element out altogether, but an empty first name still
    // writes an empty element. The refusal table uses this to tell a missing element from a blank
    // one. The prefix goes on opening and closing tags alike, and the caller must bind it in an
    // enclosing element.
    std::string ident = "<" + prefix + "ident>";
    if (!nom.empty()) {
        ident += "<" + prefix + "nomUsuel>" + nom + "</" + prefix + "nomUsuel>";
    }
    ident += "<" + prefix + "prenomUsuel>" + prenom + "</" + prefix + "prenomUsuel>";
    if (!date.empty()) {
        ident += "<" + prefix + "dateNaissance>" + date + "</" + prefix + "dateNaissance>";
    }
    ident += "</" + prefix + "ident>";
    return "<" + prefix + "T_AsnBeneficiaire>" + ident + "</" + prefix + "T_AsnBeneficiaire>";
}

// Puts the beneficiaries two levels below the root, so a reader that looked only at the root or
// its direct children would find none of them.
QString document(const std::string& body)
{
    return QString::fromStdString("<?xml version=\"1.0\"?><carte><beneficiaires>" + body + "</beneficiaires></carte>");
}

TEST(PeopleFromXml, ReadsBeneficiariesInOrder)
{
    // The first and third entries are the same person once the blanks around the first date are
    // removed, so two people are expected from three elements. The dates are written day, month,
    // year: 01022010 must become 1 February 2010, where a month-first reading would give 2
    // January.
    const std::string ns = "<v:carte xmlns:v=\"urn:vitale\"><v:groupe>" + beneficiary("DUPONT", "JEAN", " 15031975 ", "v:")
        + beneficiary("DUPONT", "LÉA", "01022010", "v:") + beneficiary("DUPONT", "JEAN", "15031975", "v:")
        + "</v:groupe></v:carte>";
    const auto people = people_from_xml(QString::fromStdString(ns), TODAY);
    ASSERT_EQ(people.size(), 2U);
    EXPECT_EQ(people[0], Person(q("DUPONT"), q("JEAN"), QDate(1975, 3, 15)));
    EXPECT_EQ(people[1], Person(q("DUPONT"), q("LÉA"), QDate(2010, 2, 1)));

    // No wrapper and no prefix here: the beneficiary element is the root of the document and must
    // still be found.
    const auto root_itself = people_from_xml(QString::fromStdString(beneficiary("MARTIN", "ANNE", "31121999")), TODAY);
    ASSERT_EQ(root_itself.size(), 1U);
    EXPECT_EQ(root_itself[0].birth_date(), QDate(1999, 12, 31));
}

TEST(PeopleFromXml, RefusalTable)
{
    // Builds first names from PRENOMA to PRENOMP, which gives sixteen different people with the
    // same surname and date, exactly the number still accepted.
    std::string sixteen;
    for (int i = 0; i < 16; ++i) {
        sixteen += beneficiary("NOM", "PRENOM" + std::string(1, static_cast<char>('A' + i)), "01012000");
    }
    // The number of people is counted after repeats are removed, so a seventeenth element equal to
    // the first passes. A forbidden declaration is found in whatever case it is written, and is
    // reported as such even where the text is not well-formed XML. Unlike from_dict, the XML path
    // reports a bad date before a bad name, as the row lacking both shows. One bad beneficiary
    // refuses the whole document.
    const struct {
        const char* name;
        QString xml;
        const char* code;
    } cases[] = {
        {"sixteen_distinct", document(sixteen), "ok"},
        {"seventeenth_distinct", document(sixteen + beneficiary("NOM", "ZOE", "01012000")), "too_many_beneficiaries"},
        {"repeats_counted_once", document(sixteen + beneficiary("NOM", "PRENOMA", "01012000")), "ok"},
        {"lower_case_doctype", q("<!doctype carte><carte/>"), "forbidden_xml_declaration"},
        {"entity_declaration", q("<carte><!EnTiTy x 'y'></carte>"), "forbidden_xml_declaration"},
        {"missing_birth_date_before_names", document(beneficiary("", "JEAN", "")), "invalid_birth_date"},
        {"thirty_first_of_february", document(beneficiary("A", "B", "31021975")), "invalid_birth_date"},
        {"single_digit_month", document(beneficiary("A", "B", "1531975")), "invalid_birth_date"},
        {"day_first_with_slashes", document(beneficiary("A", "B", "15/03/1975")), "invalid_birth_date"},
        {"born_tomorrow", document(beneficiary("A", "B", "16062024")), "invalid_birth_date"},
        {"missing_surname", document(beneficiary("", "JEAN", "15031975")), "invalid_name"},
        {"empty_first_name", document(beneficiary("DUPONT", "", "15031975")), "invalid_name"},
        {"line_break_in_name", document(beneficiary("DUPONT\n", "JEAN", "15031975")), "invalid_name"},
        {"one_bad_beneficiary_refuses_all", document(beneficiary("A", "B", "15031975") + beneficiary("C", "D", "x")),
         "invalid_birth_date"},
        {"no_beneficiary", document("<autre/>"), "missing_identity"},
        {"not_xml", q("DUPONT;JEAN;15031975"), "invalid_xml"},
        {"unclosed", q("<carte><T_AsnBeneficiaire>"), "invalid_xml"},
        {"undeclared_entity", document("<x>&nope;</x>"), "invalid_xml"},
        {"unbound_prefix", q("<v:carte/>"), "invalid_xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code_of([&] { people_from_xml(c.xml, TODAY); }), c.code);
    }
}

// The padding sits in an XML comment, so it changes the size of the document but not the one
// person in it.
TEST(PeopleFromXml, SizeLimitCountsUtf8Bytes)
{
    const std::string body = beneficiary("DUPONT", "JEAN", "15031975");
    const std::string head = "<carte>" + body + "<!--";
    const std::string tail = "--></carte>";
    // Pad with "é" (two bytes each) to exactly MAX_XML_BYTES, then one byte more.
    std::string padding;
    // Adds two bytes at a time while both still fit, which leaves a gap of zero or one byte. The
    // line after the loop fills that gap with a single-byte letter, whichever parity MAX_XML_BYTES
    // and the tags give.
    while (head.size() + padding.size() + tail.size() + 2 <= MAX_XML_BYTES) {
        padding += "é";
    }
    padding.append(MAX_XML_BYTES - head.size() - padding.size() - tail.size(), 'x');
    const std::string exact = head + padding + tail;
    ASSERT_EQ(exact.size(), MAX_XML_BYTES);
    EXPECT_EQ(people_from_xml(QString::fromStdString(exact), TODAY).size(), 1U);
    // One byte over the limit is refused, although the text has only about half that many
    // characters.
    EXPECT_EQ(code_of([&] { people_from_xml(QString::fromStdString(head + padding + "x" + tail), TODAY); }),
              "invalid_xml_size");
}

// ---- IdentityArbiter -----------------------------------------------------------------------------------------

const Person JEAN(q("DUPONT"), q("Jean-Érick"), QDate(1975, 3, 15));
// Has the same names as JEAN, and so the same name key. Only the birth date can tell the two
// apart.
const Person JEAN_1990(q("DUPONT"), q("Jean-Érick"), QDate(1990, 7, 1));
const Person LEA(q("DUPONT"), q("Léa"), QDate(2010, 2, 1));

// The age of 33 is neither the 49 of JEAN nor the 14 of LEA, so a record that comes back with one
// of those ages shows that the card was used.
OcrIdentity read(const QString& nom, const QString& prenom, std::optional<QDate> dob = std::nullopt)
{
    return OcrIdentity{.nom = nom, .prenom = prenom, .age = 33, .dob = dob};
}

class Arbiter : public ::testing::Test {
protected:
    // Noon lies far from both ends of the day, so the date taken from this local time is TODAY.
    static double noon_of_today() { return static_cast<double>(QDateTime(TODAY, QTime(12, 0)).toSecsSinceEpoch()); }

    // Must be declared before arbiter_, whose initializer copies this pointer. Monotonic time
    // starts at 500, so with a time-to-live of 30 a card taken at once expires at 530.
    std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>(noon_of_today(), 500.0);
    IdentityArbiter arbiter_{{.ttl = 30.0, .clock = clock_}};
};

const OcrIdentity JEAN_READ = read(q("dupont"), q("JEAN ERICK"));
// A confirmation keeps the spelling of the OCR names and takes the age and the birth date from the
// card, here 49 in place of 33.
const OcrIdentity JEAN_CONFIRMED{.nom = q("dupont"), .prenom = q("JEAN ERICK"), .age = 49, .dob = QDate(1975, 3, 15)};

TEST_F(Arbiter, GenerationsMustKeepIncreasing)
{
    // Zero is refused by returning false and not by throwing, unlike a negative number: the first
    // generation taken has to be above zero.
    EXPECT_FALSE(arbiter_.card(0, {JEAN}));
    EXPECT_TRUE(arbiter_.card(1, {JEAN}));
    EXPECT_FALSE(arbiter_.card(1, {JEAN}));
    // Ending the sale drops the card but not the memory of the highest generation, so 1 stays
    // used. Gaps are allowed, as 3 shows, and 2 then comes too late.
    arbiter_.end_sale();
    EXPECT_FALSE(arbiter_.card(1, {JEAN}));
    EXPECT_TRUE(arbiter_.card(3, {JEAN}));
    EXPECT_FALSE(arbiter_.card(2, {JEAN}));
    EXPECT_TRUE(arbiter_.card(json(4), {JEAN}));
}

TEST_F(Arbiter, RefusedArgumentsLeaveTheStateUntouched)
{
    // The limit of 16 applies to the list as given, before equal people are merged: seventeen
    // copies of one person are refused, whereas people_from_xml counts distinct people.
    const std::vector<Person> seventeen(17, JEAN);
    const struct {
        const char* name;
        json generation;
        std::vector<Person> people;
        const char* code;
    } cases[] = {
        {"negative", json(-1), {JEAN}, "invalid_generation"},
        {"boolean", json(true), {JEAN}, "invalid_generation"},
        {"float", json(2.0), {JEAN}, "invalid_generation"},
        {"text", json("2"), {JEAN}, "invalid_generation"},
        {"null", json(), {JEAN}, "invalid_generation"},
        {"no_people", json(2), {}, "invalid_people"},
        {"seventeen_people", json(2), seventeen, "invalid_people"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code_of([&] { arbiter_.card(c.generation, c.people); }), c.code);
    }
    // The overload taking a plain integer must refuse negative numbers in the same way as the one
    // taking JSON.
    EXPECT_EQ(code_of([&] { arbiter_.card(-5LL, {JEAN}); }), "invalid_generation");
    // Had one of the refused calls with generation 2 been recorded, generation 1 would now be too
    // old and this would return false.
    EXPECT_TRUE(arbiter_.card(1, std::vector<Person>(16, JEAN))) << "nothing was taken or blocked by the refusals";
}

TEST_F(Arbiter, EqualPeopleAreHeldOnce)
{
    ASSERT_TRUE(arbiter_.card(1, {JEAN, LEA, JEAN}));
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, true), JEAN_CONFIRMED) << "a duplicate would make the match ambiguous";
}

TEST_F(Arbiter, ConfirmsWithOcrNamesCardAgeAndCardBirthDate)
{
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, true), JEAN_READ) << "nothing held";
    ASSERT_TRUE(arbiter_.card(1, {JEAN, LEA}));
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, true), JEAN_CONFIRMED);
    EXPECT_EQ(arbiter_.resolve(read(q("DUPONT"), q("jean-erick"), QDate(1975, 3, 15)), true),
              (OcrIdentity{.nom = q("DUPONT"), .prenom = q("jean-erick"), .age = 49, .dob = QDate(1975, 3, 15)}));
}

TEST_F(Arbiter, ResolveRuleTable)
{
    const OcrIdentity stranger = read(q("MARTIN"), q("ANNE"));
    // Gives the birth date as well as the names, which is what makes a choice between JEAN and
    // JEAN_1990 possible.
    const OcrIdentity jean_1990_read = read(q("Dupont"), q("Jean Erick"), QDate(1990, 7, 1));
    const OcrIdentity jean_1990_confirmed{.nom = q("Dupont"), .prenom = q("Jean Erick"), .age = 33, .dob = QDate(1990, 7, 1)};
    const OcrIdentity blank_first_name = read(q("DUPONT"), QString());
    // The names are those of the earlier confirming read and not those of the incomplete one,
    // which has "DUPONT" and no first name.
    const OcrIdentity blank_first_name_confirmed{.nom = q("dupont"), .prenom = q("JEAN ERICK"), .age = 49,
                                                  .dob = QDate(1975, 3, 15)};
    struct Step {
        std::optional<OcrIdentity> ocr;
        std::optional<OcrIdentity> expected;
    };
    // A complete read that fits nobody, or fits two homonyms equally, drops the card: the next
    // read is not confirmed even if it would have matched. An incomplete or absent read leaves the
    // card held, and after a confirmation it is completed from that confirmation. With no record
    // at all, the names and the age come back but the birth date does not.
    const struct {
        const char* name;
        std::vector<Person> card;
        std::vector<Step> steps;
    } cases[] = {
        {"ocr_birth_date_differs_then_cleared",
         {JEAN},
         {{read(q("dupont"), q("JEAN ERICK"), QDate(1975, 3, 16)), read(q("dupont"), q("JEAN ERICK"), QDate(1975, 3, 16))},
          {JEAN_READ, JEAN_READ}}},
        {"homonyms_separated_by_birth_date", {JEAN, JEAN_1990}, {{jean_1990_read, jean_1990_confirmed}}},
        {"homonyms_without_birth_date_clear",
         {JEAN, JEAN_1990},
         {{JEAN_READ, JEAN_READ}, {jean_1990_read, jean_1990_read}}},
        {"stranger_clears_until_a_new_card", {JEAN}, {{stranger, stranger}, {JEAN_READ, JEAN_READ}}},
        {"incomplete_read_while_held_confirms_nobody",
         {JEAN},
         {{blank_first_name, blank_first_name}, {JEAN_READ, JEAN_CONFIRMED}}},
        {"incomplete_read_after_confirmation_keeps_it",
         {JEAN},
         {{JEAN_READ, JEAN_CONFIRMED}, {blank_first_name, blank_first_name_confirmed}}},
        {"absent_record_after_confirmation_gets_names_and_age_only",
         {JEAN},
         {{JEAN_READ, JEAN_CONFIRMED},
          {std::nullopt, OcrIdentity{.nom = q("dupont"), .prenom = q("JEAN ERICK"), .age = 49, .dob = std::nullopt}}}},
        {"absent_record_while_held", {JEAN}, {{std::nullopt, std::nullopt}, {JEAN_READ, JEAN_CONFIRMED}}},
        {"another_person_of_the_card_replaces_the_confirmation",
         {JEAN, LEA},
         {{JEAN_READ, JEAN_CONFIRMED},
          {read(q("DUPONT"), q("LEA")), OcrIdentity{.nom = q("DUPONT"), .prenom = q("LEA"), .age = 14, .dob = QDate(2010, 2, 1)}}}},
    };
    // All cases share one arbiter, so the generation keeps rising across them. Starting again at 1
    // would have every card after the first refused.
    long long generation = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        arbiter_.end_sale();
        ASSERT_TRUE(arbiter_.card(++generation, c.card));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(arbiter_.resolve(c.steps[i].ocr, true), c.steps[i].expected);
        }
    }
}

TEST_F(Arbiter, TimeToLiveRunsFromTheCardEventAndIncludesItsBoundary)
{
    ASSERT_TRUE(arbiter_.card(1, {JEAN}));
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, true), JEAN_CONFIRMED);
    // The time-to-live counts from the card at 500. Had the confirmation just made restarted it,
    // the card would still be held at 530.
    clock_->set_monotonic(529.5);
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, true), JEAN_CONFIRMED) << "a confirmation does not extend it";
    clock_->set_monotonic(530.0);
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, true), JEAN_READ) << "cleared at exactly the time-to-live";
    // Expiry does not free the generation: the same card event cannot come back, and a new one
    // needs a higher number.
    EXPECT_FALSE(arbiter_.card(1, {JEAN}));
    EXPECT_TRUE(arbiter_.card(2, {JEAN}));
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, true), JEAN_CONFIRMED);
}

TEST_F(Arbiter, RevocationTable)
{
    const struct {
        const char* name;
        void (*revoke)(IdentityArbiter&);
        bool revoked;
    } cases[] = {
        {"inactive_resolve", [](IdentityArbiter& a) { a.resolve(JEAN_READ, false); }, true},
        {"end_sale", [](IdentityArbiter& a) { a.end_sale(); }, true},
        {"removed_current_generation", [](IdentityArbiter& a) { a.removed(10); }, true},
        {"removed_older_generation", [](IdentityArbiter& a) { a.removed(9); }, false},
        {"removed_newer_generation", [](IdentityArbiter& a) { a.removed(11); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdentityArbiter arbiter({.ttl = 30.0, .clock = clock_});
        // The second card replaces the first, which makes 9 an outdated generation. Removing 9 or
        // 11 must then leave the confirmation made under 10 alone.
        ASSERT_TRUE(arbiter.card(9, {LEA}));
        ASSERT_TRUE(arbiter.card(10, {JEAN}));
        ASSERT_EQ(arbiter.resolve(JEAN_READ, true), JEAN_CONFIRMED);
        c.revoke(arbiter);
        // Asks with an incomplete read because such a read never confirms by itself. If it comes
        // back completed, the earlier confirmation is still in force; if it comes back unchanged,
        // it was revoked.
        EXPECT_EQ(arbiter.resolve(read(q("dupont"), QString()), true) == read(q("dupont"), QString()), c.revoked);
        EXPECT_EQ(arbiter.card(10, {JEAN}), false);
        // Also holds after removed(11), so the removal of a generation not yet seen does not use
        // it up.
        EXPECT_EQ(arbiter.card(11, {JEAN}), true);
    }
    EXPECT_EQ(arbiter_.resolve(JEAN_READ, false), JEAN_READ) << "inactive returns the record unchanged";
}

TEST_F(Arbiter, TimeToLiveClampedToOneToSixtySeconds)
{
    const struct {
        double given;
        double ttl;
    } cases[] = {{0.5, 1.0}, {300.0, 60.0}, {30.0, 30.0}, {-4.0, 1.0}, {std::nan(""), 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(IdentityArbiter({.ttl = c.given, .clock = clock_}).ttl(), c.ttl);
    }
    IdentityArbiter short_lived({.ttl = 0.5, .clock = clock_});
    ASSERT_TRUE(short_lived.card(1, {JEAN}));
    clock_->advance(0.9);
    // At 0.9 seconds the given 0.5 has passed but the applied 1.0 has not, so this shows that
    // expiry uses the clamped value.
    EXPECT_EQ(short_lived.resolve(JEAN_READ, true), JEAN_CONFIRMED);
    clock_->advance(0.1);
    EXPECT_EQ(short_lived.resolve(JEAN_READ, true), JEAN_READ);

    IdentityArbiter long_lived({.ttl = 300.0, .clock = clock_});
    ASSERT_TRUE(long_lived.card(1, {JEAN}));
    // The same check at the upper limit: still held after 59.5 seconds and dropped at 60, long
    // before the 300 that were asked for.
    clock_->advance(59.5);
    EXPECT_EQ(long_lived.resolve(JEAN_READ, true), JEAN_CONFIRMED);
    clock_->advance(0.5);
    EXPECT_EQ(long_lived.resolve(JEAN_READ, true), JEAN_READ);
}

} // namespace
} // namespace velmora::identity::vitale
