#include "fakes/fake_substitution_events.h"

#include <utility>

namespace velmora::fakes {

FakeSubstitutionEvents::FakeSubstitutionEvents()
    : standing_([](const RecordedRequest&) { return ScriptedAnswer::json({{"ok", true}}); })
    , server_(std::make_unique<FakeServer>())
{
    server_->handle("POST", SUBSTITUTION_EVENTS_ROUTE, [this](const RecordedRequest& request) {
        return answer_for(request);
    });
}

FakeSubstitutionEvents::~FakeSubstitutionEvents()
{
    server_.reset();
}

std::string FakeSubstitutionEvents::base_url() const
{
    return server_->base_url();
}

void FakeSubstitutionEvents::handle(AnswerHandler handler)
{
    const std::lock_guard lock(mutex_);
    standing_ = std::move(handler);
}

void FakeSubstitutionEvents::queue_answer(ScriptedAnswer answer)
{
    const std::lock_guard lock(mutex_);
    queued_.push_back(std::move(answer));
}

ScriptedAnswer FakeSubstitutionEvents::answer_for(const RecordedRequest& request)
{
    AnswerHandler handler;
    {
        const std::lock_guard lock(mutex_);
        if (!queued_.empty()) {
            ScriptedAnswer next = std::move(queued_.front());
            queued_.pop_front();
            return next;
        }
        handler = standing_;
    }
    return handler(request);
}

std::vector<RecordedRequest> FakeSubstitutionEvents::requests() const
{
    return server_->requests_to("POST", SUBSTITUTION_EVENTS_ROUTE);
}

std::vector<nlohmann::json> FakeSubstitutionEvents::bodies() const
{
    std::vector<nlohmann::json> result;
    for (const auto& request : requests()) {
        result.push_back(request.json().value_or(nlohmann::json()));
    }
    return result;
}

} // namespace velmora::fakes
