#include "identity/scan_burst_decoder.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::identity {
namespace scan_burst_decoder_test {

constexpr const char* EAN_VALIDE = "4006381333931";
constexpr const char* EAN_FAUX = "4006381333932";
constexpr const char* UPC_VALIDE = "036000291452";

TEST(Ean13Valide, GS1CheckDigit)
{
    EXPECT_TRUE(ean13_valide(EAN_VALIDE));
    EXPECT_TRUE(ean13_valide("0036000291452"));
    EXPECT_FALSE(ean13_valide(EAN_FAUX));
    EXPECT_FALSE(ean13_valide("400638133393"));
    EXPECT_FALSE(ean13_valide("40063813339310"));
    EXPECT_FALSE(ean13_valide("400638133393A"));
    EXPECT_FALSE(ean13_valide(""));
}

struct CasExtraction {
    const char* chiffres;
    Extraction attendu;
};

class ExtraireEan13 : public ::testing::TestWithParam<CasExtraction> {};

TEST_P(ExtraireEan13, FirstApplicableRuleWins)
{
    EXPECT_EQ(extraire_ean13(GetParam().chiffres), GetParam().attendu) << GetParam().chiffres;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ExtraireEan13,
    ::testing::Values(CasExtraction{"4006381333931", {"4006381333931", "ean13"}},
                      CasExtraction{"4006381333932", {std::nullopt, "cle"}},
                      CasExtraction{"04006381333931", {"4006381333931", "ean13"}},
                      CasExtraction{"04006381333932", {std::nullopt, "cle"}},
                      CasExtraction{"14006381333931", {std::nullopt, "longueur"}},
                      CasExtraction{"036000291452", {"0036000291452", "upc"}},
                      CasExtraction{"036000291453", {std::nullopt, "longueur"}},
                      CasExtraction{"010400638133393117250101", {"4006381333931", "gs1"}},
                      CasExtraction{"20104006381333931", {"4006381333931", "gs1"}},
                      CasExtraction{"0104006381333932172501", {std::nullopt, "cle"}},
                      CasExtraction{"0114006381333931", {std::nullopt, "longueur"}},
                      CasExtraction{"123456789012345", {std::nullopt, "longueur"}},
                      CasExtraction{"12345678", {std::nullopt, "longueur"}}));

TEST(ChiffreDeTouche, TopRowAndKeypadOnly)
{
    EXPECT_EQ(chiffre_de_touche(48), '0');
    EXPECT_EQ(chiffre_de_touche(57), '9');
    EXPECT_EQ(chiffre_de_touche(96), '0');
    EXPECT_EQ(chiffre_de_touche(105), '9');
    EXPECT_EQ(chiffre_de_touche(47), std::nullopt);
    EXPECT_EQ(chiffre_de_touche(65), std::nullopt);
    EXPECT_EQ(chiffre_de_touche(106), std::nullopt);
}

struct Rapport {
    std::string appareil;
    std::string code_ou_raison;
    std::string genre;
    long long duree_ms = 0;
    int touches_ou_longueur = 0;

    friend bool operator==(const Rapport&, const Rapport&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rapport& r)
    {
        return os << r.appareil << " " << r.code_ou_raison << " " << r.genre << " " << r.duree_ms << "ms "
                  << r.touches_ou_longueur;
    }
};

// Types keys on the decoder with a manual clock: each press comes `pas` seconds after the previous event.
class DecodeurTest : public ::testing::Test {
protected:
    static constexpr double PAS = 0.01;

    void appuyer(int vk, double apres = PAS, const std::string& appareil = "A")
    {
        clock->advance(apres);
        decodeur.touche(appareil, vk, true);
    }
    void relacher(int vk, double apres = 0.0, const std::string& appareil = "A")
    {
        clock->advance(apres);
        decodeur.touche(appareil, vk, false);
    }
    // Digits on the top row, '\n' Enter, '\t' Tab, capital letters as their keys.
    void taper(const std::string& touches, double pas = PAS, const std::string& appareil = "A")
    {
        for (const char c : touches) {
            const int vk = c == '\n' ? WIN_VK_RETURN : c == '\t' ? WIN_VK_TAB : static_cast<int>(c);
            appuyer(vk, pas, appareil);
        }
    }
    // An ALT code typed on the numeric keypad.
    void alt(const std::string& chiffres)
    {
        appuyer(WIN_VK_LMENU);
        for (const char c : chiffres) {
            appuyer(96 + (c - '0'));
        }
        relacher(WIN_VK_LMENU, PAS);
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(0.0, 500.0);
    std::vector<Rapport> scans;
    std::vector<Rapport> rejets;
    Decodeur decodeur{{.on_scan =
                           [this](const std::string& appareil, const std::string& code, const std::string& genre,
                                  long long duree, int touches) {
                               scans.push_back({appareil, code, genre, duree, touches});
                           },
                       .on_rejet =
                           [this](const std::string& appareil, const std::string& raison, int longueur,
                                  long long duree) { rejets.push_back({appareil, raison, "", duree, longueur}); },
                       .clock = clock}};
};

TEST_F(DecodeurTest, TerminatedBurstsAreJudged)
{
    taper(std::string(EAN_VALIDE) + "\n");
    taper(std::string(EAN_FAUX) + "\n", PAS);
    taper(std::string("0") + EAN_VALIDE + "\t");
    taper(std::string(UPC_VALIDE) + "\n");
    taper("036000291453\n");
    taper("1234567\n");
    taper("12345678\n");
    taper("12345678901\n");

    EXPECT_EQ(scans, (std::vector<Rapport>{{"A", EAN_VALIDE, "ean13", 120, 13},
                                           {"A", EAN_VALIDE, "ean13", 130, 14},
                                           {"A", "0036000291452", "upc", 110, 12}}));
    EXPECT_EQ(rejets, (std::vector<Rapport>{{"A", "cle", "", 120, 13},
                                            {"A", "longueur", "", 110, 12},
                                            {"A", "longueur", "", 70, 8},
                                            {"A", "longueur", "", 100, 11}}));
    EXPECT_EQ(decodeur.contenu_tampons(), "");
}

TEST_F(DecodeurTest, HumanSpeedDigitsNeverBuildABurst)
{
    taper(std::string(EAN_VALIDE) + "\n", 0.2);
    EXPECT_TRUE(scans.empty());
    EXPECT_TRUE(rejets.empty());
}

TEST_F(DecodeurTest, ReleasesCountAsEventsForTheGap)
{
    // Presses 0.2 s apart, each released 0.1 s later: no gap exceeds 0.12 s.
    for (const char c : std::string(EAN_VALIDE)) {
        appuyer(c, 0.1);
        relacher(c, 0.1);
    }
    appuyer(WIN_VK_RETURN, 0.1);
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].duree_ms, 2400);
}

TEST_F(DecodeurTest, GapOfExactlyTheLimitContinuesTheBurst)
{
    // Event times passed directly, so that the gap is exactly the limit; a device's first event at time 0 is
    // not slow either.
    const std::string code = EAN_VALIDE;
    for (const double ecart : {RAFALE_GAP_MAX_S, 0.1201}) {
        const std::string appareil = "gap " + std::to_string(ecart);
        decodeur.touche(appareil, code[0], true, 0.0);
        double t = ecart;
        for (std::size_t i = 1; i < code.size(); ++i, t += 0.01) {
            decodeur.touche(appareil, code[i], true, t);
        }
        decodeur.touche(appareil, WIN_VK_RETURN, true, t);
    }
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].appareil, "gap " + std::to_string(RAFALE_GAP_MAX_S));
    EXPECT_EQ(scans[0].touches_ou_longueur, 13);
}

TEST_F(DecodeurTest, SlowDigitEndsOnlyACompleteBurst)
{
    taper(EAN_VALIDE);
    appuyer('5', 0.5);
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].code_ou_raison, EAN_VALIDE);
    EXPECT_EQ(decodeur.contenu_tampons(), "5");

    // A short burst cut by slowness is dropped without report, even at 8 digits or more.
    taper("12345678");
    appuyer('1', 0.5);
    EXPECT_TRUE(rejets.empty());
    EXPECT_EQ(decodeur.contenu_tampons(), "1");
}

TEST_F(DecodeurTest, GS1FrameReportsItsGtinOnceAndIgnoresTheRest)
{
    taper("010400638133393");
    EXPECT_TRUE(scans.empty());
    taper("1");
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0], (Rapport{"A", EAN_VALIDE, "gs1", 150, 16}));
    // Further application identifiers, a letter and the group separator sent as ALT code: still the same frame.
    taper("17250101");
    taper("X");
    alt("029");
    taper("10123\n");
    EXPECT_EQ(scans.size(), 1U);
    EXPECT_TRUE(rejets.empty());

    // With the digit of a symbology identifier in front, the report comes at the 17th digit.
    taper("2010400638133393");
    EXPECT_EQ(scans.size(), 1U);
    taper("1");
    ASSERT_EQ(scans.size(), 2U);
    EXPECT_EQ(scans[1].touches_ou_longueur, 17);

    // Silence ends the frame: the next burst is read again.
    clock->advance(RAFALE_INACTIVITE_S);
    decodeur.verifier_inactivite();
    taper(std::string(EAN_VALIDE) + "\n");
    EXPECT_EQ(scans.size(), 3U);
}

TEST_F(DecodeurTest, GS1FramesWithoutValidGtinAreRejected)
{
    taper("0114006381333931172501\n");
    taper("0104006381333932172501\n");
    EXPECT_TRUE(scans.empty());
    ASSERT_EQ(rejets.size(), 2U);
    EXPECT_EQ(rejets[0].code_ou_raison, "longueur");
    EXPECT_EQ(rejets[0].touches_ou_longueur, 22);
    EXPECT_EQ(rejets[1].code_ou_raison, "cle");
}

TEST_F(DecodeurTest, AltCodesOnTheKeypad)
{
    // ALT 0052 gives "4", one key; a fifth digit and Enter are ignored while ALT is held.
    appuyer(WIN_VK_MENU);
    for (const int vk : {96, 96, 101, 98, 105}) {
        appuyer(vk);
    }
    appuyer(WIN_VK_RETURN);
    relacher(WIN_VK_MENU, PAS);
    EXPECT_EQ(decodeur.contenu_tampons(), "4");
    taper(std::string(EAN_VALIDE).substr(1) + "\n");
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].touches_ou_longueur, 13);

    // An ALT code that is no digit (group separator, 178, 1632) judges the pending burst.
    for (const char* code : {"029", "178", "1632"}) {
        taper(EAN_VALIDE);
        alt(code);
    }
    EXPECT_EQ(scans.size(), 4U);
    // ALT pressed and released alone, too.
    taper(EAN_VALIDE);
    appuyer(WIN_VK_RMENU);
    relacher(WIN_VK_RMENU, PAS);
    EXPECT_EQ(scans.size(), 5U);
}

TEST_F(DecodeurTest, ShiftAndControlChangeNothing)
{
    appuyer(WIN_VK_LSHIFT);
    for (const char c : std::string(EAN_VALIDE)) {
        appuyer(c);
        appuyer(WIN_VK_SHIFT);
    }
    appuyer(WIN_VK_RCONTROL);
    appuyer(WIN_VK_RETURN);
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].touches_ou_longueur, 13);
}

TEST_F(DecodeurTest, LettersEndTheBurstAndAreNeverKept)
{
    taper(std::string(EAN_VALIDE) + "A");
    EXPECT_EQ(scans.size(), 1U);
    taper("12AB34");
    EXPECT_EQ(decodeur.contenu_tampons(), "34");
    appuyer(WIN_VK_MENU);
    appuyer(96 + 7);
    EXPECT_EQ(decodeur.contenu_tampons(), "347");
}

TEST_F(DecodeurTest, SilenceJudgesTheBurstAtTheFirstSweepAfterAQuarterSecond)
{
    taper(EAN_VALIDE);
    // The last event is a release; times exact in binary so that the quarter second is exact.
    clock->set_monotonic(512.0);
    relacher('1');
    clock->set_monotonic(512.24);
    decodeur.verifier_inactivite();
    EXPECT_TRUE(scans.empty());
    clock->set_monotonic(512.25);
    decodeur.verifier_inactivite();
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].duree_ms, 120);
    decodeur.verifier_inactivite();
    EXPECT_EQ(scans.size(), 1U);
}

TEST_F(DecodeurTest, DevicesKeepSeparateBuffers)
{
    const std::string a = EAN_VALIDE;
    const std::string b = "0036000291452";
    for (std::size_t i = 0; i < 13; ++i) {
        appuyer(a[i], 0.005, "scanner-1");
        appuyer(b[i], 0.005, "scanner-2");
    }
    appuyer(WIN_VK_RETURN, 0.005, "scanner-2");
    appuyer(WIN_VK_RETURN, 0.005, "scanner-1");
    ASSERT_EQ(scans.size(), 2U);
    EXPECT_EQ(scans[0].appareil, "scanner-2");
    EXPECT_EQ(scans[0].code_ou_raison, b);
    EXPECT_EQ(scans[1].appareil, "scanner-1");
    EXPECT_EQ(scans[1].code_ou_raison, a);
}

TEST_F(DecodeurTest, OverlongBurstIsEmptiedSilently)
{
    const std::string longue(49, '5');
    taper(longue);
    EXPECT_EQ(decodeur.contenu_tampons(), "");
    taper(std::string(EAN_VALIDE) + "\n");
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].touches_ou_longueur, 13);
    EXPECT_TRUE(rejets.empty());
}

// The bag-label listener builds its decoder with the scan callback only: rejections are lost, never thrown.
TEST_F(DecodeurTest, MissingCallbacksDoNothing)
{
    std::vector<std::string> codes;
    Decodeur scan_seul({.on_scan = [&](const std::string&, const std::string& code, const std::string&, long long,
                                       int) { codes.push_back(code); },
                        .clock = clock});
    Decodeur muet({.clock = clock});
    for (Decodeur* d : {&scan_seul, &muet}) {
        const auto taper_sur = [&](const std::string& touches) {
            for (const char c : touches) {
                clock->advance(PAS);
                d->touche("A", c == '\n' ? WIN_VK_RETURN : c, true);
            }
        };
        EXPECT_NO_THROW(taper_sur(std::string(EAN_FAUX) + "\n")) << "rejection by the terminator";
        EXPECT_NO_THROW(taper_sur("12345678"));
        clock->advance(RAFALE_INACTIVITE_S);
        EXPECT_NO_THROW(d->verifier_inactivite()) << "rejection by the sweep";
        EXPECT_NO_THROW(taper_sur(std::string(EAN_VALIDE) + "\n")) << "scan";
        EXPECT_NO_THROW(taper_sur("0104006381333931")) << "GS1 scan";
        EXPECT_EQ(d->contenu_tampons(), "");
    }
    EXPECT_EQ(codes, (std::vector<std::string>{EAN_VALIDE, EAN_VALIDE}));
}

TEST_F(DecodeurTest, FailingGS1CallbackLeavesTheFrameToBeReportedAgain)
{
    int appels = 0;
    Decodeur fragile({.on_scan =
                          [&](const std::string&, const std::string&, const std::string&, long long, int) {
                              if (++appels == 1) {
                                  throw std::runtime_error("busy");
                              }
                          },
                      .clock = clock});
    const std::string trame = "0104006381333931";
    for (std::size_t i = 0; i < trame.size(); ++i) {
        clock->advance(PAS);
        if (i + 1 == trame.size()) {
            EXPECT_THROW(fragile.touche("A", trame[i], true), std::runtime_error);
        } else {
            fragile.touche("A", trame[i], true);
        }
    }
    clock->advance(PAS);
    fragile.touche("A", '1', true);
    EXPECT_EQ(appels, 2);
    EXPECT_EQ(fragile.contenu_tampons(), "");
}

} // namespace
} // namespace velmora::identity
