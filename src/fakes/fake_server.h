#pragma once

// A scripted HTTP or HTTPS server on 127.0.0.1 (ephemeral port) for the tests of every server exchange. It
// runs cpp-httplib in its own thread from construction to destruction, answers each (method, path) as
// scripted (404 otherwise) and records every request it receives.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Response;
}

namespace velmora::fakes {

struct TestCertificate;

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct RecordedPart {
    std::string name;
    std::string content;
    std::string file_name;
    std::string content_type;
};

struct RecordedRequest {
    std::string method;
    std::string path;   // decoded, without the query
    std::string target; // as sent on the request line, query included
    NameValues query;   // decoded, in the order sent
    NameValues headers; // as received, plus cpp-httplib's REMOTE_ADDR, REMOTE_PORT, LOCAL_ADDR, LOCAL_PORT
    std::string body;
    std::vector<RecordedPart> parts; // multipart/form-data fields and files

    // Case-insensitive; the last value when a header repeats.
    std::optional<std::string> header(const std::string& name) const;
    std::optional<std::string> query_value(const std::string& name) const;
    const RecordedPart* part(const std::string& name) const;
    std::optional<nlohmann::json> json() const;
};

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    NameValues headers;
    // Waited before answering; cut short when the server shuts down.
    std::chrono::milliseconds delay{0};
    // When set, the headers announce the whole body but only its first `stall_after` bytes are sent; the
    // answer then stalls until the server shuts down, as a peer that hangs in the middle of its answer.
    std::optional<std::size_t> stall_after;
    // When set, the headers announce the whole body and it goes out one byte per `trickle_every`, until it is all
    // sent or the server shuts down: a peer slow enough that no read time-out ever fires.
    std::optional<std::chrono::milliseconds> trickle_every;

    static ScriptedAnswer json(const nlohmann::json& body, int status = 200);
    static ScriptedAnswer text(std::string body, int status = 200, std::string content_type = "text/plain");
    // A status with no body.
    static ScriptedAnswer empty(int status);
    ScriptedAnswer with_header(std::string name, std::string value) const;
    ScriptedAnswer delayed_by(std::chrono::milliseconds wait) const;
    // The answer stalls until the server shuts down or `release_stalled` is called.
    ScriptedAnswer stalling_after(std::size_t sent_bytes) const;
    ScriptedAnswer trickling(std::chrono::milliseconds every) const;
};

using AnswerHandler = std::function<ScriptedAnswer(const RecordedRequest&)>;

class FakeServer {
public:
    // Plain HTTP.
    FakeServer();
    // HTTPS with that certificate and key.
    explicit FakeServer(const TestCertificate& certificate);
    ~FakeServer();

    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing slash.
    std::string base_url() const;
    // base_url() followed by `path` (which begins with '/').
    std::string url(const std::string& path) const;
    int port() const { return port_; }

    // Scripts the standing answer of (method, path), replacing any earlier one.
    void answer(const std::string& method, const std::string& path, ScriptedAnswer answer);
    void answer_json(const std::string& method, const std::string& path, const nlohmann::json& body, int status = 200);
    // Computes the answer from the request, on the server's thread.
    void handle(const std::string& method, const std::string& path, AnswerHandler handler);
    // Computes the answer of every request no route is scripted for (404 when none is set).
    void handle_others(AnswerHandler handler);
    // Answers (method, path) with a redirect to `location` (absolute, or a path on this server).
    void redirect(const std::string& method, const std::string& path, const std::string& location, int status = 302);

    // Ends every stalled answer now, and those to come at once: their connections close before the whole body
    // was sent, as a hung peer that finally goes away.
    void release_stalled();

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& method, const std::string& path) const;
    std::size_t request_count() const;
    void clear_requests();

private:
    void start();
    void serve(const RecordedRequest& request, ScriptedAnswer& answer);
    void wait_interruptibly(std::chrono::milliseconds delay);
    // Sends the first bytes of `answer` and holds the rest back.
    void send_stalling(const ScriptedAnswer& answer, httplib::Response& response);
    // Sends `answer` one byte at a time, a pause before each.
    void send_trickling(const ScriptedAnswer& answer, httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    bool https_ = false;
    int port_ = 0;
    std::jthread thread_;

    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    bool stalls_released_ = false;
    std::map<std::pair<std::string, std::string>, AnswerHandler> routes_;
    AnswerHandler fallback_{};
    std::vector<RecordedRequest> requests_;
};

} // namespace velmora::fakes
