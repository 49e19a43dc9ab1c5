#include "rarazuvuv/ecran_reader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sim_desk.h"

namespace velmora::rarazuvuv {
namespace ecran_reader_test {

using platform::WindowHandle;
using velmora::testing::SimDesk;

constexpr platform::ProcessId WP_PID = 1200;
constexpr int NIR = 11560; // a control RarAzuvuv shows that is not whitelisted

// ---------------------------------------------------------------------------------------------------------------
// On the simulated desk: RarAzuvuv's windows as the demo describes them (hung windows, controls that cannot be
// read under other rights, windows that close).

class EcranReaderDeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.add_process(WP_PID, "WPHARMA.EXE", "C:\\Program Files\\WPHARMA\\WPHARMA.EXE");
        sim.add_process(77, "notepad.exe", "C:\\Windows\\notepad.exe");
        sim.add_window({.title = "Bloc-notes", .class_name = "Notepad", .pid = 77});
    }

    WindowHandle add_wp_window(bool visible = true, bool hung = false)
    {
        return sim.add_window({.title = "RarAzuvuv", .class_name = "TFormMain", .pid = WP_PID, .visible = visible,
                               .hung = hung});
    }

    WindowHandle add_field(WindowHandle parent, int id, const std::string& text, bool visible = true,
                           bool readable = true)
    {
        return sim.add_child(parent, {.control_id = id, .class_name = "TEdit", .text = text, .visible = visible,
                                      .readable = readable});
    }

    LecteurFenetres reader(LecteurFenetresOptions options = {})
    {
        EXPECT_TRUE(sim.write());
        if (!options.clock) {
            options.clock = clock;
        }
        return LecteurFenetres(std::move(options));
    }

    SimDesk sim;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
};

TEST_F(EcranReaderDeskTest, NoRarAzuvuvProcessGivesNothing)
{
    auto lecteur = reader();
    EXPECT_EQ(lecteur.relever(), std::nullopt);
    EXPECT_EQ(lecteur.refus(), 0);
    EXPECT_FALSE(lecteur.incomplet());
    EXPECT_EQ(lecteur.fenetre_ping(), std::nullopt);
    EXPECT_EQ(lecteur.pinger(), (Pouls{Pouls::Statut::SansFenetre, std::nullopt}));
}

TEST_F(EcranReaderDeskTest, ReadsWhitelistedTextsCappedAndWithLineBreaksAsSpaces)
{
    const auto main = add_wp_window();
    add_field(main, NOM, "  ALPHA\r\n");
    add_field(main, PRENOM, "ALPHA\r\nBETA");
    add_field(main, AGE, "");
    add_field(main, NIR, "1 85 05 78 006 084 36");
    const auto panel = add_field(main, 0, "");
    add_field(panel, LIBELLE, std::string(5000, 'x')); // nested below a panel
    add_field(panel, TOTAL, "  12,50 \u20AC  ");

    auto lecteur = reader();
    const auto read = lecteur.relever();
    ASSERT_TRUE(read.has_value());
    const ScreenFields expected = {{NOM, "ALPHA"},
                                   {PRENOM, "ALPHA  BETA"},
                                   {AGE, ""},
                                   {LIBELLE, std::string(TEXTE_MAX, 'x')},
                                   {TOTAL, "12,50 \u20AC"}};
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(lecteur.refus(), 0);
    EXPECT_FALSE(lecteur.incomplet());
    EXPECT_EQ(lecteur.fenetre_ping(), main);
}

TEST_F(EcranReaderDeskTest, RarAzuvuvWithoutBillingScreenGivesEmptyMap)
{
    const auto main = add_wp_window();
    add_field(main, NIR, "1 85 05 78 006 084 36");
    add_field(main, 4242, "Ordonnance");
    auto lecteur = reader();
    EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{}));
}

TEST_F(EcranReaderDeskTest, ControlsOfAnElevatedRarAzuvuvAreRefusedAndCounted)
{
    const auto main = add_wp_window();
    add_field(main, NOM, "DUPONT", true, false);
    add_field(main, PRENOM, "MARIE", true, false);
    add_field(main, NIR, "secret", true, false); // never asked: not counted
    add_field(main, TOTAL, "8,40", true, true);
    auto lecteur = reader();
    EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{{TOTAL, "8,40"}}));
    EXPECT_EQ(lecteur.refus(), 2);
    EXPECT_FALSE(lecteur.incomplet());
}

TEST_F(EcranReaderDeskTest, HungRarAzuvuvRefusesEveryControlAndLosesItsPulse)
{
    const auto main = add_wp_window(true, true);
    for (const int id : {NOM, PRENOM, NAISSANCE, TOTAL}) {
        add_field(main, id, "x");
    }
    auto lecteur = reader();
    EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{}));
    EXPECT_EQ(lecteur.refus(), 4);
    EXPECT_EQ(lecteur.pinger(), (Pouls{Pouls::Statut::Perdu, std::nullopt}));
}

TEST_F(EcranReaderDeskTest, PulseGoesToFirstVisibleWindowAndNeedsOne)
{
    const auto hidden = add_wp_window(false);
    add_field(hidden, NOM, "ALPHA");
    {
        auto lecteur = reader();
        EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{{NOM, "ALPHA"}})); // read as usual
        EXPECT_EQ(lecteur.fenetre_ping(), std::nullopt);
        EXPECT_EQ(lecteur.pinger(), (Pouls{Pouls::Statut::SansFenetre, std::nullopt}));
    }
    const auto shown = add_wp_window(true);
    auto lecteur = reader();
    lecteur.relever();
    EXPECT_EQ(lecteur.fenetre_ping(), shown);
    const auto pulse = lecteur.pinger();
    EXPECT_EQ(pulse.statut, Pouls::Statut::Ok);
    EXPECT_EQ(pulse.secondes, 0.0);

    // The window closes between the read and the pulse.
    sim.remove(shown);
    ASSERT_TRUE(sim.write());
    EXPECT_EQ(lecteur.pinger(), (Pouls{Pouls::Statut::Perdu, std::nullopt}));
}

TEST_F(EcranReaderDeskTest, ProcessIsRecognisedByItsImageNameInLowerCase)
{
    add_field(add_wp_window(), NOM, "ALPHA");
    sim.add_process(300, "other.exe", std::nullopt); // cannot be queried
    sim.add_window({.title = "RarAzuvuv", .pid = 300});
    EXPECT_EQ(reader().relever(), ScreenRead(ScreenFields{{NOM, "ALPHA"}}));
    EXPECT_EQ(reader({.exe = "WPHARMA.EXE"}).relever(), std::nullopt); // an upper-case name never matches
    EXPECT_EQ(reader({.exe = "other.exe"}).relever(), std::nullopt);   // unqueryable: not RarAzuvuv's
}

TEST_F(EcranReaderDeskTest, CachedProcessNameLastsSixHundredSeconds)
{
    add_field(add_wp_window(), NOM, "ALPHA");
    auto lecteur = reader();
    ASSERT_TRUE(lecteur.relever().has_value());

    // The process id now belongs to another program: the cached name holds until the cache is emptied.
    sim.set_section("processes", nlohmann::json::array({{{"pid", WP_PID}, {"name", "calc.exe"},
                                                         {"image_path", "C:\\Windows\\calc.exe"}}}));
    ASSERT_TRUE(sim.write());
    clock->advance(600.0);
    EXPECT_TRUE(lecteur.relever().has_value());
    clock->advance(0.5);
    EXPECT_EQ(lecteur.relever(), std::nullopt);
}

struct DuplicateCase {
    const char* name;
    std::string first_text;
    bool first_visible;
    std::string second_text;
    bool second_visible;
    bool second_in_other_window;
    std::string expected;
};

TEST(EcranReaderDuplicateTest, LaterControlReplacesUnlessEmptyOrHidden)
{
    const DuplicateCase cases[] = {
        {"visible then invisible", "ALPHA", true, "BETA", false, false, "ALPHA"},
        {"invisible then visible", "ALPHA", false, "BETA", true, false, "BETA"},
        {"text then empty", "ALPHA", true, "", true, false, "ALPHA"},
        {"visible empty then invisible", "", true, "BETA", false, false, "BETA"},
        {"two visible", "ALPHA", true, "BETA", true, false, "BETA"},
        {"two invisible", "ALPHA", false, "BETA", false, false, "BETA"},
        {"across windows, visible then invisible", "ALPHA", true, "BETA", false, true, "ALPHA"},
        {"across windows, two visible", "ALPHA", true, "BETA", true, true, "BETA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesk sim;
        sim.add_process(WP_PID, "WPHARMA.EXE", "C:\\WPHARMA\\WPHARMA.EXE");
        const auto first_window = sim.add_window({.pid = WP_PID});
        const auto second_window = c.second_in_other_window ? sim.add_window({.pid = WP_PID}) : first_window;
        sim.add_child(first_window, {.control_id = NOM, .text = c.first_text, .visible = c.first_visible});
        sim.add_child(second_window, {.control_id = NOM, .text = c.second_text, .visible = c.second_visible});
        ASSERT_TRUE(sim.write());
        LecteurFenetres lecteur;
        EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{{NOM, c.expected}}));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Controls that answer late: a window system whose every call moves a manual clock by what it costs.

struct ScriptedControl {
    WindowHandle handle = 0;
    int id = 0;
    std::string text{};
    bool visible = true;
    // Seconds the control takes to answer; above the time-out it does not answer.
    double delay = 0.0;
};

class ScriptedWindows final : public platform::WindowSystem {
public:
    explicit ScriptedWindows(std::shared_ptr<core::ManualClock> clock) : clock_(std::move(clock)) {}

    std::vector<platform::TopLevelWindow> top_level_windows() const override
    {
        clock_->advance(enumeration_cost);
        return {{.handle = 1, .pid = WP_PID}};
    }
    std::vector<platform::ChildWindow> descendants(WindowHandle handle) const override
    {
        std::vector<platform::ChildWindow> out;
        if (handle == 1) {
            for (const auto& c : controls) {
                out.push_back({c.handle, c.id, "TEdit", c.visible});
            }
        }
        return out;
    }
    platform::WindowText text(WindowHandle handle, std::chrono::milliseconds timeout) const override
    {
        asked.push_back(handle);
        const auto it = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.handle == handle; });
        if (it == controls.end()) {
            return platform::WindowText::gone();
        }
        const double limit = std::chrono::duration<double>(timeout).count();
        clock_->advance(std::min(it->delay, limit));
        return it->delay > limit ? platform::WindowText::unreadable() : platform::WindowText::ok(it->text);
    }
    bool exists(WindowHandle handle) const override { return handle == 1; }
    std::optional<std::chrono::duration<double>> ping(WindowHandle, std::chrono::milliseconds) const override
    {
        return std::chrono::duration<double>(0.002);
    }

    std::vector<ScriptedControl> controls{};
    double enumeration_cost = 0.0;
    mutable std::vector<WindowHandle> asked{};

private:
    std::shared_ptr<core::ManualClock> clock_;
};

class CountingProcesses final : public platform::ProcessList {
public:
    std::vector<platform::ProcessInfo> processes() const override { return {}; }
    std::optional<std::string> image_path(platform::ProcessId pid) const override
    {
        ++queries;
        return pid == WP_PID ? std::optional<std::string>("D:\\WPHARMA\\WPHARMA.EXE") : std::nullopt;
    }
    mutable int queries = 0;
};

class EcranReaderBudgetTest : public ::testing::Test {
protected:
    LecteurFenetres reader()
    {
        return LecteurFenetres({.windows = windows, .processes = processes, .clock = clock});
    }

    // Monotonic time starts at 0, so sums of the steps below are exact.
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(0.0, 0.0);
    std::shared_ptr<ScriptedWindows> windows = std::make_shared<ScriptedWindows>(clock);
    std::shared_ptr<CountingProcesses> processes = std::make_shared<CountingProcesses>();
};

TEST_F(EcranReaderBudgetTest, StopsWhenMoreThanTheBudgetHasPassedBeforeAControl)
{
    windows->enumeration_cost = 0.4; // the search for the windows counts: exactly 0.4 does not stop
    windows->controls = {{.handle = 10, .id = NOM, .text = "ALPHA", .delay = 0.1},
                         {.handle = 11, .id = PRENOM, .text = "BETA"},
                         {.handle = 12, .id = TOTAL, .text = "3,00"}};
    auto lecteur = reader();
    EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{{NOM, "ALPHA"}}));
    EXPECT_TRUE(lecteur.incomplet());
    EXPECT_DOUBLE_EQ(lecteur.duree(), 0.5);
    EXPECT_EQ(windows->asked, std::vector<WindowHandle>{10});

    // The next read starts afresh.
    windows->enumeration_cost = 0.0;
    EXPECT_EQ(lecteur.relever()->size(), 3U);
    EXPECT_FALSE(lecteur.incomplet());
}

TEST_F(EcranReaderBudgetTest, LateControlsAreRefusedAfterOneTimeOutEach)
{
    windows->controls = {{.handle = 10, .id = NOM, .text = "ALPHA", .delay = 0.2},
                         {.handle = 11, .id = PRENOM, .text = "BETA", .delay = 0.5},
                         {.handle = 12, .id = NIR, .text = "secret"}};
    auto lecteur = reader();
    EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{}));
    EXPECT_EQ(lecteur.refus(), 2);
    EXPECT_FALSE(lecteur.incomplet());
    EXPECT_DOUBLE_EQ(lecteur.duree(), 0.3); // two time-outs of 150 ms
    EXPECT_EQ(windows->asked, (std::vector<WindowHandle>{10, 11})); // never the control outside the whitelist

    // Late controls that exhaust the budget: three are asked, the fourth is not.
    windows->asked.clear();
    windows->controls = {{.handle = 20, .id = NOM, .delay = 1.0},
                         {.handle = 21, .id = PRENOM, .delay = 1.0},
                         {.handle = 22, .id = AGE, .delay = 1.0},
                         {.handle = 23, .id = TOTAL, .text = "3,00"}};
    EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{}));
    EXPECT_EQ(lecteur.refus(), 3);
    EXPECT_TRUE(lecteur.incomplet());
    EXPECT_EQ(windows->asked, (std::vector<WindowHandle>{20, 21, 22}));
}

TEST_F(EcranReaderBudgetTest, ReadsOnlyTheGivenIdsAndQueriesEachProcessOncePerCachePeriod)
{
    windows->controls = {{.handle = 10, .id = NOM, .text = "ALPHA"}, {.handle = 11, .id = TOTAL, .text = "3,00"}};
    LecteurFenetres lecteur({.windows = windows, .processes = processes, .champs = {TOTAL}, .clock = clock});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lecteur.relever(), ScreenRead(ScreenFields{{TOTAL, "3,00"}}));
        clock->advance(100.0);
    }
    EXPECT_EQ(processes->queries, 1);
    EXPECT_EQ(windows->asked, (std::vector<WindowHandle>{11, 11, 11}));
    clock->advance(400.0);
    lecteur.relever();
    EXPECT_EQ(processes->queries, 2);
    const auto pulse = lecteur.pinger(1000);
    EXPECT_EQ(pulse, (Pouls{Pouls::Statut::Ok, 0.002}));
}

TEST(EcranReaderTextTest, ControlTextIsCutAtNulAndCappedWithoutSplittingACharacter)
{
    EXPECT_EQ(texte_controle(std::string("ABC\0DEF", 7)), "ABC");
    EXPECT_EQ(texte_controle("a\r\nb\rc\n"), "a  b c ");
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    const std::string capped = texte_controle(std::string(TEXTE_MAX - 1, 'x') + emoji + "yy");
    EXPECT_EQ(capped, std::string(TEXTE_MAX - 1, 'x'));
    EXPECT_EQ(texte_controle(std::string(TEXTE_MAX - 2, 'x') + emoji + "yy"), std::string(TEXTE_MAX - 2, 'x') + emoji);
    EXPECT_EQ(nom_image("C:\\Program Files\\WPHARMA\\WPHARMA.EXE"), "wpharma.exe");
    EXPECT_EQ(nom_image("/opt/x/Tool.Exe"), "tool.exe");
    EXPECT_EQ(nom_image("plain.EXE"), "plain.exe");
}

} // namespace
} // namespace velmora::rarazuvuv
