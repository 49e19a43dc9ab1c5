#include <filesystem>

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "counter/station/station_state.h"
#include "settings/config_util.h"
#include "ui/poste/open_poste_settings.h"
#include "ui/shell/wrap_label.h"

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

TEST(OpenPosteSettings, ANumberThatCannotBeSavedKeepsTheDialogOpenAndSaysSo)
{
    QTemporaryDir tmp;
    // A full disk: the settings file cannot be replaced.
    core::AtomicWriteSteps plein = core::system_write_steps();
    plein.write_synced = [](const std::filesystem::path&, std::string_view, core::NativeFile&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    settings::ConfigStore store(
        std::filesystem::path(tmp.path().toStdString()) / "config.json", [](const auto&) {}, plein);
    counter::StationStart start;
    start.num_comptoir = 1;
    start.printer.can_print = false;
    counter::StationState state(start, counter::Endpoints {});
    std::vector<int> reenroles;
    counter::PosteGlue glue(state, store, counter::PosteGlueServices {.reenroler = [&](const nlohmann::json& n) {
                                reenroles.push_back(n.get<int>());
                                return true;
                            }});

    bool ouvert = false;
    _open_poste_settings(glue, [&](PosteSettingsDialog& d) {
        ouvert = true;
        d.show();
        d.spin()->setValue(3);
        QTest::mouseClick(d.save(), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible()) << "not closed as saved";
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(d.banniere()->text(), QStringLiteral("✕ Numéro <b>3</b> non enregistré — rien n'est changé."));
        EXPECT_EQ(state.num_comptoir(), 1);
        d.reject();
    });
    EXPECT_TRUE(ouvert);
    EXPECT_TRUE(reenroles.empty());
}

} // namespace open_poste_settings_test
} // namespace velmora::ui::poste
