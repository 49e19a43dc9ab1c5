// Another account turns the data folder's `config` into a link to a folder of its own: none of the counter's
// settings files kept there is written through it (the workstation token's own test is infra's); the link gives
// way to a real folder and the file lands there.

#include <filesystem>
#include <functional>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/entry_kind.h"
#include "entretien/pharmacien_memoire.h"
#include "infra/tls_pins.h"
#include "otc/conseil_ticket.h"
#include "support/planted_link.h"
#include "vouchers/prescripteur.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;

TEST(ConfigFolderLinks, NoSettingsFileOfTheConfigFolderIsWrittenThroughALink)
{
    const struct {
        const char* file;
        std::function<void(const fs::path& file)> write;
    } writers[] = {
        {"tls_pins.json", [](const fs::path& file) { infra::TlsPins(file).update_pin("10.0.0.9:9443", "aa11"); }},
        {"bon_vaccin.json",
         [](const fs::path& file) { vouchers::sauver_prescripteur({.textes = {{"prescripteur", "P"}}}, file); }},
        {"conseil_ticket.json", [](const fs::path& file) { otc::sauver_options(otc::OPTIONS_DEFAUT, file); }},
        {"entretien_pharmacien.json", [](const fs::path& file) { entretien::memoriser_pharmacien("Dr A", 1, file); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.file);
        const QTemporaryDir dir;
        const fs::path data = fs::path(dir.path().toStdString()) / "data";
        const velmora::testing::PlantedLink link(data / "config", fs::path(dir.path().toStdString()) / "outside");

        writer.write(data / "config" / writer.file);

        EXPECT_EQ(link.outside_entries(), velmora::testing::PlantedLink::untouched());
        EXPECT_TRUE(link.replaced_by_folder());
        EXPECT_EQ(core::entry_kind(data / "config" / writer.file), core::EntryKind::regular);
    }
}

} // namespace
} // namespace velmora::app
