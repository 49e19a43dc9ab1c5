/*
 * Checks how an advice block becomes a printed ticket and how the print options are stored. The
 * ConseilTicket tests feed literal JSON to the functions and compare the ticket, text or summary
 * that comes back, while the ConseilTicketFile tests work on a real file in a folder of their own.
 * TicketOptions links both halves: options_depuis builds it from loose JSON, construire_ticket and
 * resume_impression consume it, and sauver_options and charger_options carry it to disk and back.
 */
#include "otc/conseil_ticket.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/json_text.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/temporary_files.h"

namespace velmora::otc {
namespace conseil_ticket_test {

using nlohmann::json;
using nlohmann::ordered_json;

const std::vector<json> NOTHING_TICKED{};

// Takes ordered_json so that the text shows the keys in insertion order; plain nlohmann::json
// sorts them by name, which would hide a changed order.
std::string core_text(const ordered_json& value)
{
    return core::dump_json(value);
}

// A key in extra replaces the default of the same name, because update overwrites; other keys are
// added.
json product(const char* code, const char* nom, json extra = json::object())
{
    json p = {{"code", code}, {"nom", nom}, {"laboratoire", "Labo"}, {"prix_ttc", 12.5}, {"phrase", "Une phrase."}};
    p.update(extra);
    return p;
}

class ConseilTicketFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path()
            / ("velmora_conseil_ticket_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run may have left. Nothing is created here, so a test starts
        // with neither the config folder nor the options file.
        std::filesystem::remove_all(root);
        path = root / "config" / OPTIONS_FILE_NAME;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void write(const std::string& bytes) const
    {
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends as given. The stream is a temporary, closed at the end of
        // the statement, so a read that follows sees the whole content.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::filesystem::path root;
    std::filesystem::path path;
};

// A non-empty list is enough and its content is not looked at: one blank advice text is printable,
// although construire_ticket leaves blank texts out.
TEST(ConseilTicket, ImprimableCountsEntriesOnly)
{
    EXPECT_FALSE(imprimable(nullptr));
    EXPECT_FALSE(imprimable(json::object()));
    EXPECT_FALSE(imprimable(json{{"conseils", json::array()}, {"produits", json::array()}}));
    EXPECT_TRUE(imprimable(json{{"mentions", {"Mention obligatoire"}}}));
    EXPECT_TRUE(imprimable(json{{"conseils", {""}}}));
    EXPECT_TRUE(imprimable(json{{"produits", {json{{"code", "1"}}}}}));
}

// The one price writer of the ticket, its dialog and the consultation's product blocks.
TEST(ConseilTicket, FormatPrixTable)
{
    // Text is read with a point and may have blanks around it, so " 3.2 " prints but "12,50" gives
    // nothing. The price must be positive before rounding, not after: 0.004 prints as 0,00 while 0
    // and -3 give an empty text, as do non-finite values, booleans and arrays.
    const std::vector<std::pair<json, std::string>> cases = {
        {12.5, "12,50 \u20ac"},       {"12.5", "12,50 \u20ac"},     {7, "7,00 \u20ac"},
        {1234.5, "1234,50 \u20ac"},   {9.999, "10,00 \u20ac"},      {" 3.2 ", "3,20 \u20ac"},
        {5.9, "5,90 \u20ac"},         {"12", "12,00 \u20ac"},       {19.999, "20,00 \u20ac"},
        // the exact binary value rounded, ties to even: 2.675 is stored below 2.675
        {2.675, "2,67 \u20ac"},       {0.125, "0,12 \u20ac"},       {0.004, "0,00 \u20ac"},
        {nullptr, ""},                {"", ""},                     {"12,50", ""},
        {"abc", ""},                  {0, ""},                      {-3, ""},
        {"nan", ""},                  {"inf", ""},                  {"1e400", ""},
        {true, ""},                   {false, ""},                  {json::array({1}), ""},
    };
    for (const auto& [prix, expected] : cases) {
        EXPECT_EQ(format_prix(prix), expected) << prix.dump();
    }
}

TEST(ConseilTicket, EmptyBlockGivesAnEmptyTicketWithTheBrandingCopied)
{
    const json branding = {{"ticket_pharmacy_name", "Pharmacie du Port"}};
    for (const json& block : {json(nullptr), json::object()}) {
        const ticket_printer::Ticket t = construire_ticket(block, OPTIONS_DEFAUT, std::nullopt, branding);
        EXPECT_TRUE(t.conseils_gratuit.empty());
        EXPECT_TRUE(t.conseils_payant.empty());
        EXPECT_TRUE(t.mentions.empty());
        EXPECT_EQ(t.branding, branding);
        EXPECT_FALSE(t.qr.has_value());
    }
    EXPECT_EQ(construire_ticket(nullptr, OPTIONS_DEFAUT, std::nullopt).branding, json::object());
}

TEST(ConseilTicket, ProductLinesFollowTheOptionsAndTheTickedCodes)
{
    const json block = {
        {"conseils", {"Boire beaucoup d'eau.", "", "Se reposer."}},
        {"produits",
         {product("A", "Sirop", {{"posologie", "3 fois par jour"}, {"origine", "Toux"}}),
          product("B", "Pastilles", {{"posologie", ""}}), product("A", "Sirop bis"), product("C", ""),
          json{{"code", "D"}, {"nom", "Spray"}}}},
        {"mentions", {"Mention obligatoire", ""}},
    };
    // The codes stand in another order than the products, so the expected lines prove that the
    // block's order wins. B is not ticked and C is ticked but nameless, which leaves both products
    // coded A, then Spray.
    const std::vector<json> codes = {"C", "D", "A"};

    const ticket_printer::Ticket on
        = construire_ticket(block, {.conseils = true, .phrases = true, .prix = true}, codes);
    EXPECT_EQ(on.conseils_gratuit,
              (std::vector<json>{{{"texte", "Boire beaucoup d'eau."}}, {{"texte", "Se reposer."}}}));
    ASSERT_EQ(on.conseils_payant.size(), 3U) << "block order, nameless product left out, shared code printed twice";
    EXPECT_EQ(on.conseils_payant[0],
              (json{{"produit_nom", "Sirop"}, {"phrase", "Une phrase."}, {"produit_prix", "12,50 \u20ac"},
                    {"produit_posologie", "3 fois par jour"}, {"ticket_origine", "Toux"}}));
    EXPECT_EQ(on.conseils_payant[1]["produit_nom"], "Sirop bis");
    // Spray has no phrase, price, posologie or origine. The first two keys stay with an empty
    // text, the other two are absent.
    EXPECT_EQ(on.conseils_payant[2], (json{{"produit_nom", "Spray"}, {"phrase", ""}, {"produit_prix", ""}}));
    EXPECT_EQ(on.mentions, std::vector<std::string>{"Mention obligatoire"});

    const ticket_printer::Ticket off
        = construire_ticket(block, {.conseils = false, .phrases = false, .prix = false}, codes);
    EXPECT_TRUE(off.conseils_gratuit.empty());
    ASSERT_EQ(off.conseils_payant.size(), 3U);
    // With the three options off, produit_posologie disappears although the product has one.
    // ticket_origine and the mentions do not depend on the options.
    EXPECT_EQ(off.conseils_payant[0],
              (json{{"produit_nom", "Sirop"}, {"phrase", ""}, {"produit_prix", ""}, {"ticket_origine", "Toux"}}));
    EXPECT_EQ(off.mentions, std::vector<std::string>{"Mention obligatoire"});

    // An empty list of codes removes the products but not the advice, which follows its own
    // option.
    const ticket_printer::Ticket none = construire_ticket(block, OPTIONS_DEFAUT, NOTHING_TICKED);
    EXPECT_TRUE(none.conseils_payant.empty());
    EXPECT_EQ(none.conseils_gratuit.size(), 2U);
}

TEST(ConseilTicket, OnlyMentionsStillMakeATicket)
{
    const json block = {{"mentions", {"Consultez un médecin si les symptômes persistent."}}};
    EXPECT_TRUE(imprimable(block));
    const ticket_printer::Ticket t
        = construire_ticket(block, {.conseils = false, .phrases = false, .prix = false}, std::nullopt);
    EXPECT_EQ(t.mentions.size(), 1U);
}

TEST(ConseilTicket, ResumeHoldsCodesAndOptionsOnly)
{
    EXPECT_EQ(core_text(resume_impression(OPTIONS_DEFAUT, std::nullopt)),
              R"({"produits": [], "options": {"conseils": true, "phrases": true, "prix": false}})");
    const std::vector<json> codes = {"B", 42};
    // options_depuis goes by truthiness: 1 and "oui" switch an option on, an empty text switches
    // it off. charger_options is stricter and accepts real booleans only.
    EXPECT_EQ(core_text(resume_impression(options_depuis(json{{"conseils", 1}, {"phrases", ""}, {"prix", "oui"}}),
                                          codes)),
              R"({"produits": ["B", 42], "options": {"conseils": true, "phrases": false, "prix": true}})");
    // prix is absent and comes out false. A missing key means off rather than the default, as
    // conseils shows in the saving test.
    EXPECT_EQ(options_depuis(json{{"conseils", 0}, {"phrases", nullptr}}),
              (TicketOptions{.conseils = false, .phrases = false, .prix = false}));
}

TEST(ConseilTicket, HtmlEscapesEachCharacterOnce)
{
    EXPECT_EQ(_html(nullptr), "");
    EXPECT_EQ(_html(""), "");
    EXPECT_EQ(_html(0), "");
    EXPECT_EQ(_html(false), "");
    EXPECT_EQ(_html("a & <b> \"c\""), "a &amp; &lt;b&gt; \"c\"");
    // The entity already in the source gets its ampersand escaped, but the ampersands that the
    // escaping writes must not be escaped a second time. Quotes stay unchanged.
    EXPECT_EQ(_html("a < b & \"c\" > 'd' &lt;"), "a &lt; b &amp; \"c\" &gt; 'd' &amp;lt;");
    EXPECT_EQ(_html(12), "12");
}

TEST(ConseilTicket, OptionPathIsUnderProgramData)
{
    const platform::FolderInputs inputs{
        .environment = [](const std::string& name) -> std::optional<std::string> {
            return name == "ProgramData" ? std::optional<std::string>("/srv/programdata") : std::nullopt;
        }};
    EXPECT_EQ(_chemin_options(inputs), std::filesystem::path("/srv/programdata/Velmora/config/conseil_ticket.json"));
}

TEST_F(ConseilTicketFile, UnreadableOrForeignFilesGiveTheDefaults)
{
    testing::LogCapture logs(CONSEIL_TICKET_LOGGER);
    EXPECT_EQ(charger_options(path), OPTIONS_DEFAUT) << "missing file";
    // The second sample is valid JSON behind a byte order mark and sets prix to true; getting the
    // defaults, where prix is false, proves it was not read. The next two parse but are no object.
    for (const std::string bytes : {"pas du json", "\xEF\xBB\xBF{\"prix\": true}", "[true, false]", "true", ""}) {
        write(bytes);
        EXPECT_EQ(charger_options(path), OPTIONS_DEFAUT) << bytes;
    }
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ConseilTicketFile, OnlyBooleansAreRead)
{
    // 0 and "false" are no booleans, so phrases and conseils keep their default true; the unknown
    // key is ignored.
    write(R"({"prix": true, "phrases": 0, "autre": false, "conseils": "false"})");
    EXPECT_EQ(charger_options(path), (TicketOptions{.conseils = true, .phrases = true, .prix = true}));
}

TEST_F(ConseilTicketFile, SavedOnOneLineInTheFolderItCreates)
{
    sauver_options(options_depuis(json{{"prix", true}}), path);
    EXPECT_EQ(core::read_file_bytes(path), R"({"conseils": false, "phrases": false, "prix": true})");
    EXPECT_EQ(charger_options(path), (TicketOptions{.conseils = false, .phrases = false, .prix = true}));
    EXPECT_EQ(velmora::testing::temporary_files_beside(path), std::vector<std::string> {});

    sauver_options(OPTIONS_DEFAUT, path);
    EXPECT_EQ(core::read_file_bytes(path), R"({"conseils": true, "phrases": true, "prix": false})");
}

TEST_F(ConseilTicketFile, UnwritableFileLogsOneDebugLineAndKeepsThePreviousFile)
{
    // The folder cannot be made: a file stands where the data folder should be.
    std::filesystem::remove_all(root);
    std::ofstream(root) << "x";
    {
        testing::LogCapture logs(CONSEIL_TICKET_LOGGER);
        sauver_options(OPTIONS_DEFAUT, path);
        EXPECT_EQ(logs.messages_starting(spdlog::level::debug, "[CONSEIL-TICKET] options non enregistrées : ").size(),
                  1U);
        EXPECT_EQ(logs.lines().size(), 1U);
    }
    std::filesystem::remove(root);

    // The file cannot be written: the disk refuses its bytes.
    write(R"({"conseils": true, "phrases": true, "prix": true})");
    testing::LogCapture logs(CONSEIL_TICKET_LOGGER);
    {
        // Destroyed at the end of this block, so the file is read back below without the refusal
        // in force.
        const testing::RefusedFileBytes full_disk;
        sauver_options(OPTIONS_DEFAUT, path);
    }
    EXPECT_EQ(logs.messages_starting(spdlog::level::debug, "[CONSEIL-TICKET] options non enregistrées : ").size(), 1U);
    // The old file says true and OPTIONS_DEFAUT says false, so true proves that the earlier
    // content survived. A truncated file would load as the defaults and give false.
    EXPECT_TRUE(charger_options(path).prix) << "previous file kept";
}

} // namespace conseil_ticket_test
} // namespace velmora::otc
