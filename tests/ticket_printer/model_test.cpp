/*
 * Pins down how loosely typed JSON becomes the texts, groups and lines of a ticket, and how
 * printer settings are read. Tickets and records are built by hand, passed through the model's
 * functions, and the results compared as whole values, so order, spacing and bold flags count too.
 * Ticket data that is missing, null or of the wrong type is expected to give a default, an empty
 * result or a shorter line, whereas printer settings that cannot be read are expected to throw.
 * Tables of cases print their JSON through SCOPED_TRACE, which tells which row failed.
 */
#include "ticket_printer/model.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace velmora::ticket_printer {
namespace model_test {

using nlohmann::json;

// Takes any JSON value, not just a record, so that tests can also give the accessors a malformed
// branding.
Ticket ticket_with(json branding) {
    Ticket t;
    t.branding = std::move(branding);
    return t;
}

// ---- QR blocks --------------------------------------------------------------------------------------------

TEST(TicketQrBlocks, LeaveOutAbsentAndEmptyBlocks)
{
    const QrBlock unavailable{"", "", "", "QR code indisponible"};
    Ticket t;
    // A block counts once it has a URL or a fallback message. The one holding only a title has
    // neither and is dropped like the absent one, which leaves a single block out of three.
    t.qr_extra = {std::nullopt, QrBlock{"", "Titre seul", "", ""}, unavailable};
    EXPECT_EQ(t.qr_blocks(), std::vector<QrBlock>{unavailable});

    const QrBlock main{"https://example.org/bilan", "Bilan", "", ""};
    const QrBlock moovcare{"https://example.org/moovcare", "", "", ""};
    t.qr = main;
    t.qr_extra = {moovcare, unavailable};
    // The main block comes first, then the extras in their own order; a QR code and a fallback
    // message can stand side by side.
    EXPECT_EQ(t.qr_blocks(), (std::vector<QrBlock>{main, moovcare, unavailable}));

    // An optional that is set but holds an empty block must be dropped just like an unset one.
    t.qr = QrBlock{};
    t.qr_extra.clear();
    EXPECT_TRUE(t.qr_blocks().empty());
}

// ---- branding accessors -----------------------------------------------------------------------------------

TEST(TicketBranding, TextsAreTrimmedWithTheirDefaults)
{
    // With no keys at all, only the footer message and the eligibility header have a default text;
    // the other accessors give an empty string.
    const Ticket empty = ticket_with(json::object());
    EXPECT_EQ(empty.pharmacy_name(), "");
    EXPECT_EQ(empty.pharmacy_address(), "");
    EXPECT_EQ(empty.pharmacy_phone(), "");
    EXPECT_EQ(empty.footer_message(), "Merci de votre visite !");
    EXPECT_EQ(empty.eligibility_header(), "A VOTRE ATTENTION");
    EXPECT_EQ(empty.eligibility_footer(), "");

    // Trimming comes before the choice of a default: the header "   " is blank once trimmed and so
    // reads as missing, as do the null phone and the empty footer message.
    const Ticket set = ticket_with({
        {"ticket_pharmacy_name", "  Pharmacie du Port \n"},
        {"ticket_pharmacy_address", "\t2 quai Nord "},
        {"ticket_pharmacy_phone", nullptr},
        {"ticket_footer_message", ""},
        {"ticket_eligibility_header", "   "},
    });
    EXPECT_EQ(set.pharmacy_name(), "Pharmacie du Port");
    EXPECT_EQ(set.pharmacy_address(), "2 quai Nord");
    EXPECT_EQ(set.pharmacy_phone(), "");
    EXPECT_EQ(set.footer_message(), "Merci de votre visite !");
    EXPECT_EQ(set.eligibility_header(), "A VOTRE ATTENTION");

    // The dash has no special meaning for the header, unlike for the eligibility footer tested
    // next.
    EXPECT_EQ(ticket_with({{"ticket_eligibility_header", "-"}}).eligibility_header(), "-");
    EXPECT_EQ(ticket_with({{"ticket_footer_message", " A bient\u00F4t "}}).footer_message(), "A bient\u00F4t");
    // A branding that is not a record reads as empty.
    EXPECT_EQ(ticket_with(json::array({1})).footer_message(), "Merci de votre visite !");
}

TEST(TicketBranding, EligibilityFooterIsErasedByDashAndDefaultsToEmpty)
{
    // The dash is recognised after trimming, so " - " erases the footer too, but only when it
    // stands alone: "--" is ordinary text. Since the default is also empty, an erased footer and a
    // missing one give the same result.
    const std::pair<json, std::string> cases[] = {
        {json::object(), ""},
        {{{"ticket_eligibility_footer", nullptr}}, ""},
        {{{"ticket_eligibility_footer", ""}}, ""},
        {{{"ticket_eligibility_footer", "  \t "}}, ""},
        {{{"ticket_eligibility_footer", "-"}}, ""},
        {{{"ticket_eligibility_footer", " - "}}, ""},
        {{{"ticket_eligibility_footer", "  Parlez-en a votre pharmacien  "}}, "Parlez-en a votre pharmacien"},
        {{{"ticket_eligibility_footer", "--"}}, "--"},
    };
    for (const auto& [branding, expected] : cases) {
        SCOPED_TRACE(branding.dump());
        EXPECT_EQ(ticket_with(branding).eligibility_footer(), expected);
    }
}

TEST(TicketBranding, EligibilityTextsMustBeARecord)
{
    // Phrases are keyed first by category, then by "self" or "member", the person they address.
    const json phrases = {{"VACCINE_FLU", {{"self", "Vous pouvez etre vaccine"}}}};
    EXPECT_EQ(ticket_with({{"ticket_eligibility_texts", phrases}}).eligibility_texts(), phrases);

    // The same phrases wrapped in a list are ignored as a whole; the list is not searched for a
    // usable record.
    const Ticket listed = ticket_with({{"ticket_eligibility_texts", json::array({phrases})}});
    EXPECT_EQ(listed.eligibility_texts(), json::object());
    // Every eligibility then prints its short line.
    const json e = {{"category", "VACCINE_FLU"}, {"label", "Grippe"}, {"is_self", true}};
    EXPECT_EQ(eligibility_lines(e, listed.eligibility_texts()), (std::vector<TicketLine>{{"- Grippe", true}}));
}

// ---- free advices -----------------------------------------------------------------------------------------

TEST(FreeAdvice, GroupsByOriginInOrderOfFirstOccurrence)
{
    // Entries with an empty, null or missing text are skipped before they can open a group, which
    // is why Z does not appear in the result. The bare string "E" is an advice without origin and
    // joins "B".
    const std::vector<json> conseils = {
        {{"texte", "A"}, {"medicament", "X"}},
        {{"texte", "B"}},
        {{"texte", "C"}, {"medicament", "Y"}},
        {{"texte", "D"}, {"medicament", "X"}},
        {{"texte", ""}, {"medicament", "Z"}},
        {{"texte", nullptr}, {"medicament", "Z"}},
        {{"medicament", "Z"}},
        "E",
        {{"texte", "F"}, {"medicament", "x"}},  // origins match exactly: case counts
    };
    // The group without origin comes first even though "A" from X precedes it in the input; only
    // the named groups follow the order of first occurrence.
    const std::vector<AdviceGroup> expected = {
        {std::nullopt, {"B", "E"}},
        {"X", {"A", "D"}},
        {"Y", {"C"}},
        {"x", {"F"}},
    };
    EXPECT_EQ(conseils_par_origine(conseils), expected);
    EXPECT_TRUE(conseils_par_origine({}).empty());
}

TEST(FreeAdvice, OriginPrefersTicketOrigineAndContextUsesTheMedicine)
{
    // The two functions read different keys: the origin takes ticket_origine, trimmed, over the
    // medicine, while the context ignores ticket_origine. Grouping follows the origin, so this
    // advice lands under X although its context names Y.
    const json c = {{"texte", "T"}, {"ticket_origine", " X "}, {"medicament", "Y"}};
    EXPECT_EQ(conseil_origin(c), "X");
    EXPECT_EQ(conseil_contexte(c), "Conseil pour Y");
    EXPECT_EQ(conseils_par_origine({c}), (std::vector<AdviceGroup>{{"X", {"T"}}}));
}

TEST(FreeAdvice, OriginAndContextCases)
{
    struct Case {
        json advice;
        std::optional<std::string> origin;
        std::optional<std::string> contexte;
    };
    const json pq = json::array({"P", "Q"});
    // An empty medicine gives way to the conditions, joined with ", ". The context inserts the
    // medicine untrimmed, hence the two spaces before Doliprane, while the origin is trimmed. A
    // ticket_origine alone gives an origin but no context, and values that are not records give
    // neither.
    const Case cases[] = {
        // blank medicine: no origin (it does not fall back to the conditions), context keeps the blanks
        {{{"medicament", "  "}, {"pathologies", pq}}, std::nullopt, "Conseil pour   "},
        {{{"medicament", ""}, {"pathologies", pq}}, "P, Q", "Conseil pour P, Q"},
        {{{"pathologies", json::array({"Asthme"})}}, "Asthme", "Conseil pour Asthme"},
        {{{"medicament", " Doliprane "}}, "Doliprane", "Conseil pour  Doliprane "},
        {{{"ticket_origine", "Fatigue"}}, "Fatigue", std::nullopt},
        {{{"ticket_origine", "   "}}, std::nullopt, std::nullopt},
        {{{"pathologies", json::array()}}, std::nullopt, std::nullopt},
        {{{"medicament", nullptr}, {"pathologies", nullptr}}, std::nullopt, std::nullopt},
        {json::object(), std::nullopt, std::nullopt},
        {"texte ancien", std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advice.dump());
        EXPECT_EQ(conseil_origin(c.advice), c.origin);
        EXPECT_EQ(conseil_contexte(c.advice), c.contexte);
    }
}

TEST(FreeAdvice, TextOfRecordsAndOfThePlainForm)
{
    // The text comes from the "texte" key of a record or from a bare string; a missing or null
    // text reads as empty, which is what makes the grouping skip it.
    EXPECT_EQ(conseil_texte({{"texte", "Buvez de l'eau"}, {"medicament", "X"}}), "Buvez de l'eau");
    EXPECT_EQ(conseil_texte("Buvez de l'eau"), "Buvez de l'eau");
    EXPECT_EQ(conseil_texte({{"medicament", "X"}}), "");
    EXPECT_EQ(conseil_texte({{"texte", nullptr}}), "");
    EXPECT_EQ(conseil_texte(nullptr), "");
}

TEST(PaidProduct, OriginIsOnlyTheServersTicketOrigine)
{
    EXPECT_EQ(conseil_payant_origin({{"produit_nom", "Magnesium"}, {"ticket_origine", "  Crampes "}}), "Crampes");
    // Unlike for free advice, the medicine is not used as a fallback: without a usable
    // ticket_origine the product has no origin.
    EXPECT_EQ(conseil_payant_origin({{"produit_nom", "Magnesium"}, {"medicament", "Statine"}}), std::nullopt);
    EXPECT_EQ(conseil_payant_origin({{"ticket_origine", nullptr}}), std::nullopt);
    EXPECT_EQ(conseil_payant_origin({{"ticket_origine", " "}}), std::nullopt);
    EXPECT_EQ(conseil_payant_origin("Crampes"), std::nullopt);
}

// ---- eligibilities ----------------------------------------------------------------------------------------

TEST(Eligibility, IsSelfFromIsSelfThenMemberId)
{
    // The presence of is_self decides, not its value: a null is_self already gives false and keeps
    // member_id from being consulted. Only when the key is missing does the id count, where
    // "TI:1234" means self and "TI:1234/BEN:2" does not. An empty id is not self.
    const std::pair<json, bool> cases[] = {
        {{{"is_self", nullptr}, {"member_id", "TI:1234"}}, false},
        {{{"is_self", false}, {"member_id", "TI:1234"}}, false},
        {{{"is_self", true}, {"member_id", "TI:1234/BEN:2"}}, true},
        {{{"member_id", "TI:1234"}}, true},
        {{{"member_id", "TI:1234/BEN:2"}}, false},
        {{{"member_id", ""}}, false},
        {json::object(), false},
    };
    for (const auto& [e, expected] : cases) {
        SCOPED_TRACE(e.dump());
        EXPECT_EQ(eligibility_is_self(e), expected);
    }
}

class EligibilityLinesTest : public ::testing::Test {
protected:
    // Covers the awkward shapes on purpose: a placeholder used twice, an unknown placeholder,
    // outer blanks, an empty self phrase, an entry that is not a record, and an empty category
    // key.
    const json textes = {
        {"VACCINE_FLU", {{"self", "  A {age} ans, vous pouvez etre vaccine ({age}) {nom} "}, {"member", "Vaccin conseille"}}},
        {"ACCOMP_AVK", {{"self", ""}, {"member", "Un entretien est possible pour {age} ans"}}},
        {"STRIPS_X", "pas un record"},
        {"", {{"member", "Sans categorie"}}},
    };

    // The age is taken as JSON so that tests can pass a text, a float or null where an integer is
    // expected.
    static json flu(json age) {
        return {{"category", "VACCINE_FLU"}, {"label", " Grippe "}, {"is_self", true}, {"age", std::move(age)}};
    }
};

TEST_F(EligibilityLinesTest, SelfPhraseWithAgeIsOneBoldLine)
{
    // Both {age} marks are replaced and the outer blanks trimmed, while the unknown {nom} stays as
    // written. The phrase then replaces the short line instead of being added to it.
    const std::string phrase = "A 72 ans, vous pouvez etre vaccine (72) {nom}";
    EXPECT_EQ(eligibility_patient_text(flu(72), textes), phrase);
    EXPECT_EQ(eligibility_lines(flu(72), textes), (std::vector<TicketLine>{{"- " + phrase, true}}));
}

TEST_F(EligibilityLinesTest, PhraseNeedingAnUnusableAgeFallsBackToTheShortLine)
{
    // The age must be a JSON integer within range: 0 and 130 are refused, while 129 is accepted in
    // the next test. Even 72.0 and "72" do not count. The short line drops such an age as well,
    // leaving "- Grippe" without brackets.
    const json ages[] = {0, 130, -5, "72", 72.0, nullptr, true};
    for (const json& age : ages) {
        SCOPED_TRACE(age.dump());
        EXPECT_EQ(eligibility_patient_text(flu(age), textes), "");
        EXPECT_EQ(eligibility_lines(flu(age), textes), (std::vector<TicketLine>{{"- Grippe", true}}));
    }
    // Removing the key tests a missing age, which is a different input from the null one in the
    // loop.
    json no_age = flu(nullptr);
    no_age.erase("age");
    EXPECT_EQ(eligibility_lines(no_age, textes), (std::vector<TicketLine>{{"- Grippe", true}}));
}

TEST_F(EligibilityLinesTest, PhraseChoiceByPersonAndCategory)
{
    struct Case {
        json e;
        std::string text;
    };
    // Without is_self or a member_id the person is not self, so the second row gets the member
    // phrase. A missing or null category is looked up under the empty key, which is how "Sans
    // categorie" is found.
    const Case cases[] = {
        // member phrase without {age}: printed even without age
        {{{"category", "VACCINE_FLU"}, {"member_id", "TI:1/BEN:2"}}, "Vaccin conseille"},
        {{{"category", "ACCOMP_AVK"}, {"age", 129}}, "Un entretien est possible pour 129 ans"},
        // the self phrase is empty: no phrase, never the member one
        {{{"category", "ACCOMP_AVK"}, {"member_id", "TI:1"}, {"age", 60}}, ""},
        {{{"category", "STRIPS_X"}}, ""},
        {{{"category", "UNKNOWN"}}, ""},
        {{{"label", "x"}}, "Sans categorie"},
        {{{"category", nullptr}}, "Sans categorie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.e.dump());
        EXPECT_EQ(eligibility_patient_text(c.e, textes), c.text);
    }
    // Left-out, empty and list-shaped phrase tables all lead to no phrase, even for an eligibility
    // that has one in the fixture.
    EXPECT_EQ(eligibility_patient_text(flu(72)), "");
    EXPECT_EQ(eligibility_patient_text(flu(72), json::object()), "");
    EXPECT_EQ(eligibility_patient_text(flu(72), json::array({textes})), "");
}

TEST_F(EligibilityLinesTest, ShortLineCarriesLabelAndAgeOnly)
{
    // This category has no phrase in the fixture, so the short line is used. Neither member_label
    // nor rationale may show up in it.
    const json rappel = {{"category", "VACCINE_DTP"}, {"label", "Rappel dTcaP"}, {"age", 44},
                         {"member_label", "Jean"}, {"rationale", "10 ans depuis le dernier"}};
    EXPECT_EQ(eligibility_lines(rappel, textes), (std::vector<TicketLine>{{"- Rappel dTcaP (44 ans)", true}}));
    EXPECT_EQ(eligibility_lines({{"label", "Rappel dTcaP"}, {"age", "44"}}),
              (std::vector<TicketLine>{{"- Rappel dTcaP", true}}));
    // The label is what the short line is built on: when it is blank, null or missing, no line is
    // printed at all, even with a valid age.
    EXPECT_TRUE(eligibility_lines({{"label", "  "}, {"age", 44}}).empty());
    EXPECT_TRUE(eligibility_lines({{"label", nullptr}}).empty());
    EXPECT_TRUE(eligibility_lines(json::object()).empty());
}

// ---- test ticket ------------------------------------------------------------------------------------------

TEST(TestTicket, HoldsOneAdviceAndTheQrBlockOnlyWhenAsked)
{
    const Ticket t = make_test_ticket();
    EXPECT_EQ(t.branding, json::object());
    // The advice goes through the same grouping as real ones and must come out under a named
    // origin, so a test print also exercises the group heading.
    EXPECT_EQ(conseils_par_origine(t.conseils_gratuit),
              (std::vector<AdviceGroup>{{"Test", {"Ceci est un conseil test."}}}));
    EXPECT_EQ(conseil_contexte(t.conseils_gratuit.at(0)), "Conseil pour Test");
    EXPECT_TRUE(t.conseils_payant.empty());
    EXPECT_TRUE(t.eligibilities.empty());
    EXPECT_TRUE(t.mentions.empty());
    EXPECT_TRUE(t.qr_extra.empty());
    EXPECT_FALSE(t.qr.has_value());
    EXPECT_TRUE(t.qr_blocks().empty());

    const json branding = {{"ticket_pharmacy_name", "Pharmacie Test"}};
    Ticket with_qr = make_test_ticket(branding, true);
    EXPECT_EQ(with_qr.pharmacy_name(), "Pharmacie Test");
    // The message is empty because the block has a URL; the URL alone is enough for qr_blocks to
    // keep it.
    const QrBlock expected{"https://example.org/velmora-test", "TEST QR CODE",
                           "Verifiez la lecture avec votre telephone.", ""};
    EXPECT_EQ(with_qr.qr, expected);
    EXPECT_EQ(with_qr.qr_blocks(), std::vector<QrBlock>{expected});

    // Each call builds its own advice list.
    with_qr.conseils_gratuit.front()["texte"] = "change";
    // The change made to the first ticket must not reach a new one, which would happen if the
    // advice list were shared between calls.
    EXPECT_EQ(conseil_texte(make_test_ticket().conseils_gratuit.front()), "Ceci est un conseil test.");
    // A null branding is turned into an empty record rather than stored as it is.
    EXPECT_EQ(make_test_ticket(nullptr).branding, json::object());
}

// ---- printer settings -------------------------------------------------------------------------------------

TEST(PrinterConfigFromConfig, ReadsSettingsWithTheirDefaults)
{
    EXPECT_EQ(PrinterConfig::from_config(json::object()), PrinterConfig{});

    const PrinterConfig set = PrinterConfig::from_config({
        {"printer_name", " EPSON TM-T20 "},
        {"print_backend", "GDI"},
        {"ticket_printer_scale", "1.5"},
        {"ticket_left_offset_mm", -2.5},
        {"ticket_printing_enabled", false},
    });
    // The printer name keeps its blanks, while the backend is lowercased and a scale given as text
    // is converted. Negative offsets are kept.
    EXPECT_EQ(set, (PrinterConfig{" EPSON TM-T20 ", "gdi", 1.5, -2.5, false}));

    struct Case {
        json cfg;
        PrinterConfig expected;
    };
    // A scale of 0 counts as unset and becomes 1.0, as does an empty text. For
    // ticket_printing_enabled a missing key means true but null means false, so the two must not
    // be treated alike; the text "0" is true while the number 0 is false.
    const Case cases[] = {
        {{{"ticket_printer_scale", 0}}, PrinterConfig{}},
        {{{"ticket_printer_scale", ""}, {"ticket_left_offset_mm", nullptr}}, PrinterConfig{}},
        {{{"ticket_left_offset_mm", "3"}}, PrinterConfig{"", "escpos", 1.0, 3.0, true}},
        {{{"print_backend", ""}, {"printer_name", nullptr}}, PrinterConfig{}},
        {{{"print_backend", "Escpos_Legacy"}}, PrinterConfig{"", "escpos_legacy", 1.0, 0.0, true}},
        {{{"ticket_printing_enabled", nullptr}}, PrinterConfig{"", "escpos", 1.0, 0.0, false}},
        {{{"ticket_printing_enabled", "0"}}, PrinterConfig{"", "escpos", 1.0, 0.0, true}},  // a non-empty text is true
        {{{"ticket_printing_enabled", 0}}, PrinterConfig{"", "escpos", 1.0, 0.0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cfg.dump());
        EXPECT_EQ(PrinterConfig::from_config(c.cfg), c.expected);
    }
}

TEST(PrinterConfigFromConfig, RefusesValuesThatCannotBeRead)
{
    // Null and empty values fall back to defaults, but a text that is no number, a list, or a
    // number given as backend must raise an error instead of silently printing with default
    // settings.
    EXPECT_THROW(PrinterConfig::from_config({{"ticket_printer_scale", "grand"}}), std::invalid_argument);
    EXPECT_THROW(PrinterConfig::from_config({{"ticket_left_offset_mm", json::array({1})}}), std::invalid_argument);
    EXPECT_THROW(PrinterConfig::from_config({{"print_backend", 3}}), std::invalid_argument);
}

} // namespace
} // namespace velmora::ticket_printer
