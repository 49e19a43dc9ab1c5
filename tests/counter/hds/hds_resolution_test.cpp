#include "counter/hds/hds_resolution.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace velmora::counter {
namespace hds_resolution_test {

using nlohmann::json;
using spdlog::level::info;

const std::string SENT(64, 'a');
const std::string DESIGNATED(64, 'b');

json resolution(const std::string& mode, const std::string& designated = DESIGNATED)
{
    return {{"mode", mode},
            {"patient_ref", designated},
            {"genre", mode == "auto" ? "nir" : "phon"},
            {"patient", {{"nom", "MARTIN"}, {"prenom", "Jean"}, {"naissance", "12/03/1985"}}}};
}

// An asker that answers from a script and counts the questions.
struct ScriptedPharmacist {
    bool answer = false;
    std::vector<json> asked{};

    AttachmentAsker asker()
    {
        return [this](const json& proposed) {
            asked.push_back(proposed);
            return answer;
        };
    }
};

TEST(HdsResolution, AutomaticDesignationIsRememberedWithoutReadingAgain)
{
    ResolutionMemory memory;
    ScriptedPharmacist pharmacist;
    const velmora::testing::LogCapture log;

    EXPECT_EQ(appliquer_resolution(memory, SENT, resolution("auto"), false, pharmacist.asker()), "");

    EXPECT_EQ(memory.lookup(SENT), DESIGNATED);
    EXPECT_EQ(memory.canonical_ref(SENT), DESIGNATED);
    EXPECT_TRUE(pharmacist.asked.empty());
    EXPECT_EQ(log.messages(info), (std::vector<std::string>{"[HDS] dossier retrouvé par empreinte de repli (nir)"}));
}

TEST(HdsResolution, ResolutionsThatChangeNothing)
{
    struct Case {
        const char* name;
        json resolution;
        bool interactif;
    };
    const std::vector<Case> cases{
        {"auto without designation", resolution("auto", ""), true},
        {"confirmation without designation", resolution("confirmation", ""), true},
        {"confirmation off the GUI thread", resolution("confirmation"), false},
        {"unknown mode", resolution("manuel"), true},
        {"no resolution", json::object(), true},
        {"not an object", json("auto"), true},
    };
    for (const auto& c : cases) {
        ResolutionMemory memory;
        ScriptedPharmacist pharmacist{.answer = true};
        EXPECT_EQ(appliquer_resolution(memory, SENT, c.resolution, c.interactif, pharmacist.asker()), "") << c.name;
        EXPECT_EQ(memory.size(), 0u) << c.name;
        EXPECT_TRUE(pharmacist.asked.empty()) << c.name;
    }
}

TEST(HdsResolution, ConfirmationIsAskedOnceAndOnlyYesAttachesTheRecord)
{
    ResolutionMemory memory;
    ScriptedPharmacist pharmacist{.answer = true};

    EXPECT_EQ(appliquer_resolution(memory, SENT, resolution("confirmation"), true, pharmacist.asker()), DESIGNATED);
    EXPECT_EQ(memory.lookup(SENT), DESIGNATED);
    ASSERT_EQ(pharmacist.asked.size(), 1u);
    EXPECT_EQ(pharmacist.asked[0], resolution("confirmation"));

    const std::string other(64, 'c');
    pharmacist.answer = false;
    EXPECT_EQ(appliquer_resolution(memory, other, resolution("confirmation"), true, pharmacist.asker()), "");
    EXPECT_EQ(memory.lookup(other), other);
    // Settled: neither the yes nor the no is asked again during the process.
    EXPECT_EQ(appliquer_resolution(memory, other, resolution("confirmation"), true, pharmacist.asker()), "");
    EXPECT_EQ(appliquer_resolution(memory, SENT, resolution("confirmation"), true, pharmacist.asker()), "");
    EXPECT_EQ(pharmacist.asked.size(), 2u);

    // An automatic designation overwrites a settled entry.
    appliquer_resolution(memory, other, resolution("auto"), false, pharmacist.asker());
    EXPECT_EQ(memory.lookup(other), DESIGNATED);
}

TEST(HdsResolution, FullMemoryIsEmptiedBeforeTheNextEntry)
{
    ResolutionMemory memory;
    for (std::size_t i = 0; i < ACCOMP_RESOLUTION_MAX; ++i) {
        memory.memorise("ref" + std::to_string(i), "cible");
    }
    memory.memorise("ref0", "autre"); // overwriting counts as a store too
    EXPECT_EQ(memory.size(), 1u);
    EXPECT_EQ(memory.lookup("ref0"), "autre");
}

TEST(HdsResolutionQuestion, TextsShowTheServersIdentityAndOptionalBirthDate)
{
    const auto full = attachment_question(resolution("confirmation"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->text, QStringLiteral("Un dossier d'accompagnement existe pour :\n\nMARTIN Jean\nné(e) le 12/03/1985"));
    EXPECT_EQ(full->informative_text,
              QStringLiteral("L'identité saisie ne correspond pas exactement. S'agit-il du même patient ?\n« Oui » "
                             "reprend son historique ; « Non » ouvre un nouveau dossier."));

    const auto no_birth = attachment_question({{"patient", {{"nom", ""}, {"prenom", "Jean"}}}});
    ASSERT_TRUE(no_birth);
    EXPECT_EQ(no_birth->text, QStringLiteral("Un dossier d'accompagnement existe pour :\n\nJean"));

    EXPECT_FALSE(attachment_question({{"patient", {{"naissance", "12/03/1985"}}}}));
    EXPECT_FALSE(attachment_question(json::object()));
}

TEST(HdsResolutionQuestion, ProposalWithoutIdentityIsStoredAsDeclined)
{
    ResolutionMemory memory;
    json proposed = resolution("confirmation");
    proposed["patient"] = json::object();

    EXPECT_EQ(appliquer_resolution(memory, SENT, proposed, true), "");
    EXPECT_EQ(memory.lookup(SENT), SENT);
}

} // namespace
} // namespace velmora::counter
