#pragma once

// The card worker: the counter program run a second time with "--vitale-worker", in which the Vitale card reader
// is driven. It has no window, no log, no file and no network access. It reads its control stream (its standard
// input: one byte read, or its end, stops it), polls the card reader, and writes one compact ASCII JSON object per
// line on its output: "ready" once the reader is open, then "heartbeat", "card" and "removed" events, and
// "unavailable" as the last line when the reader cannot be opened or fails. It never hands the card's raw
// identification data on, only validated person records.
//
// No reader adapter over the official Vitale SDK ships: the default reader factory fails with SdkUnavailable, so the
// delivered worker writes exactly {"type":"unavailable","code":"sdk_missing"} and ends with status 0.

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/threads.h"

namespace velmora::identity::vitale {

// The command-line argument that turns the counter program into the card worker, recognised anywhere.
inline constexpr std::string_view WORKER_ARGUMENT = "--vitale-worker";
// How long one poll of the reader may wait, and the shortest cycle of the worker's loop.
inline constexpr int POLL_TIMEOUT_MS = 500;
inline constexpr double MIN_CYCLE_SECONDS = 0.5;

// The card reader SDK is not present on this workstation.
class SdkUnavailable : public std::runtime_error {
public:
    SdkUnavailable() : std::runtime_error("sdk_missing") {}
};

// What a reader states about the way it uses the card reader; each must be true for the worker to use it.
struct ReaderPolicy {
    // It only reads identification data.
    bool read_only = false;
    // It opens the card reader in shared access, so other programs of the workstation keep using it.
    bool shared_access = false;
    // It leaves the card in place, untouched, when it closes (the LEAVE_CARD disposition).
    bool leave_card = false;
};

// A card reader driven by the worker, from one thread.
class CardReader {
public:
    virtual ~CardReader() = default;

    virtual ReaderPolicy policy() const = 0;

    // Waits at most timeout_ms and returns nothing when nothing happened, or one event map:
    //   {"type": "card", "people": [1 to 16 maps with "nom", "prenom", "birth_date" "YYYY-MM-DD"],
    //    "generation": integer of at least 1, new for each insertion};
    //   {"type": "removed", "generation": the generation of the card taken out};
    //   {"type": "stop"}: the worker ends normally.
    // May throw: any error counts as a reader failure.
    virtual std::optional<nlohmann::json> poll(int timeout_ms) = 0;

    // Releases the card reader; called once at the end. May throw; its errors are ignored.
    virtual void close() = 0;
};

// Creates the reader; throws SdkUnavailable when the SDK is absent, anything else on a reader failure.
using ReaderFactory = std::function<std::unique_ptr<CardReader>()>;

// The reader over the official Vitale SDK, which is not part of this release: always throws SdkUnavailable.
std::unique_ptr<CardReader> official_reader();

struct WorkerOptions {
    // The official reader when empty.
    ReaderFactory reader_factory{};
    // The control stream: one byte read from it, or its end, stops the worker. The control thread shares it,
    // because a read still blocked when the worker ends cannot be cut short and goes on after the call. Nothing:
    // the standard input when the official reader is in use; with another reader, no control thread runs and
    // only the reader's "stop" (or the stop event) ends the loop.
    std::shared_ptr<std::istream> control{};
    // The process's standard input, asked for only in the case above; std::cin when empty.
    std::function<std::shared_ptr<std::istream>()> standard_input{};
    // Paces the loop on its monotonic time; the system's clock when null. Must outlive the call.
    const core::Clock* clock = nullptr;
    // The stop event, set when the control stream yields a byte or ends; a fresh one when empty. The host may set
    // it to stop the worker as well.
    std::shared_ptr<core::Event> stop_event{};
};

// Runs the card worker until its control stream yields a byte or ends, the reader reports "stop", or the reader
// fails, and returns the exit status: 0 for a normal end or a missing SDK, 1 for a reader failure or a failed
// write. The control stream is read by the background thread "vitale-control", started once the reader is open;
// when the worker ends otherwise while that read still blocks, the thread is left behind with its share of the
// stream. Lines go to output, flushed one by one.
int run_vitale_worker(std::ostream& output, WorkerOptions options = {});

// True when the command line holds "--vitale-worker" anywhere after the program name.
bool is_worker_command_line(int argc, const char* const* argv);

} // namespace velmora::identity::vitale
