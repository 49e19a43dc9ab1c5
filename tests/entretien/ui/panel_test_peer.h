#pragma once

// What the panel tests reach inside the interview and test panels (PanelTestPeer is their friend), and the
// stand-ins of the boxes, the sheet actions and the clock.

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/clock.h"
#include "entretien/ui/cystite_panel.h"
#include "entretien/ui/entretien_panel.h"
#include "entretien/ui/kit_colorectal_panel.h"
#include "entretien/ui/mcisaac_panel.h"
#include "entretien/ui/seg_select.h"
#include "entretien/ui/panel_services.h"
#include "entretien/ui/toggle.h"

namespace velmora::entretien {

// The boxes answered by the test: every box is recorded; "Fiche enregistrée" answers `choix`.
class RecordedMessages final : public PanelMessages {
public:
    struct Box {
        std::string kind; // "information", "warning", "fiche"
        std::string title;
        std::string text;
    };

    void information(QWidget*, const QString& title, const QString& text) override
    {
        boxes.push_back({"information", title.toStdString(), text.toStdString()});
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        boxes.push_back({"warning", title.toStdString(), text.toStdString()});
    }
    Choix fiche_enregistree(QWidget*, const QString& text) override
    {
        boxes.push_back({"fiche", "Fiche enregistrée", text.toStdString()});
        return choix;
    }

    std::vector<Box> boxes;
    Choix choix = Choix::Fermer;
};

// The services of a test: recorded boxes, recorded sheet actions answering `taken`, a manual clock.
struct TestServices {
    std::shared_ptr<RecordedMessages> messages = std::make_shared<RecordedMessages>();
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::vector<std::string> opened;
    std::vector<std::string> printed;
    bool taken = true;

    PanelServices services()
    {
        return PanelServices{
            .messages = messages,
            .open = [this](const std::string& path, QWidget*) {
                opened.push_back(path);
                return taken;
            },
            .print = [this](const std::string& path, QWidget*) {
                printed.push_back(path);
                return taken;
            },
            .clock = clock,
        };
    }
};

class PanelTestPeer {
public:
    // ---- interview panel -----------------------------------------------------------------------------------
    static QLineEdit* field(const EntretienPanel& p, std::string_view key) { return p._saisie(key); }
    static QPlainTextEdit* zone(const EntretienPanel& p, std::string_view key) { return p._zone(key); }
    static const std::vector<Toggle*>& toggles(const EntretienPanel& p) { return p._toggles; }
    static QCheckBox* box(const EntretienPanel& p, std::size_t group, std::size_t item)
    {
        return p._check_groups.at(group).boxes.at(item);
    }
    static QLabel* banner(const EntretienPanel& p) { return p._banner; }
    static QLabel* score(const EntretienPanel& p) { return p._score_lbl; }
    static QLabel* alert(const EntretienPanel& p) { return p._alert_lbl; }
    static bool reported(const EntretienPanel& p) { return p._reported; }
    static void reset(EntretienPanel& p) { p._reset(); }
    static void generate(EntretienPanel& p) { p._generate(); }

    // ---- sore-throat test ----------------------------------------------------------------------------------
    static QLineEdit* field(const McIsaacPanel& p, std::string_view key) { return p._saisie(key); }
    static QCheckBox* criterion(const McIsaacPanel& p, std::size_t index) { return p._crit.at(index).second; }
    static SegSelect* age(const McIsaacPanel& p) { return p._age_sel; }
    static SegSelect* result(const McIsaacPanel& p) { return p._trod_sel; }
    static QLabel* score(const McIsaacPanel& p) { return p._score_lbl; }
    static QLabel* banner(const McIsaacPanel& p) { return p._banner; }
    static void reset(McIsaacPanel& p) { p._reset(); }
    static void generate(McIsaacPanel& p) { p._generate(); }

    // ---- cystitis test -------------------------------------------------------------------------------------
    static QLineEdit* field(const CystitePanel& p, std::string_view key) { return p._saisie(key); }
    static QPushButton* chip(const CystitePanel& p, std::string_view key) { return p._chip_of(key); }
    static const std::vector<std::pair<std::string, QPushButton*>>& chip_list(const CystitePanel& p)
    {
        return p._chips;
    }
    static std::size_t chips(const CystitePanel& p) { return p._chips.size(); }
    static QLabel* hint(const CystitePanel& p) { return p._age_hint; }
    static QLabel* verdict(const CystitePanel& p) { return p._verdict; }
    static QLabel* conduite(const CystitePanel& p) { return p._conduite; }
    static SegSelect* result(const CystitePanel& p) { return p._res_sel; }
    static QPlainTextEdit* notes(const CystitePanel& p) { return p._notes; }
    static std::vector<std::string> checked(const CystitePanel& p) { return p._checked(); }
    static void reset(CystitePanel& p) { p._reset(); }
    static void generate(CystitePanel& p) { p._generate(); }

    // ---- colorectal kit ------------------------------------------------------------------------------------
    static QLineEdit* field(const KitColorectalPanel& p, std::string_view key) { return p._saisie(key); }
    static QCheckBox* item(const KitColorectalPanel& p, const std::string& question, const std::string& key)
    {
        return p._items.at(question).at(key);
    }
    static QCheckBox* aucun(const KitColorectalPanel& p, const std::string& question) { return p._aucun.at(question); }
    static QLabel* verdict(const KitColorectalPanel& p) { return p._verdict; }
    static QLabel* remise(const KitColorectalPanel& p) { return p._remise; }
    static QPushButton* ok(const KitColorectalPanel& p) { return p._btn_ok; }
    static QPushButton* non(const KitColorectalPanel& p) { return p._btn_non; }
    static void reset(KitColorectalPanel& p) { p._reset(); }
};

} // namespace velmora::entretien
