#include "fakes/fake_pharmaml_history.h"

#include <utility>

namespace velmora::fakes {

FakePharmaMLHistory::FakePharmaMLHistory(std::string token)
    : token_(std::move(token))
    , standing_(ScriptedAnswer::json({{"ok", true}}))
    , server_(std::make_unique<FakeServer>())
{
    server_->handle("POST", PHARMAML_HISTORY_ROUTE, [this](const RecordedRequest& request) {
        return answer_for(request);
    });
}

FakePharmaMLHistory::~FakePharmaMLHistory()
{
    server_.reset();
}

std::string FakePharmaMLHistory::base_url() const
{
    return server_->base_url();
}

void FakePharmaMLHistory::answer(ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    standing_ = std::move(answer);
}

void FakePharmaMLHistory::queue_answer(ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(answer));
}

std::vector<RecordedRequest> FakePharmaMLHistory::requests() const
{
    return server_->requests_to("POST", PHARMAML_HISTORY_ROUTE);
}

std::vector<nlohmann::json> FakePharmaMLHistory::bodies() const
{
    std::vector<nlohmann::json> bodies;
    for (const auto& request : requests()) {
        bodies.push_back(request.json().value_or(nlohmann::json()));
    }
    return bodies;
}

bool FakePharmaMLHistory::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return received_ >= count; });
}

ScriptedAnswer FakePharmaMLHistory::answer_for(const RecordedRequest& request)
{
    ScriptedAnswer answer = ScriptedAnswer::json({{"detail", "invalid token"}}, 401);
    {
        const std::lock_guard lock(mutex_);
        if (request.header("X-Api-Token") == token_) {
            if (queued_.empty()) {
                answer = standing_;
            } else {
                answer = std::move(queued_.front());
                queued_.pop_front();
            }
        }
        ++received_;
    }
    arrived_.notify_all();
    return answer;
}

} // namespace velmora::fakes
