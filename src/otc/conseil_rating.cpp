#include "otc/conseil_rating.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include <QMetaObject>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/json_text.h"
#include "core/threads.h"

namespace velmora::otc {

using nlohmann::json;
using nlohmann::ordered_json;

std::vector<json> limiter_conseils(const std::vector<json>& conseils)
{
    const auto kept = std::min(conseils.size(), MAX_CONSEILS_PAR_TYPE);
    return {conseils.begin(), conseils.begin() + static_cast<std::ptrdiff_t>(kept)};
}

RatingPost http_rating_post(std::shared_ptr<const core::HttpClient> http)
{
    return [http = std::move(http)](const std::string& url, const ordered_json& body, core::HttpTimeouts timeouts) {
        return http->send(core::json_text_post(url, core::dump_json(body), timeouts));
    };
}

ordered_json rating_record(const json& ordonnance_id, const json& num_pharma, const std::string& kind, int index,
                           int note)
{
    ordered_json record = ordered_json::object();
    record["ordonnance_id"] = ordered_json::parse(ordonnance_id.dump());
    record["num_pharma"] = ordered_json::parse(num_pharma.dump());
    record["type"] = kind;
    record["index"] = index;
    record["note"] = note;
    return record;
}

namespace {

enum class Attempt { Acknowledged, Refused, Failed };

Attempt attempt_once(const RatingPost& post, const std::string& url, const ordered_json& payload)
{
    try {
        const core::HttpResponse response
            = post(url, payload, {.connect_seconds = RATE_CONSEIL_TIMEOUT_S, .read_seconds = RATE_CONSEIL_TIMEOUT_S});
        if (response.error != core::HttpErrorKind::None || response.status >= 500 || response.status <= 0) {
            return Attempt::Failed;
        }
        if (response.status != 200) {
            return Attempt::Refused;
        }
        const json body = core::parse_json(response.body);
        if (body.is_discarded() || !body.is_object()) {
            return Attempt::Failed;
        }
        const auto status = body.find("status");
        return status != body.end() && *status == "success" ? Attempt::Acknowledged : Attempt::Refused;
    } catch (...) {
        return Attempt::Failed;
    }
}

} // namespace

bool envoyer_note(const RatingPost& post, const std::string& url, const ordered_json& payload)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Attempt outcome = attempt_once(post, url, payload);
        if (outcome != Attempt::Failed) {
            return outcome == Attempt::Acknowledged;
        }
    }
    return false;
}

bool ordonnance_disponible(const json& ordonnance_id)
{
    std::string text;
    if (ordonnance_id.is_string()) {
        text = ordonnance_id.get<std::string>();
    } else if (ordonnance_id.is_number_integer()) {
        text = ordonnance_id.dump();
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::any_of(text.begin(), text.end(), [](char c) { return c != '0'; });
}

// Everything the sender thread touches: it holds a share of it, so it stays valid after the client is gone.
struct RatingClient::State {
    struct Entry {
        QString kind;
        int index = 0;
        int sequence = 0;
        int note = 0;
    };

    State(std::string url_, RatingPost post_, json ordonnance_id_, json num_pharma_)
        : url(std::move(url_)), post(std::move(post_)), ordonnance_id(std::move(ordonnance_id_)),
          num_pharma(std::move(num_pharma_))
    {
    }

    const std::string url;
    const RatingPost post;
    const json ordonnance_id;
    const json num_pharma;

    std::mutex lock;
    std::deque<Entry> queue;
    bool running = false;
    int sequence = 0;

    // The client while it exists; results are emitted under this mutex, so the client's destructor waits for
    // an emission in progress and every later result is dropped.
    std::mutex owner_lock;
    RatingClient* owner = nullptr;
};

RatingClient::RatingClient(std::string url, RatingPost post, json ordonnance_id, json num_pharma, QObject* parent,
                           core::DetachedStarter start_sender, std::shared_ptr<spdlog::logger> log)
    : QObject(parent)
    , state_(std::make_shared<State>(std::move(url), std::move(post), std::move(ordonnance_id),
                                     std::move(num_pharma)))
    , available_(ordonnance_disponible(state_->ordonnance_id))
    , start_sender_(std::move(start_sender))
    , log_(log ? std::move(log) : core::logger("velmora"))
{
    state_->owner = this;
}

RatingClient::~RatingClient()
{
    const std::scoped_lock guard(state_->owner_lock);
    state_->owner = nullptr;
}

const std::string& RatingClient::url() const
{
    return state_->url;
}

int RatingClient::submit(const QString& kind, int index, int note)
{
    bool start = false;
    int sequence = 0;
    {
        const std::scoped_lock guard(state_->lock);
        sequence = ++state_->sequence;
        state_->queue.push_back({.kind = kind, .index = index, .sequence = sequence, .note = note});
        if (!state_->running) {
            state_->running = true;
            start = true;
        }
    }
    if (start) {
        const bool started = core::run_fail_open(
            log_, spdlog::level::warn,
            [this] {
                std::function<void()> body = [state = state_] { _send_pending(state); };
                if (start_sender_) {
                    start_sender_("conseil-rating", std::move(body));
                } else {
                    core::start_detached("conseil-rating", std::move(body));
                }
            },
            "[CONSEIL] envoi des notes non lanc\u00e9 : {}");
        if (!started) {
            _fail_waiting();
        }
    }
    return sequence;
}

void RatingClient::_fail_waiting()
{
    std::deque<State::Entry> waiting;
    {
        const std::scoped_lock guard(state_->lock);
        waiting.swap(state_->queue);
        state_->running = false;
    }
    // Queued, so that the caller holds the sequence number before the result arrives.
    for (const State::Entry& entry : waiting) {
        QMetaObject::invokeMethod(
            this, [this, entry] { Q_EMIT finished(entry.kind, entry.index, entry.sequence, entry.note, false); },
            Qt::QueuedConnection);
    }
}

void RatingClient::_send_pending(const std::shared_ptr<State>& state)
{
    for (;;) {
        std::optional<State::Entry> entry;
        {
            const std::scoped_lock guard(state->lock);
            if (state->queue.empty()) {
                state->running = false;
                return;
            }
            entry = state->queue.front();
            state->queue.pop_front();
        }
        const bool ok = envoyer_note(
            state->post, state->url,
            rating_record(state->ordonnance_id, state->num_pharma, entry->kind.toStdString(), entry->index,
                          entry->note));
        const std::scoped_lock guard(state->owner_lock);
        if (RatingClient* const owner = state->owner; owner != nullptr) {
            core::post_to_gui(owner, [owner, sent = std::move(*entry), ok] {
                Q_EMIT owner->finished(sent.kind, sent.index, sent.sequence, sent.note, ok);
            });
        }
    }
}

} // namespace velmora::otc
