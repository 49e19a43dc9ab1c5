#include "entretien/ui/entretien_controller.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "platform/desk/recorded_url_opener.h"
#include "ui/hub/ui_controller.h"

namespace velmora::entretien {
namespace entretien_hub_test {

TEST(EntretienHub, TheServersSwitchShowsAndHidesTheTab)
{
    ui::UiController hub{{.app = qApp}};
    EntretienController controller({.url_opener = std::make_shared<platform::RecordedUrlOpener>()});
    hub.set_entretien(&controller);

    Q_EMIT hub.entretienVisibilityChanged(true);
    ASSERT_NE(controller.handle(), nullptr);
    EXPECT_TRUE(controller.handle()->isVisible());
    EXPECT_TRUE(controller.enabled());

    controller.toggle_chooser();
    Q_EMIT hub.entretienVisibilityChanged(false);
    EXPECT_FALSE(controller.handle()->isVisible());
    EXPECT_FALSE(controller.chooser()->isVisible());
    EXPECT_FALSE(controller.ouvrir_trod("angine"));

    Q_EMIT hub.entretienVisibilityChanged(true);
    EXPECT_TRUE(controller.handle()->isVisible());
}

} // namespace entretien_hub_test
} // namespace velmora::entretien
