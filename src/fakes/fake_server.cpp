#include "fakes/fake_server.h"

#include <chrono>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "core/ascii.h"
#include "core/json_read.h"
#include "core/threads.h"
#include "fakes/test_certificates.h"

namespace velmora::fakes {

namespace {

// Runs in the listener thread: the connection threads it starts inherit the mask, so a write to a connection the
// client dropped gives an error instead of a SIGPIPE that would end the test process.
void block_broken_pipe_signal()
{
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

bool wait_until_listening(const httplib::Server& server)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// cpp-httplib keeps the request methods it accepts in a function-local static that the first request of the
// process builds. The connection threads that read it later pass its initialisation guard through an atomic load
// inside the library, which is not built for the thread sanitizer, so the runtime sees them read what another
// connection thread wrote with nothing ordering the two. One request served, and its server's threads joined,
// before the first fake server of the process starts its own orders that build before every connection thread.
void serve_first_request_of_the_process()
{
    static std::once_flag served;
    std::call_once(served, [] {
        httplib::Server server;
        server.set_keep_alive_timeout(1);
        server.Get("/", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
        const int port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            return;
        }
        std::jthread listener = core::start_thread("fake-first-serve", [&server](const std::stop_token&) {
            block_broken_pipe_signal();
            server.listen_after_bind();
        });
        if (wait_until_listening(server)) {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(5);
            client.set_read_timeout(5);
            client.Get("/");
        }
        server.stop();
        if (listener.joinable()) {
            listener.join();
        }
    });
}

bool same_header_name(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Decodes %XX escapes, and '+' as a space as form queries write it.
std::string decode_query_component(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && core::ascii_hex_value(text[i + 1])
                   && core::ascii_hex_value(text[i + 2])) {
            decoded
                += static_cast<char>(*core::ascii_hex_value(text[i + 1]) * 16 + *core::ascii_hex_value(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

NameValues ordered_query(const std::string& target)
{
    NameValues query;
    const auto question = target.find('?');
    if (question == std::string::npos) {
        return query;
    }
    const std::string text = target.substr(question + 1);
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('&', start), text.size());
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            query.emplace_back(decode_query_component(pair.substr(0, equals)),
                equals == std::string::npos ? std::string() : decode_query_component(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return query;
}

RecordedRequest record(const httplib::Request& request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.target = request.target;
    recorded.query = ordered_query(request.target);
    for (const auto& [name, value] : request.headers) {
        recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;
    for (const auto& [name, file] : request.files) {
        recorded.parts.push_back(RecordedPart{
            .name = file.name, .content = file.content, .file_name = file.filename, .content_type = file.content_type});
    }
    return recorded;
}

} // namespace

ScriptedAnswer ScriptedAnswer::json(const nlohmann::json& body, int status)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = body.dump();
    return answer;
}

ScriptedAnswer ScriptedAnswer::text(std::string body, int status, std::string content_type)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.content_type = std::move(content_type);
    return answer;
}

ScriptedAnswer ScriptedAnswer::empty(int status)
{
    return text({}, status, {});
}

ScriptedAnswer ScriptedAnswer::with_header(std::string name, std::string value) const
{
    ScriptedAnswer answer = *this;
    answer.headers.emplace_back(std::move(name), std::move(value));
    return answer;
}

ScriptedAnswer ScriptedAnswer::delayed_by(std::chrono::milliseconds wait) const
{
    ScriptedAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

ScriptedAnswer ScriptedAnswer::stalling_after(std::size_t sent_bytes) const
{
    ScriptedAnswer answer = *this;
    answer.stall_after = sent_bytes;
    return answer;
}

ScriptedAnswer ScriptedAnswer::trickling(std::chrono::milliseconds every) const
{
    ScriptedAnswer answer = *this;
    answer.trickle_every = every;
    return answer;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    std::optional<std::string> found;
    for (const auto& [header_name, value] : headers) {
        if (same_header_name(header_name, name)) {
            found = value;
        }
    }
    return found;
}

std::optional<std::string> RecordedRequest::query_value(const std::string& name) const
{
    for (const auto& [query_name, value] : query) {
        if (query_name == name) {
            return value;
        }
    }
    return std::nullopt;
}

const RecordedPart* RecordedRequest::part(const std::string& name) const
{
    for (const auto& recorded : parts) {
        if (recorded.name == name) {
            return &recorded;
        }
    }
    return nullptr;
}

std::optional<nlohmann::json> RecordedRequest::json() const
{
    auto parsed = core::parse_json(body);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

FakeServer::FakeServer()
    : server_(std::make_unique<httplib::Server>())
{
    start();
}

FakeServer::FakeServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.cert_path.c_str(), certificate.key_path.c_str()))
    , https_(true)
{
    start();
}

FakeServer::~FakeServer()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FakeServer::start()
{
    serve_first_request_of_the_process();
    if (!server_->is_valid()) {
        throw std::runtime_error("the fake server could not load its certificate");
    }
    // A client that keeps a connection open delays shutdown by this much at most.
    server_->set_keep_alive_timeout(1);
    const auto catch_all = [this](const httplib::Request& request, httplib::Response& response) {
        ScriptedAnswer answer;
        serve(record(request), answer);
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            response.set_header(name, value);
        }
        if (answer.stall_after) {
            send_stalling(answer, response);
        } else if (answer.trickle_every && !answer.body.empty()) {
            send_trickling(answer, response);
        } else if (!answer.body.empty() || !answer.content_type.empty()) {
            response.set_content(answer.body, answer.content_type);
        }
    };
    const std::string any_path = ".*";
    server_->Get(any_path, catch_all)
        .Post(any_path, catch_all)
        .Put(any_path, catch_all)
        .Patch(any_path, catch_all)
        .Delete(any_path, catch_all)
        .Options(any_path, catch_all);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the fake server could not bind a port on 127.0.0.1");
    }
    thread_ = core::start_thread("fake-server", [this](const std::stop_token&) {
        block_broken_pipe_signal();
        server_->listen_after_bind();
    });
    // The socket already accepts connections; stop() only works once the accept loop runs.
    if (!wait_until_listening(*server_)) {
        throw std::runtime_error("the fake server did not start listening");
    }
}

void FakeServer::serve(const RecordedRequest& request, ScriptedAnswer& answer)
{
    AnswerHandler handler;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        const auto route = routes_.find({request.method, request.path});
        if (route != routes_.end()) {
            handler = route->second;
        } else {
            handler = fallback_;
        }
    }
    try {
        answer = handler ? handler(request) : ScriptedAnswer::json({{"error", "not scripted"}}, 404);
    } catch (const std::exception& error) {
        answer = ScriptedAnswer::text(error.what(), 500);
    }
    wait_interruptibly(answer.delay);
}

void FakeServer::wait_interruptibly(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    stopping_changed_.wait_for(lock, delay, [this] { return stopping_; });
}

void FakeServer::send_stalling(const ScriptedAnswer& answer, httplib::Response& response)
{
    const auto sent = std::make_shared<const std::string>(answer.body.substr(0, *answer.stall_after));
    response.set_content_provider(answer.body.size(), answer.content_type,
        [this, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < sent->size()) {
                return sink.write(sent->data() + offset, sent->size() - offset);
            }
            // Returning false closes the connection, once the server goes away.
            std::unique_lock lock(mutex_);
            stopping_changed_.wait(lock, [this] { return stopping_ || stalls_released_; });
            return false;
        });
}

void FakeServer::send_trickling(const ScriptedAnswer& answer, httplib::Response& response)
{
    const auto body = std::make_shared<const std::string>(answer.body);
    const std::chrono::milliseconds every = *answer.trickle_every;
    response.set_content_provider(body->size(), answer.content_type,
        [this, body, every](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            {
                std::unique_lock lock(mutex_);
                if (stopping_changed_.wait_for(lock, every, [this] { return stopping_; })) {
                    return false; // closes the connection
                }
            }
            return sink.write(body->data() + offset, 1);
        });
}

void FakeServer::release_stalled()
{
    {
        const std::lock_guard lock(mutex_);
        stalls_released_ = true;
    }
    stopping_changed_.notify_all();
}

std::string FakeServer::base_url() const
{
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeServer::url(const std::string& path) const
{
    return base_url() + path;
}

void FakeServer::answer(const std::string& method, const std::string& path, ScriptedAnswer answer)
{
    handle(method, path, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void FakeServer::answer_json(const std::string& method, const std::string& path, const nlohmann::json& body, int status)
{
    answer(method, path, ScriptedAnswer::json(body, status));
}

void FakeServer::handle(const std::string& method, const std::string& path, AnswerHandler handler)
{
    const std::lock_guard lock(mutex_);
    routes_[{method, path}] = std::move(handler);
}

void FakeServer::handle_others(AnswerHandler handler)
{
    const std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

void FakeServer::redirect(const std::string& method, const std::string& path, const std::string& location, int status)
{
    const std::string target = location.starts_with("/") ? url(location) : location;
    answer(method, path, ScriptedAnswer::empty(status).with_header("Location", target));
}

std::vector<RecordedRequest> FakeServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeServer::requests_to(const std::string& method, const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    for (auto& request : requests()) {
        if (request.method == method && request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

std::size_t FakeServer::request_count() const
{
    const std::lock_guard lock(mutex_);
    return requests_.size();
}

void FakeServer::clear_requests()
{
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

} // namespace velmora::fakes
