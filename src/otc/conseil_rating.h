#pragma once

// The advice around the counter ticket: at most three items of each type (free advice, paid-product
// recommendations) on the ticket and in the end-of-sale ticket window, and the 1-to-5 relevance rating the
// pharmacist gives each of them in that window.
//
// One `RatingClient` per window sends that window's ratings one at a time, in the order given, on one sender
// thread, so an older, slow request never reaches the server after a newer rating of the same advice. The
// sending state is shared with that thread and outlives the client's QObject: ratings still queued when the
// window goes are sent all the same, only their results are dropped. The one line logged is a sender thread
// that cannot be started: the ratings waiting then fail at once, so that the window offers to try again.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "core/threads.h"

namespace velmora::otc {

inline constexpr std::size_t MAX_CONSEILS_PAR_TYPE = 3;
// Path of the rating call under the main server's base URL.
inline constexpr const char* RATE_CONSEIL_PATH = "/chat/api/rate-conseil/";
// Connect and read time-out of one rating attempt (seconds).
inline constexpr double RATE_CONSEIL_TIMEOUT_S = 8.0;
inline constexpr const char* CONSEIL_GRATUIT = "gratuit";
inline constexpr const char* CONSEIL_PAYANT = "payant";

// A new list holding the first MAX_CONSEILS_PAR_TYPE items, in order; the items are not looked at.
std::vector<nlohmann::json> limiter_conseils(const std::vector<nlohmann::json>& conseils);

// One HTTP POST of `body` as JSON to `url` with both time-outs; may throw.
using RatingPost = std::function<core::HttpResponse(const std::string& url, const nlohmann::ordered_json& body,
                                                    core::HttpTimeouts timeouts)>;

// The client's POST: the body written with ", " and ": " separators, no redirect. The client must outlive
// every sender thread, hence the shared ownership.
RatingPost http_rating_post(std::shared_ptr<const core::HttpClient> http);

// ordonnance_id, num_pharma (both as given), type, index, note.
nlohmann::ordered_json rating_record(const nlohmann::json& ordonnance_id, const nlohmann::json& num_pharma,
                                     const std::string& kind, int index, int note);

// Whether the server acknowledged the record: a 200 whose JSON object says "status": "success". Another 200 or
// another status under 500 is a refusal at once; a status of 500 or more, a transport failure, an exception
// or a 200 whose body is not a JSON object gets one immediate second attempt.
bool envoyer_note(const RatingPost& post, const std::string& url, const nlohmann::ordered_json& payload);

// A basket identifier ratings can be sent for: its text form (a text as it is, an integer in decimal; nothing
// else) is ASCII digits only, and their value is above 0 ("00123" yes, "0", "-5", "12a", 0 and null no).
bool ordonnance_disponible(const nlohmann::json& ordonnance_id);

class RatingClient : public QObject {
    Q_OBJECT

public:
    // `start_sender` starts the sender thread, throwing when it cannot (empty: core::start_detached); `log`
    // takes the line of a sender that could not start (empty: the "velmora" logger).
    RatingClient(std::string url, RatingPost post, nlohmann::json ordonnance_id, nlohmann::json num_pharma,
                 QObject* parent = nullptr, core::DetachedStarter start_sender = {},
                 std::shared_ptr<spdlog::logger> log = {});
    ~RatingClient() override;

    RatingClient(const RatingClient&) = delete;
    RatingClient& operator=(const RatingClient&) = delete;

    const std::string& url() const;
    bool available() const { return available_; }

    // Queues the rating and starts the sender thread when none runs; never waits for the network. Answers the
    // rating's sequence number (1 for the first of this client). When the sender cannot start, every rating
    // waiting is taken back and finishes as failed, through the event loop.
    int submit(const QString& kind, int index, int note);

Q_SIGNALS:
    // Once per submitted rating, in the order of submission, from the sender thread.
    void finished(const QString& kind, int index, int sequence, int note, bool ok);

private:
    struct State;
    static void _send_pending(const std::shared_ptr<State>& state);

    void _fail_waiting();

    std::shared_ptr<State> state_;
    const bool available_;
    const core::DetachedStarter start_sender_;
    const std::shared_ptr<spdlog::logger> log_;
};

} // namespace velmora::otc
