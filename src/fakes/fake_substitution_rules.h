#pragma once

// The main server's substitution rules routes for the tests, on 127.0.0.1 over plain HTTP, on a server of their
// own or beside the other routes of a main server:
//
//   GET /chat/api/substitution-rules/           per channel (query "channel"); default {"status": "not_modified"},
//                                               or the answer set for the channels not served one by one
//   GET /chat/api/substitution-rules/version/   default {"versions": {}}
//
// Answers are scripted as exact JSON texts, so the key order of an ordered value is the order served. Every
// request is recorded.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* SUBSTITUTION_RULES_ROUTE = "/chat/api/substitution-rules/";
inline constexpr const char* SUBSTITUTION_VERSION_ROUTE = "/chat/api/substitution-rules/version/";

class FakeSubstitutionRules {
public:
    // On a server of its own.
    FakeSubstitutionRules();
    // On `server`, whose other routes stay as they are; the server must outlive this object.
    explicit FakeSubstitutionRules(FakeServer& server);
    ~FakeSubstitutionRules();

    FakeSubstitutionRules(const FakeSubstitutionRules&) = delete;
    FakeSubstitutionRules& operator=(const FakeSubstitutionRules&) = delete;

    // "http://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;

    // A "success" answer: status, version, enabled, settings, triggers, in this order.
    static nlohmann::ordered_json success(const std::string& version, const nlohmann::ordered_json& triggers,
                                          const nlohmann::ordered_json& settings = nlohmann::ordered_json::object(),
                                          const nlohmann::ordered_json& enabled = {{"violet", true}});

    // The standing answer of one channel's pull.
    void serve_channel(const std::string& channel, ScriptedAnswer answer);
    void serve_channel_json(const std::string& channel, const nlohmann::ordered_json& body, int status = 200);
    // The standing answer of every channel not served above.
    void serve_other_channels_json(const nlohmann::ordered_json& body);
    // The standing answer of the version route.
    void serve_versions(ScriptedAnswer answer);
    void serve_versions_json(const nlohmann::ordered_json& body, int status = 200);

    std::vector<RecordedRequest> pulls() const;
    // The "channel" of every pull received, in order.
    std::vector<std::string> pulled_channels() const;
    std::vector<RecordedRequest> heartbeats() const;
    // Forgets every request the server received, those of its other routes included.
    void clear_requests();

private:
    explicit FakeSubstitutionRules(std::unique_ptr<FakeServer> owned);

    // The channels' answers, shared with the route's handler on the server's thread.
    struct Channels {
        std::mutex mutex;
        std::map<std::string, ScriptedAnswer> answers;
        std::optional<ScriptedAnswer> others;

        ScriptedAnswer answer_to(const RecordedRequest& request);
    };

    const std::shared_ptr<Channels> channels_;
    // Null when the routes sit on a server given at construction.
    std::unique_ptr<FakeServer> owned_;
    FakeServer& server_;
};

} // namespace velmora::fakes
