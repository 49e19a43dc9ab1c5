// Another account that may write in the data folder puts a link to a folder of its own at the name of `trevalix`,
// of the spool or of its quarantine (or a file at the quarantine's name): the spool's state, its sealed pieces and
// its notes are never written there, and nothing there is moved or removed; the link gives way to a real folder.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fakes/fake_hds_server.h"
#include "support/planted_link.h"
#include "trevalix/spool.h"
#include "trevalix/spool_fixture.h"

namespace velmora::trevalix::spool_links_test {

namespace fs = std::filesystem;
using fakes::HDS_ROUTE_ORDO_UPLOAD;
using fakes::ScriptedAnswer;

std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(SpoolLinksTest, NothingOfTheSpoolIsWrittenMovedOrRemovedThroughALink)
{
    enum class Planted { before_start, after_enqueue };
    const struct {
        const char* what;
        fs::path at; // below the data folder
        Planted when;
        bool link; // else a file
        ScriptedAnswer answer;
        bool quarantined;
    } cases[] = {
        {"trevalix a link at the start, the piece sent", "trevalix", Planted::before_start, true,
         ScriptedAnswer::text("{}", 200), false},
        {"the spool a link once a piece waits, the piece sent", fs::path("trevalix") / "spool",
         Planted::after_enqueue, true, ScriptedAnswer::text("{}", 200), false},
        {"the quarantine a link, the piece refused", fs::path("trevalix") / "spool" / "rejected",
         Planted::after_enqueue, true, ScriptedAnswer::text("non", 422), true},
        {"a file at the quarantine's name, the piece refused", fs::path("trevalix") / "spool" / "rejected",
         Planted::after_enqueue, false, ScriptedAnswer::text("non", 422), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::SpoolFixture fixture;
        const auto data = [&fixture] { return fs::path(fixture.dir.path().toStdString()); };
        const fs::path outside = data() / "outside";
        std::unique_ptr<velmora::testing::PlantedLink> link;
        std::set<std::string> outside_before;
        const auto plant = [&] {
            if (c.link) {
                link = std::make_unique<velmora::testing::PlantedLink>(data() / c.at, outside);
                // What a pending piece looks like there: the program's own names, the other account's bytes.
                for (const char* piece : {"ordo_20260101_000000_000_0000aaaa.pdf",
                                                 "ordo_20260101_000000_000_0000aaaa.json"}) {
                    std::ofstream(outside / piece) << "theirs";
                }
                outside_before = names_in(outside);
            } else {
                std::ofstream(data() / c.at) << "not a folder";
            }
        };
        if (c.when == Planted::before_start) {
            plant();
        }
        const auto spool = fixture.make_spool();
        spool->enqueue(testing::sample_pdf());
        if (c.when == Planted::after_enqueue) {
            plant();
        }
        fixture.hds.queue_answer(HDS_ROUTE_ORDO_UPLOAD, c.answer);
        static_cast<void>(spool->process_once());

        if (link) {
            EXPECT_EQ(names_in(outside), outside_before);
            EXPECT_TRUE(link->replaced_by_folder());
        }
        EXPECT_EQ(core::entry_kind(data() / c.at), core::EntryKind::folder);
        EXPECT_EQ(spool->rejected_files().empty(), !c.quarantined);
    }
}

} // namespace velmora::trevalix::spool_links_test
