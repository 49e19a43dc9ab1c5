// The check-up QR links: the exact personalised link for a table of links (existing query, fragment, special
// characters, unsplittable hosts), the link of the day from a calendar, and, on a settings file in a temporary
// folder with a manual clock, the staleness states, the hourly warning, the storage throttle and the links given
// to the panels and the tickets.

#include "counter/model/checkup_qr.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace checkup_qr_test {

using nlohmann::json;
using nlohmann::ordered_json;
using velmora::testing::LogCapture;

constexpr double DAY = 86400.0;
constexpr const char* TOKEN = "TOKEN-abc_123";

TEST(PersonnaliserUrlQr, ExactLinkTexts)
{
    struct Case {
        const char* url;
        const char* alea;
        json operateur;
        json comptoir;
        const char* expected;
    };
    const Case cases[] = {
        // t, o and c are replaced and appended after the other pairs, in that order.
        {"https://bilan.example.fr/p?k=abc&t=old&z=1", TOKEN, 12, 4,
         "https://bilan.example.fr/p?k=abc&z=1&t=TOKEN-abc_123&o=12&c=4"},
        {"https://bilan.example.fr/p?k=abc&t=old&z=1", "", nullptr, 0, "https://bilan.example.fr/p?k=abc&z=1"},
        {"https://bilan.example.fr/p?k=abc&t=old&z=1", "", 0, 0, "https://bilan.example.fr/p?k=abc&z=1"},
        {"https://x.fr/p?t=1&k=2&o=5&c=6&t=7", "", nullptr, 0, "https://x.fr/p?k=2"},
        // Only a link carrying k is touched.
        {"https://x.fr/p?K=abc&t=old", TOKEN, 12, 4, "https://x.fr/p?K=abc&t=old"},
        {"https://x.fr/p#a?k=1", TOKEN, nullptr, 0, "https://x.fr/p#a?k=1"},
        {"", TOKEN, 12, 4, ""},
        {" \t ", TOKEN, 12, 4, ""},
        // Re-encoding: space as "+", tilde kept, slash escaped, a bare name gets "=", empty pieces dropped.
        {"https://x.fr/p?k=a%20b&s=a~b&sl=a/b&flag", "", nullptr, 0, "https://x.fr/p?k=a+b&s=a~b&sl=a%2Fb&flag="},
        {"https://x.fr/p?k=1&&z=&=v", "", nullptr, 0, "https://x.fr/p?k=1&z=&=v"},
        {"https://x.fr/p?k=%C3%A9t%C3%A9%3D%26", "", nullptr, 0, "https://x.fr/p?k=%C3%A9t%C3%A9%3D%26"},
        {"https://x.fr/p?k=caf%C3%A9&l=café&bad=%E2%82&pct=%zz&plus=a+b&enc=%2B", "", nullptr, 0,
         "https://x.fr/p?k=caf%C3%A9&l=caf%C3%A9&bad=%EF%BF%BD&pct=%25zz&plus=a+b&enc=%2B"},
        {"https://x.fr/p?k=1&e=%ED%A0%80&f=%F1%80%80A&g=%C0%AF", "", nullptr, 0,
         "https://x.fr/p?k=1&e=%EF%BF%BD%EF%BF%BD%EF%BF%BD&f=%EF%BF%BDA&g=%EF%BF%BD%EF%BF%BD"},
        // Fragment kept after the query; an empty fragment dropped; scheme lower-cased, host and path as given.
        {"https://x.fr/p?k=1#frag", TOKEN, nullptr, 0, "https://x.fr/p?k=1&t=TOKEN-abc_123#frag"},
        {"https://x.fr/p?k=1#", "", nullptr, 2, "https://x.fr/p?k=1&c=2"},
        {"HTTPS://Host.FR/P?k=1", "", "12", "4", "https://Host.FR/P?k=1&o=12&c=4"},
        // Blanks around the link and tab or line ends inside it go.
        {"  https://x.fr/p?k=1\n&z=2\t ", "", nullptr, 0, "https://x.fr/p?k=1&z=2"},
        // Hosts between brackets: an IPv6 address only.
        {"https://[::1/p?k=1", TOKEN, 12, 4, "https://[::1/p?k=1"},
        {"http://[abc]/p?k=1", "", 12, 0, "http://[abc]/p?k=1"},
        {"http://[::1]:8080/p?k=1", "", 12, 0, "http://[::1]:8080/p?k=1&o=12"},
        // Operator and counter numbers: integers above 0 only.
        {"https://x.fr/p?k=1", "", "abc", "", "https://x.fr/p?k=1"},
        {"https://x.fr/p?k=1", "", -3, "x", "https://x.fr/p?k=1"},
        {"https://x.fr/p?k=1", "", "12.5", -4, "https://x.fr/p?k=1"},
        {"https://x.fr/p?k=1", "", 7.9, true, "https://x.fr/p?k=1&o=7&c=1"},
        // Links without scheme, path or authority.
        {"bilan.fr/p?k=1", "", nullptr, 4, "bilan.fr/p?k=1&c=4"},
        {"https://x.fr?k=1", "", nullptr, 4, "https://x.fr?k=1&c=4"},
        {"https:/p?k=1", "", nullptr, 4, "https:///p?k=1&c=4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(personnaliser_url_qr(c.url, c.alea, c.operateur, c.comptoir), c.expected);
    }
}

TEST(QrLinkOfTheDay, CalendarChoice)
{
    const ordered_json two_days = {{"2026-03-01", "https://a.example/?k=A"},
                                   {"2026-03-02", " https://b.example/?k=B "}};
    struct Case {
        const char* label;
        ordered_json calendar;
        QDate today;
        DayLink expected;
    };
    const Case cases[] = {
        {"before the first date", two_days, QDate(2026, 2, 28), {}},
        {"first date", two_days, QDate(2026, 3, 1), {.url = "https://a.example/?k=A"}},
        {"its own date", two_days, QDate(2026, 3, 2), {.url = "https://b.example/?k=B"}},
        {"3 days after", two_days, QDate(2026, 3, 5), {.url = "https://b.example/?k=B"}},
        {"9 days after", two_days, QDate(2026, 3, 11), {.url = "https://b.example/?k=B"}},
        {"10 days after", two_days, QDate(2026, 3, 12), {.exhausted_since = "2026-03-02"}},
        {"empty calendar", ordered_json::object(), QDate(2026, 3, 2), {.url = "https://single.example/?k=S"}},
        {"not an object", ordered_json::array(), QDate(2026, 3, 2), {.url = "https://single.example/?k=S"}},
        {"today empty", {{"2026-03-01", "https://a.example/?k=A"}, {"2026-03-02", ""}}, QDate(2026, 3, 2), {}},
        {"today null", {{"2026-03-01", "https://a.example/?k=A"}, {"2026-03-02", nullptr}}, QDate(2026, 3, 2), {}},
        {"latest past key not a date", {{"2026-02-28", "https://a.example/?k=A"}, {"2026-02-30", "https://b"}},
         QDate(2026, 3, 2), {}},
        {"latest past key badly written", {{"2026-3-1", "https://a.example/?k=A"}}, QDate(2026, 3, 2), {}},
        {"later text keys ignored", {{"2026-03-01", "https://a.example/?k=A"}, {"garbage", "https://g"}},
         QDate(2026, 3, 2), {.url = "https://a.example/?k=A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(qr_link_of_the_day(c.calendar, c.today, "  https://single.example/?k=S \t"), c.expected);
    }
}

// Local noon of a date, as wall seconds.
double local_noon(int year, int month, int day)
{
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch());
}

class CheckupQrTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    settings::ConfigStore store{std::filesystem::path(tmp.path().toStdString()) / "config.json",
                                [](const std::string&) {}};
    core::ManualClock clock{local_noon(2026, 3, 2)};
    json operator_code = "12";
    int draws = 0;
    CheckupQr qr{store, clock,
                 CheckupQrOptions{.operator_code = [this] { return operator_code; },
                                  .counter_number = [] { return json(4); },
                                  .random_bytes = [this](qsizetype count) {
                                      return QByteArray(count, static_cast<char>(0xFB + draws++));
                                  }}};

    void store_sync(const std::string& url, bool enabled, double last_ok,
                    std::optional<ordered_json> calendar = std::nullopt)
    {
        store.save_bilan_qr_sync(url, enabled, last_ok, calendar);
    }
};

TEST_F(CheckupQrTest, StalenessStatesAndDaysReportedToThePoll)
{
    EXPECT_EQ(qr.etat_qr_bilan(), QrBilanState::Jamais);
    EXPECT_EQ(qr.age_dernier_poll_jours(), std::nullopt);
    EXPECT_EQ(qr.qr_bilan_jours_perimes(), std::nullopt);

    struct Case {
        double days_ago;
        QrBilanState state;
        std::optional<long long> reported;
    };
    const Case cases[] = {
        {2.9, QrBilanState::Ok, std::nullopt},
        {3.0, QrBilanState::Perime, 3},
        {3.9, QrBilanState::Perime, 3},
        {12.0, QrBilanState::Perime, 12},
        {-1.0, QrBilanState::Ok, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days_ago);
        store_sync("https://a.example/?k=A", true, clock.wall() - c.days_ago * DAY);
        EXPECT_EQ(qr.etat_qr_bilan(), c.state);
        EXPECT_EQ(qr_bilan_state_text(qr.etat_qr_bilan()), c.state == QrBilanState::Ok ? "ok" : "perime");
        EXPECT_EQ(qr.qr_bilan_jours_perimes(), c.reported);
    }
    EXPECT_EQ(qr.age_dernier_poll_jours(), 0.0) << "a clock set back gives 0.0";
}

TEST_F(CheckupQrTest, HourlyWarningWhileNeverSynchronisedOrStale)
{
    LogCapture log(APP_LOGGER_NAME);
    qr.surveiller_qr_bilan();
    clock.advance(1800);
    qr.surveiller_qr_bilan();
    clock.advance(1800);
    qr.surveiller_qr_bilan();
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>(2, "[QR] poste jamais synchronisé — aucun QR bilan ne sera imprimé")));

    store_sync("https://a.example/?k=A", true, clock.wall() - 1.0 * DAY);
    clock.advance(7200);
    qr.surveiller_qr_bilan();
    EXPECT_EQ(log.messages(spdlog::level::warn).size(), 2U) << "fresh settings: nothing";

    store_sync("https://a.example/?k=A", true, clock.wall() - 12.5 * DAY);
    qr.surveiller_qr_bilan();
    store_sync("https://a.example/?k=A", true, clock.wall() - 4 * DAY);
    clock.advance(3600);
    qr.surveiller_qr_bilan();
    const auto lines = log.messages(spdlog::level::warn);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[2],
              "[QR] réglages non rafraîchis depuis 12 jours — le QR bilan imprimé reste valide 0 jours de plus");
    EXPECT_EQ(lines[3],
              "[QR] réglages non rafraîchis depuis 4 jours — le QR bilan imprimé reste valide 6 jours de plus");
}

TEST_F(CheckupQrTest, TheHourlyWarningCountsTheWallClockForwardOnly)
{
    // A never-synchronised workstation warned at t is checked again at t + offset, the wall clock moved there.
    struct Case {
        double offset;
        bool warns;
    };
    const Case cases[] = {
        {3599, false},
        {3600, true},
        {-1, false}, // a clock set back waits for the hour to pass again
        {-3600, false},
        {-7200, false},
    };
    const double t = clock.wall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        CheckupQr fresh{store, clock};
        LogCapture log(APP_LOGGER_NAME);
        clock.set_wall(t);
        fresh.surveiller_qr_bilan();
        clock.set_wall(t + c.offset);
        fresh.surveiller_qr_bilan();
        EXPECT_EQ(log.messages(spdlog::level::warn).size(), c.warns ? 2U : 1U);
    }
}

TEST_F(CheckupQrTest, SettingsAreStoredWhenChangedOrAnHourOld)
{
    const ordered_json calendar = {{"2026-03-02", "https://b.example/?k=B"}};
    const ordered_json block = {{"ticket_qr_code_url", " https://a.example/?k=A "},
                                {"ticket_qr_code_enabled", 1},
                                {"ticket_qr_code_calendrier", calendar}};
    qr.noter_poll_reussi(block);
    const double first = clock.wall();
    EXPECT_EQ(store.load_client_settings_last_ok(), first);
    EXPECT_EQ(store.load_ticket_branding()["ticket_qr_code_url"], "https://a.example/?k=A");
    EXPECT_EQ(store.load_ticket_branding()["ticket_qr_code_enabled"], true);
    EXPECT_EQ(store.load_bilan_qr_calendrier(), calendar);

    clock.advance(30 * 60);
    qr.noter_poll_reussi(block);
    EXPECT_EQ(store.load_client_settings_last_ok(), first) << "same answer within the hour: nothing written";

    clock.advance(31 * 60);
    const ordered_json without_calendar = {{"ticket_qr_code_url", "https://a.example/?k=A"},
                                           {"ticket_qr_code_enabled", true}};
    qr.noter_poll_reussi(without_calendar);
    EXPECT_EQ(store.load_client_settings_last_ok(), clock.wall()) << "61 minutes later: written with the new time";
    EXPECT_EQ(store.load_bilan_qr_calendrier(), calendar) << "an answer without calendar keeps the stored one";

    for (const ordered_json& changed : {ordered_json{{"ticket_qr_code_url", "https://c.example/?k=C"},
                                                     {"ticket_qr_code_enabled", true}},
                                        ordered_json{{"ticket_qr_code_url", "https://c.example/?k=C"}}}) {
        clock.advance(60);
        qr.noter_poll_reussi(changed);
        EXPECT_EQ(store.load_client_settings_last_ok(), clock.wall()) << changed.dump();
    }
    EXPECT_EQ(store.load_ticket_branding()["ticket_qr_code_enabled"], false) << "a missing switch counts as off";
}

TEST_F(CheckupQrTest, TheStoredSwitchReadsTheServedWords)
{
    const std::pair<json, bool> cases[] = {{"false", false}, {" Non ", false}, {"0", false}, {"off", false},
        {0, false}, {nullptr, false}, {"true", true}, {"Oui", true}, {"1", true}, {2, true}};
    for (const auto& [served, on] : cases) {
        SCOPED_TRACE(served.dump());
        store_sync("https://a.example/?k=A", !on, clock.wall());
        qr.noter_poll_reussi({{"ticket_qr_code_url", "https://a.example/?k=A"}, {"ticket_qr_code_enabled", served}});
        EXPECT_EQ(store.load_ticket_branding()["ticket_qr_code_enabled"], on);
    }
    // A switch written by hand in the file reads the same way.
    store.update([](settings::Settings& cfg) { cfg["ticket_qr_code_enabled"] = "false"; });
    EXPECT_EQ(store.load_ticket_branding()["ticket_qr_code_enabled"], false);
}

TEST_F(CheckupQrTest, TheStorageThrottleCountsTheWallClockForwardOnly)
{
    // The same answer as stored at t comes again at t + offset, the wall clock moved there.
    struct Case {
        double offset;
        bool written;
    };
    const Case cases[] = {
        {3600, false},
        {3601, true},
        {-1, false}, // a clock set back waits for the hour to pass again
        {-3601, false},
        {-7200, false},
    };
    const ordered_json block = {{"ticket_qr_code_url", "https://a.example/?k=A"}, {"ticket_qr_code_enabled", true}};
    const double t = clock.wall();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        store_sync("https://a.example/?k=A", true, t);
        clock.set_wall(t + c.offset);
        qr.noter_poll_reussi(block);
        EXPECT_EQ(store.load_client_settings_last_ok(), c.written ? t + c.offset : t);
    }
}

TEST_F(CheckupQrTest, AFailedSaveIsLoggedAndLeavesTheFile)
{
    store_sync("https://a.example/?k=A", true, clock.wall() - 2 * 3600);
    LogCapture log(APP_LOGGER_NAME);
    qr.noter_poll_reussi({{"ticket_qr_code_url", "https://a.example/?k=A"},
                          {"ticket_qr_code_enabled", true},
                          {"ticket_qr_code_calendrier", "not a calendar"}});
    EXPECT_EQ(store.load_client_settings_last_ok(), clock.wall() - 2 * 3600);
    const auto lines = log.messages_starting(spdlog::level::warn, "[QR] mémorisation du QR bilan impossible : ");
    EXPECT_EQ(lines.size(), 1U);
}

TEST_F(CheckupQrTest, LinkOfTheDayFromTheStoredCalendarWarnsWhenExhausted)
{
    EXPECT_EQ(qr.url_qr_du_jour(), "");
    store_sync(" https://single.example/?k=S ", false, clock.wall());
    EXPECT_EQ(qr.url_qr_du_jour(), "https://single.example/?k=S");

    store_sync("https://single.example/?k=S", true, clock.wall(),
               ordered_json{{"2026-03-01", "https://a.example/?k=A"}, {"2026-03-02", "https://b.example/?k=B"}});
    EXPECT_EQ(qr.url_qr_du_jour(), "https://b.example/?k=B");

    LogCapture log(APP_LOGGER_NAME);
    clock.set_wall(local_noon(2026, 3, 12));
    EXPECT_EQ(qr.url_qr_du_jour(), "");
    EXPECT_EQ(qr.url_qr_du_jour(), "");
    const std::string exhausted = "[QR] réserve de jetons épuisée (dernier daté du 2026-03-02) — aucun QR imprimé";
    EXPECT_EQ(log.messages(spdlog::level::warn), (std::vector<std::string>(2, exhausted)));
}

TEST_F(CheckupQrTest, ALinkLongerThanAQrSymbolHoldsIsRefusedWithOneLine)
{
    const std::string start = "https://bilan.example/qr?k=";
    const auto link_of = [&start](std::size_t bytes) {
        std::string link = start + "\x1dV0";
        link.resize(bytes, 'a');
        return link;
    };
    const std::string refused
        = "[QR] lien du QR bilan refusé : 65533 octets, plus qu'un QR code n'en contient — aucun QR "
          "imprimé";

    // Served as the single link, then as today's link of a calendar.
    qr.noter_poll_reussi({{"ticket_qr_code_url", link_of(65533)}, {"ticket_qr_code_enabled", true}});
    {
        LogCapture log(APP_LOGGER_NAME);
        EXPECT_EQ(qr.url_qr_du_jour(), "");
        EXPECT_EQ(log.messages(spdlog::level::warn), std::vector<std::string> {refused});
        EXPECT_EQ(qr.bilan_prevention_url(), "") << "the panels get no link either";
    }
    store_sync(start + "S", true, clock.wall(), ordered_json {{"2026-03-02", link_of(65533)}});
    {
        LogCapture log(APP_LOGGER_NAME);
        EXPECT_EQ(qr.url_qr_du_jour(), "");
        EXPECT_EQ(log.messages(spdlog::level::warn), std::vector<std::string> {refused});
    }
    // The largest a symbol holds is still a link.
    store_sync(start + "S", true, clock.wall(), ordered_json {{"2026-03-02", link_of(2953)}});
    EXPECT_EQ(qr.url_qr_du_jour(), link_of(2953));
}

TEST_F(CheckupQrTest, PanelLinkCarriesOperatorAndCounterButNoToken)
{
    store_sync("https://a.example/p?k=A&t=x", false, clock.wall());
    EXPECT_EQ(qr.bilan_prevention_url(), "") << "QR switched off";

    store_sync("https://a.example/p?k=A&t=x", true, clock.wall());
    EXPECT_EQ(qr.bilan_prevention_url(), "https://a.example/p?k=A&o=12&c=4");
    operator_code = nullptr;
    EXPECT_EQ(qr.bilan_prevention_url(), "https://a.example/p?k=A&c=4");

    store_sync("https://a.example/p?k=A", true, clock.wall(), ordered_json{{"2026-04-01", "https://later/?k=L"}});
    EXPECT_EQ(qr.bilan_prevention_url(), "") << "no link today";
    EXPECT_EQ(draws, 0);
}

TEST_F(CheckupQrTest, EachTicketGetsItsOwnToken)
{
    EXPECT_EQ(qr.nouvel_alea_ticket(), "-_v7-_v7-_v7-_v7-_v7-w");
    EXPECT_EQ(qr.url_qr_ticket("https://a.example/p?k=A"), "https://a.example/p?k=A&t=_Pz8_Pz8_Pz8_Pz8_Pz8_A&o=12&c=4");
    EXPECT_EQ(qr.url_qr_ticket("https://a.example/p?k=A", false), "https://a.example/p?k=A&o=12&c=4");
}

// Without a source of its own, the counter number is the settings file's at each ticket: the first-run wizard
// or the settings dialog may change it while the program runs.
TEST(CheckupQrCounterNumber, SettingsFileNumberIsReadAtEachUse)
{
    QTemporaryDir tmp;
    settings::ConfigStore store{std::filesystem::path(tmp.path().toStdString()) / "config.json",
                                [](const std::string&) {}};
    core::ManualClock clock;
    store.update_num_comptoir(3);
    const CheckupQr qr{store, clock};
    EXPECT_EQ(qr.url_qr_ticket("https://a.example/p?k=A", false), "https://a.example/p?k=A&c=3");

    store.update_num_comptoir(7);
    EXPECT_EQ(qr.url_qr_ticket("https://a.example/p?k=A", false), "https://a.example/p?k=A&c=7");
    store.update_num_comptoir(0);
    EXPECT_EQ(qr.url_qr_ticket("https://a.example/p?k=A", false), "https://a.example/p?k=A");
}

TEST(NouvelAleaTicket, SystemTokensAre22UrlSafeCharactersAndDiffer)
{
    QTemporaryDir tmp;
    settings::ConfigStore store{std::filesystem::path(tmp.path().toStdString()) / "config.json",
                                [](const std::string&) {}};
    core::ManualClock clock;
    const CheckupQr qr{store, clock};
    std::set<std::string> tokens;
    for (int i = 0; i < 20; ++i) {
        const std::string token = qr.nouvel_alea_ticket();
        EXPECT_EQ(token.size(), 22U);
        EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << token;
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 20U);
}

} // namespace
} // namespace velmora::counter
