#include "fakes/fake_substitution_rules.h"

#include <utility>

#include "core/json_text.h"

namespace velmora::fakes {

FakeSubstitutionRules::FakeSubstitutionRules()
    : FakeSubstitutionRules(std::make_unique<FakeServer>())
{
}

FakeSubstitutionRules::FakeSubstitutionRules(FakeServer& server)
    : channels_(std::make_shared<Channels>()), server_(server)
{
    server_.handle("GET", SUBSTITUTION_RULES_ROUTE,
                   [channels = channels_](const RecordedRequest& request) { return channels->answer_to(request); });
    serve_versions_json({{"versions", nlohmann::ordered_json::object()}});
}

FakeSubstitutionRules::FakeSubstitutionRules(std::unique_ptr<FakeServer> owned)
    : FakeSubstitutionRules(*owned)
{
    owned_ = std::move(owned);
}

FakeSubstitutionRules::~FakeSubstitutionRules() = default;

std::string FakeSubstitutionRules::base_url() const
{
    return server_.base_url();
}

nlohmann::ordered_json FakeSubstitutionRules::success(const std::string& version,
                                                      const nlohmann::ordered_json& triggers,
                                                      const nlohmann::ordered_json& settings,
                                                      const nlohmann::ordered_json& enabled)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["status"] = "success";
    body["version"] = version;
    body["enabled"] = enabled;
    body["settings"] = settings;
    body["triggers"] = triggers;
    return body;
}

void FakeSubstitutionRules::serve_channel(const std::string& channel, ScriptedAnswer answer)
{
    const std::lock_guard lock(channels_->mutex);
    channels_->answers[channel] = std::move(answer);
}

void FakeSubstitutionRules::serve_channel_json(const std::string& channel, const nlohmann::ordered_json& body,
                                               int status)
{
    serve_channel(channel, ScriptedAnswer::text(core::dump_json(body, {.ensure_ascii = false}), status,
                                                "application/json"));
}

void FakeSubstitutionRules::serve_other_channels_json(const nlohmann::ordered_json& body)
{
    const std::lock_guard lock(channels_->mutex);
    channels_->others = ScriptedAnswer::text(core::dump_json(body, {.ensure_ascii = false}), 200, "application/json");
}

void FakeSubstitutionRules::serve_versions(ScriptedAnswer answer)
{
    server_.answer("GET", SUBSTITUTION_VERSION_ROUTE, std::move(answer));
}

void FakeSubstitutionRules::serve_versions_json(const nlohmann::ordered_json& body, int status)
{
    serve_versions(ScriptedAnswer::text(core::dump_json(body), status, "application/json"));
}

ScriptedAnswer FakeSubstitutionRules::Channels::answer_to(const RecordedRequest& request)
{
    const std::lock_guard lock(mutex);
    const auto found = answers.find(request.query_value("channel").value_or(""));
    if (found == answers.end()) {
        if (others) {
            return *others;
        }
        return ScriptedAnswer::text(R"({"status": "not_modified"})", 200, "application/json");
    }
    return found->second;
}

std::vector<RecordedRequest> FakeSubstitutionRules::pulls() const
{
    return server_.requests_to("GET", SUBSTITUTION_RULES_ROUTE);
}

std::vector<std::string> FakeSubstitutionRules::pulled_channels() const
{
    std::vector<std::string> channels;
    for (const RecordedRequest& request : pulls()) {
        channels.push_back(request.query_value("channel").value_or(""));
    }
    return channels;
}

std::vector<RecordedRequest> FakeSubstitutionRules::heartbeats() const
{
    return server_.requests_to("GET", SUBSTITUTION_VERSION_ROUTE);
}

void FakeSubstitutionRules::clear_requests()
{
    server_.clear_requests();
}

} // namespace velmora::fakes
