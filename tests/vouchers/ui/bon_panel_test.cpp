#include "vouchers/ui/bon_grippe_panel.h"
#include "vouchers/ui/bon_vaccin_panel.h"

#include <deque>
#include <fstream>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/shipped_data.h"
#include "vouchers/prescripteur.h"

namespace velmora::vouchers::bon_panel_test {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;

class Boxes final : public entretien::PanelMessages {
public:
    std::vector<std::string> warnings;
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        warnings.push_back(title.toStdString() + " | " + text.toStdString());
    }
    Choix fiche_enregistree(QWidget*, const QString&) override { return Choix::Fermer; }
};

// The workstation around a panel: a held identity, a pharmacy server whose answers the test gives, the lookups
// held until the test lets them run, a clock, the records and the opened files.
class BonPanelTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>(1'797'000'000.0);  // 12/2026
    std::shared_ptr<Boxes> boxes_ = std::make_shared<Boxes>();
    J held_ = J::object();
    J ctx_ = J{{"vaccin_grippe", "VAXIGRIP TETRA"}, {"vaccin_autre", "PREVENAR 20"}, {"pharmacie", "Pharmacie du Port"}};
    J answer_ = J{{"status", "ok"}, {"nir", "1850578006084"}, {"organisme", "013410000"}, {"rang", "1"},
                  {"naissance", "12/03/1950"}};
    J other_answer_ = J{{"status", "ok"}, {"nir", "100000000000048"}};  // a wrong key: written as received
    std::vector<std::vector<std::string>> asked_;
    std::deque<std::function<void()>> pending_;
    std::vector<J> records_;
    std::vector<std::string> opened_;
    std::vector<std::string> printed_;

    fs::path base() const { return fs::path(dir_.path().toStdString()); }

    entretien::PanelArgs args()
    {
        return {.context_provider = [this] { return ctx_; },
                .on_completed = [this](const J& r) { records_.push_back(r); },
                .assurance_provider = [this](const std::string& n, const std::string& p, const std::string& d) {
                    asked_.push_back({n, p, d});
                    return n == "Durand" ? answer_ : other_answer_;
                },
                .identite_provider = [this] { return held_; }};
    }

    BonServices services()
    {
        return {.messages = boxes_,
                .open = [this](const std::string& p, QWidget*) { opened_.push_back(p); return true; },
                .print = [this](const std::string& p, QWidget*) { printed_.push_back(p); return true; },
                .clock = clock_,
                .lancer = [this](std::function<void()> travail) { pending_.push_back(std::move(travail)); },
                .dossier_ameli = testing::shipped_data_dir() / "ameli",
                .out_dir = base() / "out",
                .prescripteur_path = base() / "config" / "bon_vaccin.json"};
    }

    // Lets every lookup under way answer, and delivers the answers to the GUI thread.
    void answer_all()
    {
        while (!pending_.empty()) {
            auto travail = std::move(pending_.front());
            pending_.pop_front();
            travail();
        }
        QCoreApplication::processEvents();
    }

    void hold(std::int64_t generation, const char* nom, const char* prenom)
    {
        held_ = J{{"generation", generation}, {"nom", nom}, {"prenom", prenom}, {"naissance", ""}};
    }

    static QString text(const BonGrippePanel& panel, const char* key) { return panel.champ(key)->text(); }

    QString today() const
    {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(clock_->wall() * 1000.0))
            .date()
            .toString(QStringLiteral("dd/MM/yyyy"));
    }
};

TEST_F(BonPanelTest, LayoutNirCheckAndInjectionOption)
{
    BonGrippePanel panel(args(), services());
    EXPECT_EQ(panel.size(), QSize(480, 640));
    EXPECT_EQ(panel.etat(), "inconnu");  // no patient held: nothing asked
    EXPECT_TRUE(asked_.empty());

    QLineEdit* const nir = panel.champ("nir");
    struct Case {
        const char* typed;
        const char* info;
    };
    for (const Case& c : {Case{"1 00 00 00 000 000", "<span style='color:#166534'>clé 47 valide</span>"},
                          Case{"1.85.05.78.006.084-91", "<span style='color:#166534'>clé 91 valide</span>"},
                          Case{"100000000000048", "<span style='color:#dc2626'>NIR incomplet ou clé invalide</span>"},
                          Case{"10000000000", "<span style='color:#dc2626'>NIR incomplet ou clé invalide</span>"},
                          Case{"   ", ""}}) {
        nir->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(panel.nir_info().toStdString(), c.info) << c.typed;
        EXPECT_EQ(nir->text().toStdString(), c.typed);  // never rewritten
    }

    EXPECT_EQ(text(panel, "date_injection"), today());
    panel.champ("lot")->setText("L1");
    panel.injection()->setChecked(false);
    EXPECT_FALSE(panel.champ("date_injection")->isEnabled());
    EXPECT_FALSE(panel.champ("lot")->isEnabled());
    EXPECT_EQ(panel.donnees().texte("lot"), "");
    EXPECT_EQ(text(panel, "lot"), "L1");
    panel.champ("date_injection")->clear();
    panel.injection()->setChecked(true);
    EXPECT_TRUE(panel.champ("lot")->isEnabled());
    EXPECT_EQ(text(panel, "date_injection"), today());

    BonVaccinPanel vaccin(args(), services());
    EXPECT_EQ(vaccin.injection(), nullptr);
    EXPECT_FALSE(vaccin.donnees().injection.has_value());
}

TEST_F(BonPanelTest, FollowsTheHeldPatientAndDropsStaleAnswers)
{
    hold(1, "Durand", "Léa");
    BonGrippePanel panel(args(), services());
    panel.show();
    EXPECT_EQ(text(panel, "nom"), "Durand");
    EXPECT_EQ(text(panel, "vaccin"), "VAXIGRIP TETRA");
    EXPECT_EQ(text(panel, "date_delivrance"), today());
    EXPECT_EQ(panel.etat(), "attente");
    panel.champ("rang")->setText("3");  // typed before the answer: kept
    answer_all();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], (std::vector<std::string>{"Durand", "Léa", ""}));
    EXPECT_EQ(text(panel, "nir"), "1 85 05 78 006 084 91");
    EXPECT_EQ(text(panel, "organisme"), "01 341 0000");
    EXPECT_EQ(text(panel, "rang"), "3");
    EXPECT_EQ(text(panel, "naissance"), "12/03/1950");
    EXPECT_EQ(panel.etat(), "ok");

    // Another patient: the voucher is rebuilt at the next tick; the earlier patient's late answer changes nothing.
    EXPECT_FALSE(panel._synchroniser());  // same generation: nothing
    panel._rechercher();                  // a lookup for Durand still under way
    hold(2, "Martin", "Paul");
    EXPECT_TRUE(panel._synchroniser());
    EXPECT_EQ(text(panel, "nom"), "Martin");
    EXPECT_EQ(text(panel, "nir"), "");
    EXPECT_EQ(text(panel, "vaccin"), "VAXIGRIP TETRA");
    answer_all();
    EXPECT_EQ(asked_.size(), 3u);
    EXPECT_EQ(text(panel, "nir"), "100000000000048");
    EXPECT_EQ(panel.etat(), "partiel");

    // The hold runs out: what the panel filled goes, a corrected value and the voucher's own values stay.
    panel.champ("nir")->setText("1 00 00 00 000 000 47");
    held_ = J::object();
    EXPECT_FALSE(panel._synchroniser());
    EXPECT_EQ(text(panel, "nom"), "");
    EXPECT_EQ(text(panel, "prenom"), "");
    EXPECT_EQ(text(panel, "nir"), "1 00 00 00 000 000 47");
    EXPECT_EQ(text(panel, "vaccin"), "VAXIGRIP TETRA");
    EXPECT_EQ(panel.etat(), "inconnu");

    panel.hide();  // a hidden panel ignores its timer
    hold(4, "Petit", "Jean");
    EXPECT_FALSE(panel._synchroniser());
}

TEST_F(BonPanelTest, AnswersOtherThanOkOnlySetTheBanner)
{
    hold(1, "Durand", "Léa");
    BonGrippePanel panel(args(), services());
    struct Case {
        J answer;
        const char* etat;
    };
    for (const Case& c : {Case{{{"status", "not_found"}}, "absent"}, Case{{{"status", "ambiguous"}}, "absent"},
                          Case{{{"status", "no_identity"}}, "inconnu"}, Case{{{"status", "outdated"}}, "ancien"},
                          Case{{{"status", "offline"}}, "hors_ligne"}, Case{{{"status", "error"}}, "hors_ligne"},
                          Case{J::object(), "hors_ligne"}, Case{J::array(), "hors_ligne"}}) {
        answer_ = c.answer;
        panel._rechercher();
        answer_all();
        EXPECT_EQ(panel.etat(), c.etat) << c.answer.dump();
        EXPECT_EQ(text(panel, "nir"), "");
    }
    entretien::PanelArgs sans_recherche = args();
    sans_recherche.assurance_provider = {};
    BonGrippePanel hors_ligne(sans_recherche, services());
    EXPECT_EQ(hors_ligne.etat(), "hors_ligne");
}

TEST_F(BonPanelTest, EachPrintStateCountsOnceBetweenPrefillsAndAFailedBuildCountsNothing)
{
    hold(1, "Durand", "Léa");
    BonGrippePanel panel(args(), services());
    answer_all();
    ASSERT_TRUE(panel._generer(false));
    ASSERT_TRUE(panel._generer(false));
    panel.champ("nir")->setText("1 85 05 78 006 084 90");  // corrected by one digit
    const auto printed = panel._generer(true);
    ASSERT_TRUE(printed);
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(printed_, std::vector<std::string>{printed->string()});
    EXPECT_EQ(printed->parent_path(), base() / "out");
    ASSERT_EQ(records_.size(), 2u);
    EXPECT_EQ(records_[0].dump(), J({{"category", "FLU_VOUCHER"},
                                     {"label", "Bon vaccination grippe — NIR et organisme du LGO"},
                                     {"print_state", "notified"}, {"stat_only", true}, {"interview", "bon_grippe"},
                                     {"score", nullptr}})
                                      .dump());
    EXPECT_EQ(records_[1]["print_state"], "printed");
    EXPECT_EQ(records_[1]["label"], "Bon vaccination grippe — complété à la main");

    panel.reopen_check();  // a prefill: counts start again
    answer_all();
    panel.champ("organisme")->setText("01 341 0001");  // corrected by hand
    panel._generer(false);
    ASSERT_EQ(records_.size(), 3u);
    // The answer found both fields filled: nothing of it is recorded as read, the values count as typed.
    EXPECT_EQ(records_[2]["label"], "Bon vaccination grippe — saisi à la main");

    BonServices broken = services();
    broken.dossier_ameli = base() / "nowhere";
    BonGrippePanel failing(args(), broken);
    testing::LogCapture log("velmora.entretien");
    EXPECT_FALSE(failing._generer(true));
    EXPECT_EQ(boxes_->warnings, std::vector<std::string>{"Bon de vaccination grippe | Le bon n'a pas pu être généré."});
    EXPECT_EQ(records_.size(), 3u);
    const auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("[ENTRETIEN] Bon de vaccination grippe non généré : ", 0), 0u);
    EXPECT_EQ(errors[0].find(base().string()), std::string::npos);
}

TEST_F(BonPanelTest, ReopenedLateStartsAfreshElseKeepsTexts)
{
    hold(1, "Durand", "Léa");
    BonGrippePanel panel(args(), services());
    answer_all();
    panel.champ("lot")->setText("L1");
    panel.show();
    panel.close();
    clock_->advance(899);
    panel.reopen_check();
    EXPECT_EQ(text(panel, "lot"), "L1");

    panel.show();
    panel.close();
    clock_->advance(900);
    panel.reopen_check();
    EXPECT_EQ(text(panel, "lot"), "");
    EXPECT_EQ(text(panel, "nom"), "Durand");  // filled again from the held patient
    EXPECT_EQ(text(panel, "nir"), "");        // until the new answer arrives
    answer_all();
    EXPECT_EQ(text(panel, "nir"), "1 85 05 78 006 084 91");
}

TEST_F(BonPanelTest, OtherVaccinesVoucherRemembersItsPrescriber)
{
    hold(1, "Durand", "Léa");
    {
        BonVaccinPanel panel(args(), services());
        EXPECT_EQ(text(panel, "vaccin"), "PREVENAR 20");
        EXPECT_EQ(text(panel, "structure"), "Pharmacie du Port");
        EXPECT_EQ(text(panel, "date_prescription"), today());
        EXPECT_EQ(text(panel, "prescripteur"), "");
        panel.champ("prescripteur")->setText("Dr Hélène Blanc");
        panel.champ("identifiant")->setText("10001234567");
        const auto pdf = panel._generer(false);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->filename().string().rfind("bon_vaccin_", 0), 0u);
        ASSERT_EQ(records_.size(), 1u);
        EXPECT_EQ(records_[0]["category"], "VOUCHER_VACCINE");
        EXPECT_EQ(records_[0]["label"], "Bon vaccin (hors grippe) — saisi à la main");
        EXPECT_EQ(records_[0]["interview"], "bon_vaccin");
    }
    BonVaccinPanel next(args(), services());
    EXPECT_EQ(text(next, "prescripteur"), "Dr Hélène Blanc");
    EXPECT_EQ(text(next, "identifiant"), "10001234567");

    // "Effacer" then generating saves an empty prescriber.
    next._reset(false);
    next._generer(false);
    EXPECT_EQ(charger_prescripteur(base() / "config" / "bon_vaccin.json"), Prescripteur{});
}

TEST_F(BonPanelTest, ALongPrefilledValueShowsItsStart)
{
    ctx_["pharmacie"] = "Grande Pharmacie de la Place de la République";
    ctx_["adresse_pharmacie"] = "12 avenue Victor Hugo, Bâtiment C, 26000 Valence";
    ctx_["telephone_pharmacie"] = "04 75 00 00 00";
    hold(1, "Durand", "Léa");
    BonVaccinPanel panel(args(), services());
    panel.show();
    answer_all();
    const QLineEdit* officine = panel.champ("structure");
    ASSERT_TRUE(officine->text().startsWith(QStringLiteral("Grande Pharmacie")));
    ASSERT_GT(officine->fontMetrics().horizontalAdvance(officine->text()), officine->width()); // longer than shown
    for (const char* cle : {"structure", "vaccin", "nom", "prenom", "date_prescription"}) {
        EXPECT_EQ(panel.champ(cle)->cursorPosition(), 0) << cle;
    }
}

} // namespace velmora::vouchers::bon_panel_test
