#include "identity/vitale/worker.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

#include "identity/vitale/identity.h"

namespace velmora::identity::vitale {
namespace {

using ordered_json = nlohmann::ordered_json;

// A check of a reader event failed, or the reader broke its policy: the reader counts as failed.
class ReaderFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output refused a line: the service has closed its end of the pipe.
class OutputClosed : public std::runtime_error {
public:
    OutputClosed() : std::runtime_error("output_closed") {}
};

void emit(std::ostream& output, const ordered_json& message)
{
    // Compact, "," and ":" without blanks, every non-ASCII character escaped: each line is pure ASCII.
    output << message.dump(-1, ' ', true) << '\n';
    output.flush();
    if (!output) {
        throw OutputClosed();
    }
}

ordered_json ready_message()
{
    return {{"type", "ready"}, {"version", 1}, {"read_only", true}, {"shared_access", true}, {"leave_card", true}};
}

ordered_json unavailable_message(std::string_view code)
{
    return {{"type", "unavailable"}, {"code", code}};
}

// A generation is an integer (a boolean does not count) of at least 1.
ordered_json checked_generation(const nlohmann::json& event)
{
    const auto found = event.find("generation");
    if (found == event.end() || !found->is_number_integer()) {
        throw ReaderFailure("invalid_generation");
    }
    if (found->is_number_unsigned() ? found->get<std::uint64_t>() < 1 : found->get<std::int64_t>() < 1) {
        throw ReaderFailure("invalid_generation");
    }
    return *found;
}

ordered_json card_message(const nlohmann::json& event)
{
    const auto people = event.find("people");
    if (people == event.end() || !people->is_array() || people->empty() || people->size() > MAX_PEOPLE) {
        throw ReaderFailure("invalid_people");
    }
    ordered_json message{{"type", "card"}, {"generation", checked_generation(event)}};
    ordered_json records = ordered_json::array();
    for (const auto& entry : *people) {
        // Person::from_dict throws on an invalid entry: the reader counts as failed.
        records.push_back(Person::from_dict(entry).wire());
    }
    message["people"] = std::move(records);
    return message;
}

// The message a reader event becomes; nothing for "stop".
std::optional<ordered_json> message_for(const nlohmann::json& event)
{
    if (!event.is_object()) {
        throw ReaderFailure("invalid_event");
    }
    const auto type = event.find("type");
    const std::string kind = (type != event.end() && type->is_string()) ? type->get<std::string>() : std::string();
    if (kind == "card") {
        return card_message(event);
    }
    if (kind == "removed") {
        return ordered_json{{"type", "removed"}, {"generation", checked_generation(event)}};
    }
    if (kind == "stop") {
        return std::nullopt;
    }
    throw ReaderFailure("invalid_event");
}

void check_policy(const CardReader& reader)
{
    const ReaderPolicy policy = reader.policy();
    if (!policy.read_only || !policy.shared_access || !policy.leave_card) {
        throw ReaderFailure("reader_policy");
    }
}

// Closes the reader last on every path out of the worker, ignoring its errors.
struct ReaderCloser {
    std::unique_ptr<CardReader>& reader;

    ~ReaderCloser()
    {
        if (reader) {
            try {
                reader->close();
            } catch (...) {
            }
        }
    }
};

// The "vitale-control" thread: one blocking read of one byte; whether it yields a byte, the end of the stream or
// an error, it sets the stop event. It shares the stream and the stop event, so a read still blocked when the
// worker ends touches nothing that the worker's caller may destroy.
struct ControlWatch {
    std::shared_ptr<core::Event> done = std::make_shared<core::Event>();
    std::jthread thread;

    ControlWatch(std::shared_ptr<std::istream> control, std::shared_ptr<core::Event> stop)
    {
        thread = core::start_thread("vitale-control",
                                    [control = std::move(control), stop = std::move(stop), done = done](std::stop_token) {
                                        try {
                                            control->get();
                                        } catch (...) {
                                        }
                                        stop->set();
                                        done->set();
                                    });
        if (!thread.joinable()) {
            throw ReaderFailure("control_unavailable");
        }
    }

    ControlWatch(const ControlWatch&) = delete;
    ControlWatch& operator=(const ControlWatch&) = delete;

    ~ControlWatch()
    {
        // A read still blocked cannot be cut short: the thread is left to end with its stream or the process.
        if (done->is_set()) {
            thread.join();
        } else {
            thread.detach();
        }
    }
};

// Whether a control thread runs: when the caller passes a control stream or the official reader is in use.
bool watches_control(const WorkerOptions& options)
{
    return options.control || !options.reader_factory;
}

// The stream the control thread reads: the caller's, else the standard input.
std::shared_ptr<std::istream> control_stream(const WorkerOptions& options)
{
    if (options.control) {
        return options.control;
    }
    if (options.standard_input) {
        return options.standard_input();
    }
    // The standard input lives as long as the process: shared without an owner.
    return std::shared_ptr<std::istream>(std::shared_ptr<void>(), &std::cin);
}

// The polling loop, from the "ready" line on. Returns when the stop event is set or the reader says "stop".
void poll_until_stopped(CardReader& reader, std::ostream& output, const core::Clock& clock, const core::Event& stop)
{
    while (!stop.is_set()) {
        const double started = clock.monotonic();
        const std::optional<nlohmann::json> event = reader.poll(POLL_TIMEOUT_MS);
        if (stop.is_set()) {
            return;
        }
        if (!event) {
            emit(output, ordered_json{{"type", "heartbeat"}});
        } else {
            const auto message = message_for(*event);
            if (!message) {
                return;
            }
            emit(output, *message);
        }
        const double spent = core::elapsed_seconds(started, clock.monotonic());
        stop.wait(std::max(0.0, MIN_CYCLE_SECONDS - spent));
    }
}

} // namespace

std::unique_ptr<CardReader> official_reader()
{
    throw SdkUnavailable();
}

int run_vitale_worker(std::ostream& output, WorkerOptions options)
{
    const core::SystemClock system_clock;
    const core::Clock& clock = options.clock != nullptr ? *options.clock : system_clock;
    const auto stop = options.stop_event ? options.stop_event : std::make_shared<core::Event>();
    const ReaderFactory factory = options.reader_factory ? options.reader_factory : ReaderFactory(official_reader);

    std::unique_ptr<CardReader> reader;
    const ReaderCloser closer{reader};
    try {
        std::optional<ControlWatch> watch;
        try {
            reader = factory();
            if (!reader) {
                throw ReaderFailure("no_reader");
            }
            check_policy(*reader);
            if (watches_control(options)) {
                auto control = control_stream(options);
                if (!control) {
                    throw ReaderFailure("control_unavailable");
                }
                watch.emplace(std::move(control), stop);
            }
            emit(output, ready_message());
            poll_until_stopped(*reader, output, clock, *stop);
            return 0;
        } catch (const SdkUnavailable&) {
            emit(output, unavailable_message("sdk_missing"));
            return 0;
        } catch (const OutputClosed&) {
            throw;
        } catch (...) {
            emit(output, unavailable_message("reader_error"));
            return 1;
        }
    } catch (const OutputClosed&) {
        return 1;
    }
}

bool is_worker_command_line(int argc, const char* const* argv)
{
    for (int index = 1; index < argc; ++index) {
        if (argv[index] != nullptr && WORKER_ARGUMENT == argv[index]) {
            return true;
        }
    }
    return false;
}

} // namespace velmora::identity::vitale
