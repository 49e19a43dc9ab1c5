/*
 * Drives a row of five note buttons, and the client that posts its notes, against a rating server
 * kept in memory. A click goes from the row to the RatingClient, which calls the function made by
 * FakeRatings::post; the result comes back through the client's finished signal and shows in the
 * row's status text. The fixture sets the submissions it has counted against the finished signals,
 * so a test can wait until nothing is in flight. Gates and statuses have to be queued before the
 * click that is to meet them. The last two tests do without the fixture: one gives the client
 * unusable ids, the other lets installer_notes build the rows on advice cards.
 */
#include "otc/ui/conseil_rating_row.h"

#include <deque>
#include <memory>
#include <mutex>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "support/queued_spy.h"

namespace velmora::otc {
namespace conseil_rating_row_test {

using nlohmann::json;
using nlohmann::ordered_json;

// A rating server in memory: records every record, answers each with the next scripted status (200 success
// when none is left), and may hold a request until the test releases it.
struct FakeRatings {
    struct Shared {
        std::mutex mutex;
        std::vector<ordered_json> records;
        std::deque<int> statuses;
        std::deque<std::shared_ptr<core::Event>> gates;
    };
    // The function from post() copies this pointer, so a request that outlives the FakeRatings
    // still writes to live memory. It also lets the const methods below change the queues, since
    // const covers the pointer and not what it points to.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    RatingPost post() const
    {
        return [shared = shared](const std::string&, const ordered_json& body, core::HttpTimeouts) {
            std::shared_ptr<core::Event> gate;
            int status = 200;
            {
                // Record, gate and status are taken in one locked step, so the first request to
                // arrive gets the first gate and the first status, and so on. The lock ends before
                // the wait below; if it were held through it, records() would block the test while
                // a request is on hold.
                const std::scoped_lock guard(shared->mutex);
                shared->records.push_back(body);
                if (!shared->gates.empty()) {
                    gate = shared->gates.front();
                    shared->gates.pop_front();
                }
                if (!shared->statuses.empty()) {
                    status = shared->statuses.front();
                    shared->statuses.pop_front();
                }
            }
            // The gate is null both when the queue was empty and when let_next_pass put a null
            // entry there; the request then goes straight on.
            if (gate) {
                gate->wait(10.0);
            }
            core::HttpResponse response;
            response.status = status;
            response.body = R"({"status": "success"})";
            return response;
        };
    }
    void let_next_pass() const
    {
        const std::scoped_lock guard(shared->mutex);
        // A null entry uses up one place in the queue without holding its request. With hold,
        // pass, hold queued, requests 1 and 3 wait and request 2 goes through.
        shared->gates.push_back(nullptr);
    }
    std::vector<ordered_json> records() const
    {
        const std::scoped_lock guard(shared->mutex);
        return shared->records;
    }
    void script(std::initializer_list<int> statuses) const
    {
        const std::scoped_lock guard(shared->mutex);
        // Appends, so statuses scripted earlier and not yet used are answered first.
        shared->statuses.insert(shared->statuses.end(), statuses);
    }
    std::shared_ptr<core::Event> hold_next() const
    {
        auto gate = std::make_shared<core::Event>();
        const std::scoped_lock guard(shared->mutex);
        // The queue and the caller share the event, so it stays valid after the request has taken
        // it off the queue.
        shared->gates.push_back(gate);
        return gate;
    }
};

class ConseilRatingRowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Let the sender finish before the fake goes.
        EXPECT_TRUE(QTest::qWaitFor([this] { return pending() == 0; }, 10000));
    }
    // Counts one finished signal per submission, however many attempts the client made for it. A
    // test that clicks without click() has to raise submitted itself; otherwise this drops to -1,
    // and settle and TearDown run into their time limit.
    int pending() const { return submitted - static_cast<int>(finished.count()); }

    static bool checked_only(const ConseilRatingRow& row, int note)
    {
        // Note 0 equals no n from 1 to 5, so passing 0 checks that no button is checked.
        for (int n = 1; n <= 5; ++n) {
            if (row.button(n)->isChecked() != (n == note)) {
                return false;
            }
        }
        return true;
    }
    bool settle(const ConseilRatingRow& row, const QString& status)
    {
        // The text alone would not do: another submission of the same client could still be on its
        // way, so the count has to reach zero as well.
        return QTest::qWaitFor([&] { return row.status()->text() == status && pending() == 0; }, 10000);
    }
    void click(ConseilRatingRow& row, int note)
    {
        ++submitted;
        QTest::mouseClick(row.button(note), Qt::LeftButton);
    }

    FakeRatings fake;
    // Built after fake, whose post function it takes, and before the spy, which connects to it.
    // Destruction runs the other way round. The fake ignores the URL it is handed.
    RatingClient client{"http://127.0.0.1:1/chat/api/rate-conseil/", fake.post(), "4711", 12};
    testing::QueuedSpy finished{&client, &RatingClient::finished};
    int submitted = 0;
};

TEST_F(ConseilRatingRowTest, ChoosingAndWithdrawingANote)
{
    ConseilRatingRow row(&client, "gratuit", 1);
    QSignalSpy changed(&row, &ConseilRatingRow::changed);
    EXPECT_TRUE(checked_only(row, 0));
    EXPECT_EQ(row.status()->text(), QString());
    EXPECT_TRUE(row.retry()->isHidden());
    EXPECT_EQ(row.button(5)->toolTip(), QStringLiteral("5/5 \u2014 Tr\u00e8s pertinent"));
    EXPECT_EQ(row.button(3)->accessibleName(), QStringLiteral("Note 3 sur 5"));

    click(row, 4);
    EXPECT_TRUE(checked_only(row, 4));
    EXPECT_EQ(row.status()->text(), QStringLiteral("Enregistrement\u2026"));
    ASSERT_TRUE(settle(row, QStringLiteral("Note enregistr\u00e9e")));

    // A second click on the saved note withdraws it: the button is released and the record sent
    // carries note 0.
    click(row, 4);
    EXPECT_TRUE(checked_only(row, 0));
    EXPECT_EQ(row.status()->text(), QStringLiteral("Enregistrement\u2026"));
    ASSERT_TRUE(settle(row, QStringLiteral("Avis retir\u00e9")));
    // One change for the choice and one for the withdrawal; the results coming in add none.
    EXPECT_EQ(changed.count(), 2);

    const auto records = fake.records();
    ASSERT_EQ(records.size(), 2U);
    // Comparing the dumped text fixes the key order too, and shows that the id stays the string it
    // was given while the other numbers stay numbers.
    EXPECT_EQ(records[0].dump(), R"({"ordonnance_id":"4711","num_pharma":12,"type":"gratuit","index":1,"note":4})");
    EXPECT_EQ(records[1]["note"], 0);
}

TEST_F(ConseilRatingRowTest, OnlyTheLatestSubmissionOfTheRowCounts)
{
    ConseilRatingRow row(&client, "gratuit", 0);
    ConseilRatingRow other(&client, "payant", 0);
    // Three requests will arrive: note 4, its repeat after the first 503, then note 2. The first
    // is held until both clicks are made, the repeat passes, and the third is held so that the row
    // can be examined between the two results. The statuses 503, 503, 200 follow the same order.
    const auto first = fake.hold_next();
    fake.let_next_pass();
    const auto second = fake.hold_next();
    fake.script({503, 503, 200});

    click(row, 4);
    click(row, 2);
    EXPECT_TRUE(checked_only(row, 2));
    first->set();
    // Both attempts at note 4 end in a single finished signal, so a count of 1 means that the
    // client has given up on it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return finished.count() == 1; }, 10000));
    EXPECT_FALSE(finished[0][4].toBool()) << "the superseded rating failed";
    EXPECT_EQ(row.status()->text(), QStringLiteral("Enregistrement\u2026")) << "its result is ignored";
    EXPECT_TRUE(row.retry()->isHidden());
    EXPECT_EQ(other.status()->text(), QString());

    second->set();
    ASSERT_TRUE(settle(row, QStringLiteral("Note enregistr\u00e9e")));
    const auto records = fake.records();
    ASSERT_EQ(records.size(), 3U) << "4 twice (server failure), then 2";
    EXPECT_EQ(records[0]["note"], 4);
    EXPECT_EQ(records[2]["note"], 2);

    // A result for another row leaves this one as it is.
    ++submitted;
    QTest::mouseClick(other.button(1), Qt::LeftButton);
    ASSERT_TRUE(settle(other, QStringLiteral("Note enregistr\u00e9e")));
    EXPECT_EQ(row.status()->text(), QStringLiteral("Note enregistr\u00e9e"));
    EXPECT_TRUE(checked_only(row, 2));
}

TEST_F(ConseilRatingRowTest, FailureOffersRetryAndTheSameNoteIsSentAgain)
{
    ConseilRatingRow row(&client, "payant", 2);
    // A 404 is not repeated as the 503 was: one scripted status gives one record, as the list of
    // notes at the end confirms.
    fake.script({404});
    click(row, 3);
    ASSERT_TRUE(settle(row, QStringLiteral("\u00c9chec")));
    EXPECT_FALSE(row.retry()->isHidden());
    EXPECT_TRUE(checked_only(row, 3));

    fake.script({404});
    ++submitted;
    QTest::mouseClick(row.retry(), Qt::LeftButton);
    EXPECT_TRUE(row.retry()->isHidden());
    ASSERT_TRUE(settle(row, QStringLiteral("\u00c9chec")));

    // The button is still checked, but the failed note was not saved, so this click sends 3 again.
    // Only once 3 is saved does the same click withdraw it.
    click(row, 3);
    EXPECT_TRUE(checked_only(row, 3)) << "after a failure the chosen note is sent again";
    ASSERT_TRUE(settle(row, QStringLiteral("Note enregistr\u00e9e")));
    click(row, 3);
    ASSERT_TRUE(settle(row, QStringLiteral("Avis retir\u00e9")));

    std::vector<int> notes;
    for (const auto& record : fake.records()) {
        notes.push_back(record["note"].get<int>());
    }
    // First click, retry button, click after the failure, then the withdrawal.
    EXPECT_EQ(notes, (std::vector<int>{3, 3, 3, 0}));
}

TEST(ConseilRatingRowUnavailable, UnusableBasketDisablesTheNotesAndSendsNothing)
{
    // Null, zero and a string that is not all digits. The fixture's "4711" shows that a string of
    // digits is accepted.
    for (const json& id : {json(nullptr), json(0), json("12a")}) {
        int calls = 0;
        RatingClient client("http://x", [&calls](const std::string&, const ordered_json&, core::HttpTimeouts) {
            ++calls;
            return core::HttpResponse{};
        }, id, 1);
        ConseilRatingRow row(&client, "gratuit", 0);
        QSignalSpy changed(&row, &ConseilRatingRow::changed);
        EXPECT_EQ(row.status()->text(), QStringLiteral("Avis indisponible")) << id.dump();
        for (int n = 1; n <= 5; ++n) {
            EXPECT_FALSE(row.button(n)->isEnabled());
        }
        QTest::mouseClick(row.button(3), Qt::LeftButton);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(calls, 0);
    }
}

TEST(InstallerNotes, OneRowPerAdviceCardNumberedPerType)
{
    // Three trailing slashes or none give the same single slash before the path.
    EXPECT_EQ(rating_url("https://api.example.org///"), "https://api.example.org/chat/api/rate-conseil/");
    EXPECT_EQ(rating_url("https://api.example.org"), "https://api.example.org/chat/api/rate-conseil/");

    QWidget window;
    std::vector<QWidget*> gratuit;
    std::vector<QWidget*> payant;
    for (int i = 0; i < 5; ++i) {
        auto* card = new QWidget(&window);
        // The attacher below adds the row through card->layout(), which is null on a widget that
        // has no layout.
        new QVBoxLayout(card);
        (i < 3 ? gratuit : payant).push_back(card);
    }
    std::vector<std::pair<QWidget*, QWidget*>> attached;
    int interactions = 0;
    // The returned client is a child of the window, as the parent check below shows, so the test
    // does not delete it.
    RatingClient* client = installer_notes(
        {.fenetre = &window,
         .ordonnance_id = 987,
         .gratuit = gratuit,
         .payant = payant,
         .attacher = [&attached](QWidget* card, QWidget* row) {
             attached.emplace_back(card, row);
             card->layout()->addWidget(row);
         },
         .interaction = [&interactions] { ++interactions; }},
        "https://api.example.org/", [](const std::string&, const ordered_json&, core::HttpTimeouts) {
            core::HttpResponse r;
            r.status = 200;
            r.body = R"({"status": "success"})";
            return r;
        },
        "PH", [](double v) { return static_cast<int>(v * 2); });

    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->parent(), &window);
    EXPECT_EQ(client->url(), "https://api.example.org/chat/api/rate-conseil/");
    ASSERT_EQ(attached.size(), 5U);
    // The index starts again at 0 for each type: the fourth card is payant 0, not 3.
    const std::vector<std::pair<QString, int>> expected
        = {{"gratuit", 0}, {"gratuit", 1}, {"gratuit", 2}, {"payant", 0}, {"payant", 1}};
    for (std::size_t i = 0; i < attached.size(); ++i) {
        const auto* row = qobject_cast<ConseilRatingRow*>(attached[i].second);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(attached[i].first, i < 3 ? gratuit[i] : payant[i - 3]);
        EXPECT_EQ(row->parentWidget(), attached[i].first);
        EXPECT_EQ(std::make_pair(row->kind(), row->index()), expected[i]);
        // The scale passed above doubles, so 54 comes from a design width of 27.
        EXPECT_EQ(row->button(1)->width(), 54) << "sizes go through the scale";
    }
    const testing::QueuedSpy finished(client, &RatingClient::finished);
    // The fifth attached row is payant 1, the pair that the finished signal has to carry back. The
    // interaction callback has already run when the click returns, before any result is waited
    // for.
    QTest::mouseClick(qobject_cast<ConseilRatingRow*>(attached[4].second)->button(5), Qt::LeftButton);
    EXPECT_EQ(interactions, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("payant"));
    EXPECT_EQ(finished[0][1].toInt(), 1);
}

} // namespace conseil_rating_row_test
} // namespace velmora::otc
