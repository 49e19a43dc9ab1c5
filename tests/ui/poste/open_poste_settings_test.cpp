#include <filesystem>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "counter/station/station_state.h"
#include "settings/config_util.h"
#include "ui/poste/open_poste_settings.h"

namespace velmora::ui::poste {
namespace open_poste_settings_test {

TEST(OpenPosteSettings, SavedNumberIsAppliedWhileTheDialogIsOpen)
{
    QTemporaryDir tmp;
    settings::ConfigStore store(std::filesystem::path(tmp.path().toStdString()) / "config.json", [](const auto&) {});
    counter::StationStart start;
    start.identity.num_pharma = "12345";
    start.num_comptoir = 2;
    start.printer.can_print = false;
    counter::StationState state(start, counter::Endpoints{});
    state.set_comptoirs_pris(nlohmann::json::parse("[2, 3]"));
    std::vector<int> reenroles;
    counter::PosteGlue glue(state, store,
        counter::PosteGlueServices{.reenroler = [&](const nlohmann::json& n) {
            reenroles.push_back(n.get<int>());
            return true;
        }});

    bool ouvert = false;
    _open_poste_settings(glue, [&](PosteSettingsDialog& d) {
        ouvert = true;
        EXPECT_EQ(d.imp_cadre(), nullptr);
        EXPECT_EQ(d.identite()->text(), QStringLiteral("Pharmacie 12345  ·  ce poste  ·  Velmora unknown"));
        // Its own number is in the served list: the dialog opens on the clash.
        EXPECT_FALSE(d.save()->isEnabled());
        d.spin()->setValue(5);
        QTest::mouseClick(d.save(), Qt::LeftButton);
        EXPECT_EQ(state.num_comptoir(), 5);
    });
    EXPECT_TRUE(ouvert);
    EXPECT_EQ(store.read().value("num_comptoir", -1), 5);
    EXPECT_EQ(reenroles, std::vector<int>{5});
}

} // namespace open_poste_settings_test
} // namespace velmora::ui::poste
