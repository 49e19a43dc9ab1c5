#pragma once

// The main server's PharmaML history route for the tests, on 127.0.0.1 over plain HTTP:
//
//   POST /chat/api/pharmaml-stock/history/     default 200 {"ok": true}
//
// A request without "X-Api-Token: <token>" is answered 401 {"detail": "invalid token"}. A test scripts the
// standing answer or queues answers served first, in order. Every request is recorded, and a test may wait
// for a number of requests to have arrived.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* FAKE_PHARMAML_TOKEN = "pml-device-token-51c2";
inline constexpr const char* PHARMAML_HISTORY_ROUTE = "/chat/api/pharmaml-stock/history/";

class FakePharmaMLHistory {
public:
    explicit FakePharmaMLHistory(std::string token = FAKE_PHARMAML_TOKEN);
    ~FakePharmaMLHistory();

    FakePharmaMLHistory(const FakePharmaMLHistory&) = delete;
    FakePharmaMLHistory& operator=(const FakePharmaMLHistory&) = delete;

    // "http://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    const std::string& token() const { return token_; }

    // The standing answer (replacing {"ok": true}).
    void answer(ScriptedAnswer answer);
    // Served to the next request(s) with a valid token, in order, before the standing answer.
    void queue_answer(ScriptedAnswer answer);

    // Every request received on the route, in order, and their JSON bodies (null for a body that is not JSON).
    std::vector<RecordedRequest> requests() const;
    std::vector<nlohmann::json> bodies() const;
    // True once `count` requests have arrived, false when `timeout` passed first.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    ScriptedAnswer answer_for(const RecordedRequest& request);

    const std::string token_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::size_t received_ = 0;
    ScriptedAnswer standing_;
    std::deque<ScriptedAnswer> queued_;
    // Declared last: its thread stops before the state above goes away.
    std::unique_ptr<FakeServer> server_;
};

} // namespace velmora::fakes
