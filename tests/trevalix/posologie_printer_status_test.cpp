#include "trevalix/posologie_printer_status.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::posologie_printer_status_test {

using nlohmann::json;

TEST(PosologiePrinterStatus, TheFooterSaysWhyNothingPrintsOrNamesThePrinter)
{
    const std::string off = "Impression d'étiquettes désactivée sur ce poste";
    const std::string none = "Aucune imprimante d'étiquettes — cliquez sur l'engrenage pour en choisir une";
    struct Case {
        json settings;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {{{"printer_name", "TD-2130N"}, {"enabled", false}}, off, false},
        {{{"printer_name", "TD-2130N"}, {"enabled", 0}}, off, false},
        {{{"printer_name", "TD-2130N"}, {"enabled", ""}}, off, false},
        {{{"printer_name", "TD-2130N"}, {"enabled", nullptr}}, off, false},
        {{{"printer_name", ""}}, none, false},
        {{{"enabled", true}}, none, false},
        {json::object(), none, false},
        {{{"printer_name", "\\\\serveur\\Brother TD-2130N"}}, "Brother TD-2130N", true},
        {{{"printer_name", "TD-2130N"}, {"enabled", true}}, "TD-2130N", true},
    };
    for (const Case& c : cases) {
        const PrinterStatus status = printer_status(c.settings);
        EXPECT_EQ(status.text, c.text) << c.settings.dump();
        EXPECT_EQ(status.ok, c.ok) << c.settings.dump();
        EXPECT_EQ(label_printing_possible(true, c.settings), c.ok) << c.settings.dump();
    }
    EXPECT_FALSE(label_printing_possible(false, {{"printer_name", "TD-2130N"}}));
}

} // namespace velmora::trevalix::posologie_printer_status_test
