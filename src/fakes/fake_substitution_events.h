#pragma once

// The main server's route for substitution notices, POST "/chat/api/substitution-events/", on 127.0.0.1 over
// plain HTTP. It answers 200 {"ok": true} unless a test queues answers (served first, in order) or computes
// them from the request; every request is recorded with its JSON body.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* SUBSTITUTION_EVENTS_ROUTE = "/chat/api/substitution-events/";

class FakeSubstitutionEvents {
public:
    FakeSubstitutionEvents();
    ~FakeSubstitutionEvents();

    FakeSubstitutionEvents(const FakeSubstitutionEvents&) = delete;
    FakeSubstitutionEvents& operator=(const FakeSubstitutionEvents&) = delete;

    // "http://127.0.0.1:PORT": the main server's base address.
    std::string base_url() const;

    // The standing answer, computed from each request on the server's thread.
    void handle(AnswerHandler handler);
    // Served to the next request(s), in order, before the standing answer.
    void queue_answer(ScriptedAnswer answer);

    std::vector<RecordedRequest> requests() const;
    // The JSON bodies received, in order (null for a body that is not JSON).
    std::vector<nlohmann::json> bodies() const;

private:
    ScriptedAnswer answer_for(const RecordedRequest& request);

    mutable std::mutex mutex_;
    AnswerHandler standing_;
    std::deque<ScriptedAnswer> queued_;
    // Declared last: its thread stops before the state above goes away.
    std::unique_ptr<FakeServer> server_;
};

} // namespace velmora::fakes
