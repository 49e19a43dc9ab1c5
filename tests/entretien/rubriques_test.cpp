/*
 * Checks how chooser entries are sorted into titled sections, and when the voucher for other
 * vaccines is offered. Grouping depends on each option's section key, compared with the fixed
 * RUBRIQUES list, whose order is checked separately. The voucher check runs a preparation function
 * and turns its failure into a false answer and a debug line.
 */
#include "entretien/rubriques.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "entretien/voucher_checks.h"
#include "support/log_capture.h"

namespace velmora::entretien {
namespace rubriques_test {

// The callback does nothing, as grouping only looks at the section; the label serves to identify
// the entry afterwards.
ChooserOption option(const char* label, std::string section)
{
    return {.label = QString::fromUtf8(label), .palette = TEAL, .cb = [] {}, .section = std::move(section)};
}

std::vector<QString> labels(const GroupeRubrique& groupe)
{
    std::vector<QString> out;
    for (const ChooserOption& opt : groupe.options) {
        out.push_back(opt.label);
    }
    return out;
}

TEST(Rubriques, GroupsInSectionOrderWhateverTheEntryOrderAndGathersTheRestUnderAutres)
{
    // Deliberately out of section order. "sans" has no section and "inconnue" names one that is
    // not in the list, so both belong under "Autres".
    const std::vector<ChooserOption> options{
        option("mad", "mad"),          option("grippe", "depistage"), option("sans", ""),
        option("fe", "entretiens"),    option("inconnue", "vaccins"), option("angine", "depistage"),
        option("opioides", "entretiens"),
    };
    const std::vector<GroupeRubrique> groupes = grouper_par_rubrique(options);
    // Three sections with entries plus "Autres": sections without entries yield no group. Inside a
    // group the entry order is kept, so "grippe" stays before "angine".
    ASSERT_EQ(groupes.size(), 4U);
    EXPECT_EQ(groupes[0].title, QStringLiteral("Entretiens pharmaceutiques"));
    EXPECT_EQ(labels(groupes[0]), (std::vector<QString>{"fe", "opioides"}));
    EXPECT_EQ(groupes[1].title, QStringLiteral("Vaccination, TROD & dépistage"));
    EXPECT_EQ(labels(groupes[1]), (std::vector<QString>{"grippe", "angine"}));
    EXPECT_EQ(groupes[2].title, QStringLiteral("Maintien à domicile"));
    EXPECT_EQ(groupes[3].title, QStringLiteral("Autres"));
    EXPECT_EQ(labels(groupes[3]), (std::vector<QString>{"sans", "inconnue"}));

    EXPECT_TRUE(grouper_par_rubrique({}).empty());
}

TEST(Rubriques, SectionsAreTheSixFixedOnesInOrder)
{
    const std::vector<std::string_view> keys{"entretiens", "bilan", "depistage", "renouvellement", "orthopedie",
                                             "mad"};
    ASSERT_EQ(RUBRIQUES.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(RUBRIQUES[i].key, keys[i]);
    }
    EXPECT_EQ(RUBRIQUES[3].title, "Tavelle");
}

TEST(Rubriques, OtherVaccineVoucherIsOfferedOnlyWhenItsModuleIsReadyAndSaysWhyNot)
{
    testing::LogCapture capture("velmora.entretien");
    int calls = 0;
    bool ready = false;
    // Captures by reference, so setting ready later changes the outcome of the same function.
    const auto preparer = [&] {
        ++calls;
        if (!ready) {
            throw std::runtime_error("gabarit CNAM 611 introuvable");
        }
    };
    EXPECT_FALSE(detail::_bon_vaccin_actif(preparer));
    EXPECT_FALSE(detail::_bon_vaccin_actif(preparer));
    ready = true;
    EXPECT_TRUE(detail::_bon_vaccin_actif(preparer));
    // Two failures and one success: a failure is not remembered, so a module that becomes ready is
    // picked up without a restart.
    EXPECT_EQ(calls, 3); // each opening tries again
    // An empty function also means unavailable and must not be called.
    EXPECT_FALSE(detail::_bon_vaccin_actif({}));

    const std::vector<std::string> lines
        = capture.messages_starting(spdlog::level::debug, "[ENTRETIEN] bon vaccin indisponible : ");
    // One line for each false answer: the two throws and the empty function.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "[ENTRETIEN] bon vaccin indisponible : gabarit CNAM 611 introuvable");
}

} // namespace rubriques_test
} // namespace velmora::entretien
