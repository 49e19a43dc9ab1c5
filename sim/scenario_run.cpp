#include "sim/scenario_run.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include <QStandardPaths>

#include "core/text_cap.h"
#include "platform/desk/desk_message_boxes.h"
#include "platform/desk/desk_spooler.h"
#include "sim/counter_desk.h"
#include "sim/counter_process.h"
#include "sim/identity_routes.h"
#include "sim/identity_sentinel.h"
#include "sim/log_file_lines.h"
#include "sim/loopback_trace.h"
#include "sim/message_queues.h"
#include "sim/outside_watch.h"
#include "sim/private_temp.h"
#include "sim/process_starts.h"
#include "sim/process_watch.h"
#include "sim/produced_documents.h"
#include "sim/runtime_dir.h"
#include "sim/sanitizer_paths.h"
#include "sim/session_clock.h"
#include "sim/shared_memory.h"
#include "sim/shell_calls.h"
#include "sim/sim_servers.h"
#include "sim/timeline.h"

namespace velmora::sim {

namespace {

constexpr std::chrono::milliseconds START_TIMEOUT{90000};
constexpr std::chrono::milliseconds STOP_TIMEOUT{30000};
// After the last step: time for the last pictures to be taken.
constexpr std::chrono::milliseconds SETTLE_TIME {1500};
constexpr const char* FINAL_LINE = "[STATS] Final:";
// The counter's lines of a window pictured when it shows and when an action changed it, and of the end of the
// pictures asked after a step.
constexpr std::array<std::string_view, 2> WINDOW_PICTURED_TAGS = {"[SIM] Window shown: ", "[SIM] Window changed: "};
constexpr const char* PICTURED_AFTER_LINE = "[SIM] Pictured after ";
// How long the pictures of a step may take to come (behind a click still looking for its button).
constexpr std::chrono::milliseconds PICTURES_TIMEOUT {15000};
// Where the trace of the counter's sends goes, in the run's output folder.
constexpr const char* LOOPBACK_TRACE_FILE = "loopback-trace.txt";
// How many of the files changed outside the session the timeline names.
constexpr std::size_t OUTSIDE_CHANGES_NAMED = 5;
// The counter's line of a step begun: what it shows, prints or writes from then on is that step's.
constexpr const char* STEP_LINE = "[SIM] Step ";
// The lines of the prescription the scan dialog writes: the one medicine the scenarios' analysis reads on it, so
// that a box of another medicine is one the prescription does not hold, as the basket check's alert says.
const std::vector<QString> SCANNED_LINES
    = {QStringLiteral("AMOXICILLINE 1G CPR 14 : 1 cp matin et soir pendant 7 jours")};

// How many of its first lines a counter that did not start has shown in the timeline.
constexpr std::size_t FIRST_LINES_SHOWN = 10;

// Polls (100 ms apart) between two looks for the documents the counter wrote.
constexpr int DOCUMENT_POLL_EVERY = 10;

// The name of step `index` (0-based) that its pictures carry.
std::string step_name(const ScenarioStep& step, std::size_t index)
{
    if (!step.name.empty()) {
        return step.name;
    }
    std::string number = std::to_string(index + 1);
    return "s" + std::string(number.size() < 2 ? 1 : 0, '0') + number;
}

void append_command(const std::filesystem::path& pictures, const std::string& line)
{
    std::ofstream(pictures / "clicks.txt", std::ios::app) << line << '\n';
}

// What the run watches between two reads of the counter's output: new requests on each server, new jobs on
// the spooler, and the windows the counter reports shown.
class Observer {
public:
    Observer(const SimServers& servers, const CounterDesk& desk, std::optional<std::string> printer,
             std::filesystem::path pictures, Timeline& timeline, RunReport& report)
        : servers_(servers), desk_(desk), printer_(std::move(printer)), pictures_(std::move(pictures)),
          timeline_(timeline), report_(report), log_file_(desk.data_dir() / COUNTER_LOG_FILE),
          shell_record_(desk.command_record()), documents_(desk.root(), pictures_, {desk.runtime_dir()})
    {
    }

    void on_line(const std::string& line)
    {
        // The counter begins a step: what came before is the step before's, the tickets and documents among it.
        if (const auto at = line.find(STEP_LINE); at != std::string::npos) {
            poll_spooler();
            poll_shell();
            flush_documents();
            step_ = line.substr(at + std::string_view(STEP_LINE).size());
            return;
        }
        for (const std::string_view tag : WINDOW_PICTURED_TAGS) {
            const auto at = line.find(tag);
            if (at == std::string::npos) {
                continue;
            }
            const std::string rest = line.substr(at + tag.size());
            const auto arrow = rest.find(" -> ");
            if (arrow != std::string::npos) {
                if (tag == WINDOW_PICTURED_TAGS[0]) {
                    report_.windows_shown.push_back(rest.substr(0, arrow));
                }
                report_.pictures.push_back(pictures_ / rest.substr(arrow + 4));
            }
        }
        if (const auto entry = timeline_entry_of(line)) {
            timeline_.note(entry->first, entry->second);
        }
    }

    void poll()
    {
        const auto requests = servers_.main_requests();
        for (; main_seen_ < requests.size(); ++main_seen_) {
            timeline_.note("asked", "main server: " + request_summary(requests[main_seen_]));
        }
        const std::size_t queries = servers_.eligibility_queries().size();
        for (; eligibility_seen_ < queries; ++eligibility_seen_) {
            timeline_.note("asked", "eligibility server: the patient's eligibilities (HTTPS, bearer token)");
        }
        const auto hds = servers_.hds_requests();
        for (; hds_seen_ < hds.size(); ++hds_seen_) {
            timeline_.note("asked", "health-data server: " + request_summary(hds[hds_seen_]));
        }
        poll_spooler();
        poll_shell();
        poll_documents();
        for (const std::string& line : log_file_.take_new()) {
            if (const auto entry = timeline_entry_of(line, LOG_FILE_TAGS)) {
                timeline_.note(entry->first, entry->second);
            }
        }
    }

private:
    void poll_documents()
    {
        // A look over the session's folders about once a second is soon enough for a picture.
        if (++polls_ % DOCUMENT_POLL_EVERY != 0) {
            return;
        }
        for (auto& produced : documents_.take_new(step_)) {
            timeline_.note("wrote", produced.what);
            for (auto& picture : produced.pictures) {
                report_.pictures.push_back(std::move(picture));
            }
        }
    }

public:
    // Every document written so far, pictured, whatever the poll's pace.
    void flush_documents()
    {
        polls_ = DOCUMENT_POLL_EVERY - 1;
        poll_documents();
    }

private:
    // The documents the counter opened or printed through the desk's shell, pictured under the step: what the
    // pharmacist saw in the reader, or what went to the office printer.
    void poll_shell()
    {
        for (const std::string& line : shell_record_.take_new()) {
            const auto call = shell_call_of(line);
            if (!call) {
                continue;
            }
            const bool printed = call->verb == "print";
            const std::string prefix
                = step_ + (printed ? "-printed-" : "-opened-") + std::to_string(++shell_documents_);
            std::vector<std::filesystem::path> pages;
            if (call->file.extension() == ".pdf" || call->file.extension() == ".PDF") {
                pages = render_pdf_pages(call->file, pictures_, prefix);
            }
            const std::string folder = call->file.parent_path().lexically_relative(desk_.root()).generic_string();
            timeline_.note(printed ? "printed" : "opened",
                           "the document in " + folder
                               + (printed ? " went to the default printer" : " opened in the reader") + " ("
                               + std::to_string(pages.size()) + " page(s) -> " + prefix + "-*.png)");
            report_.shell_documents.push_back(call->verb + " " + folder);
            for (auto& page : pages) {
                report_.pictures.push_back(std::move(page));
            }
        }
    }

    void poll_spooler()
    {
        if (!printer_) {
            return;
        }
        const auto jobs = platform::read_raw_jobs(desk_.spool_dir(), *printer_);
        for (const auto& job : jobs) {
            if (!job.completed || job.seq <= last_job_) {
                continue;
            }
            last_job_ = job.seq;
            PrintedTicket ticket = read_escpos(job.data);
            const std::string name = "ticket-" + std::to_string(report_.tickets.size() + 1) + "-" + step_;
            const std::filesystem::path picture = pictures_ / (name + ".png");
            ticket_picture(ticket).save(QString::fromStdString(picture.string()), "PNG");
            std::ofstream(pictures_ / (name + ".txt"), std::ios::binary) << ticket.text();
            report_.pictures.push_back(picture);
            std::string first;
            for (const auto& printed : ticket.lines) {
                if (!printed.text.empty()) {
                    first = printed.text;
                    break;
                }
            }
            timeline_.note("printed", name + " on \"" + *printer_ + "\" (" + std::to_string(ticket.lines.size())
                                          + " lines, first: \"" + first + "\") -> " + picture.filename().string());
            report_.tickets.push_back(std::move(ticket));
        }
    }

    const SimServers& servers_;
    const CounterDesk& desk_;
    const std::optional<std::string> printer_;
    const std::filesystem::path pictures_;
    Timeline& timeline_;
    RunReport& report_;
    std::size_t main_seen_ = 0;
    std::size_t eligibility_seen_ = 0;
    std::size_t hds_seen_ = 0;
    int last_job_ = 0;
    LogFileLines log_file_;
    LogFileLines shell_record_;
    int shell_documents_ = 0;
    ProducedDocuments documents_;
    std::string step_{"start"};
    int polls_ = 0;
};

// Asks the counter's window driver to picture every window that changed, under the step's name; waits for the
// pictures unless `between` is empty (the next line of the clicks file follows them in any case).
void picture_step(CounterProcess& counter, const std::filesystem::path& pictures, const std::string& name,
                  const std::function<void()>& between)
{
    if (!counter.running()) {
        return;
    }
    const std::size_t from = counter.lines().size();
    append_command(pictures, "\tpicture\t" + name);
    if (between) {
        counter.wait_for(PICTURED_AFTER_LINE + name, PICTURES_TIMEOUT, between, from);
    }
}

// The line of the clicks file that plays the step, for the actions the counter's window driver plays.
std::optional<std::string> driver_line(const ScenarioStep& step)
{
    const auto& a = step.arguments;
    if (step.action == "click" && a.contains("near")) {
        return "\tclick\t" + a.at("button").get<std::string>() + "\t" + a.at("near").get<std::string>();
    }
    if (step.action == "click") {
        return a.at("button").get<std::string>();
    }
    if (step.action == "type") {
        const char* command = a.value("enter", true) ? "\ttype\t" : "\tfill\t";
        return command + a.at("field").get<std::string>() + "\t" + a.at("text").get<std::string>();
    }
    if (step.action == "choose") {
        return "\tchoose\t" + a.at("field").get<std::string>() + "\t" + a.at("item").get<std::string>();
    }
    if (step.action == "fault") {
        return "\tfault";
    }
    return std::nullopt;
}

// Plays a step of the desk (every action but the window driver's).
void play_on_desk(const ScenarioStep& step, const Scenario& scenario, CounterDesk& desk,
                  const std::function<void(std::chrono::milliseconds)>& idle)
{
    const auto& a = step.arguments;
    if (step.action == "login") {
        desk.append_operator_login(a.value("code", 1LL), a.value("user_id", 1LL));
    } else if (step.action == "patient_arrives") {
        desk.show_billing_window(a.value("next", false) ? scenario.next_patient : scenario.patient);
    } else if (step.action == "patient_leaves") {
        desk.show_billing_window(std::nullopt);
    } else if (step.action == "open_scan_dialog") {
        desk.open_scan_dialog();
    } else if (step.action == "close_scan_dialog") {
        desk.close_scan_dialog();
    } else if (step.action == "scanned_pdf") {
        desk.write_scanned_prescription(a.at("file").get<std::string>(), scanned_prescription_pdf(SCANNED_LINES));
    } else if (step.action == "scan_barcode") {
        desk.scan_barcode(a.at("code").get<std::string>());
    } else if (step.action == "scan") {
        for (const auto& box : a.at("boxes")) {
            desk.append_scan(box.at("label").get<std::string>(), box.at("cip").get<std::string>(),
                             box.value("qty", 1LL));
            idle(std::chrono::milliseconds(700));
        }
    } else if (step.action == "validate_sale") {
        desk.open_delivery_control();
    } else if (step.action == "close_dialog") {
        desk.close_delivery_control();
    } else if (step.action == "pause") {
        idle(std::chrono::milliseconds(static_cast<long long>(a.at("seconds").get<double>() * 1000.0)));
    }
}

// The lines of the desk's record of the calls but those of the documents the design writes in the patient documents
// folders, opened or printed, whose paths name the patient by design (their names are checked as files).
std::string calls_off_the_documents(const CounterDesk& desk)
{
    std::string kept;
    LogFileLines record(desk.command_record());
    const auto folders = desk.patient_documents_folders();
    for (const std::string& line : record.take_new()) {
        const auto call = shell_call_of(line);
        if (!call || !is_design_document(call->file, folders)) {
            kept += line + "\n";
        }
    }
    return kept;
}

std::string where_windows_go(const std::optional<std::string>& platform)
{
    if (platform == HEADLESS_PLATFORM) {
        return "headless: the counter's windows are drawn off screen and pictured";
    }
    return "the counter's windows show on the display" + (platform ? " (Qt platform " + *platform + ")" : "");
}

std::string whole_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the engines that read PDFs' and images' text are there, for the timeline.
std::string engines_note()
{
    const bool pdftotext = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    const bool pdftoppm = !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
    const bool tesseract = !QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty();
    return std::string(pdftotext ? "every PDF's text read by pdftotext"
                                 : "pdftotext is not installed: no PDF's text is read")
        + (tesseract ? ", every image read by Tesseract" : ", Tesseract is not installed: no image is read")
        + (pdftotext && pdftoppm && tesseract
               ? ", every PDF page without text rendered by pdftoppm and read by Tesseract"
               : ", a PDF page without text is not read (pdftotext, pdftoppm or Tesseract missing)");
}

// Said of a file the counter wrote that another program still held at the end, which the watch could not read.
constexpr const char* UNREAD_HELD_FILE
    = " was written by the counter and still held open by another program at the end, "
      "no longer under that name: it could not be read";

// What a watch could tell of the folders it watched, for the timeline.
std::string watch_note(const OutsideWatch& watch, const OutsideWatch::Seen& seen)
{
    std::string note;
    if (!watch.watching()) {
        note = "inotify is not available: not watched";
    } else if (!watch.knows_writers()) {
        note = "fanotify is not available (it needs the administrator's capability): every file made or changed "
               "meanwhile is looked into and every entry's name checked, whoever made it";
    } else if (!watch.knows_makers()) {
        note = "fanotify tells who writes but not who makes an entry: the names of the files the counter wrote and "
               "of the folders above them made meanwhile are checked, and the contents of the files it wrote as "
               "each was closed, whoever closed it; the other programs' are left alone";
    } else {
        note = "fanotify tells who makes and who writes each entry: the names of the entries the counter made and "
               "the contents of the files it wrote as each was closed, whoever closed it, are checked; the other "
               "programs' are left alone";
    }
    if (seen.writes_lost) {
        note += "; the system dropped some writes or entries made it had to tell: not all of them were checked";
    } else if (seen.walked) {
        note += "; inotify dropped some of what it had to tell: the folders were walked for every entry changed since "
                "the watch began, each judged as if told";
    }
    if (seen.writers_unnamed > 0) {
        note += "; " + std::to_string(seen.writers_unnamed)
            + " writer(s) could not be named (gone, and the kernel's record of the processes started could not tell "
              "whose they were): their writes were taken for no one's";
    }
    for (const auto& file : seen.cut_short) {
        note += "; " + file.string() + " was not read to its end in the time one file may take";
    }
    for (const auto& file : seen.unread) {
        note += "; " + file.string() + UNREAD_HELD_FILE;
    }
    return note;
}

// The counter's own temporary folders (a mount namespace where the session's folders stand at the machine's shared
// temporary places), with what the run names passed through: the run's output, its scenario, the program (its build
// folder) and shipped files, the display's X socket folder, authority file and runtime folder, and the files and
// folders the sanitizers' options name (a suppression file, a folder of reports).
PrivateTemp::Made own_temp_folders(const RunOptions& options, const CounterDesk& desk,
                                   const CounterProcess::Environment& environment)
{
    if (options.subreaper.empty()) {
        return {.temp = nullptr, .refused = "the counter runs without velmora_sim_subreaper, which would enter it"};
    }
    std::vector<OwnPlace> places = session_own_places(desk.root());
    std::vector<std::filesystem::path> passed {std::filesystem::absolute(options.out_dir),
                                               std::filesystem::absolute(options.scenario_file),
                                               std::filesystem::absolute(options.program).parent_path(),
                                               std::filesystem::absolute(options.bundle_dir), "/tmp/.X11-unix"};
    for (const char* name : {"XAUTHORITY", RUNTIME_DIR_VARIABLE}) {
        const auto value = environment.find(name);
        if (value != environment.end() && value->second && !value->second->empty()) {
            passed.emplace_back(*value->second);
        }
    }
    // The counter's variables are the simulation's with the run's own over them.
    const platform::EnvironmentLookup inherited = platform::process_environment();
    const auto counter_s = [&environment, &inherited](const std::string& name) {
        const auto value = environment.find(name);
        return value != environment.end() ? value->second : inherited(name);
    };
    for (auto& path : sanitizer_paths(counter_s)) {
        passed.push_back(std::move(path));
    }
    return PrivateTemp::make(std::move(places), std::move(passed));
}

// The folders watched outside the session: where the counter has temporary folders of its own, the machine's shared
// ones are none of its places.
std::vector<std::filesystem::path> watched_outside(const PrivateTemp* own)
{
    std::vector<std::filesystem::path> folders = outside_folders(platform::process_environment());
    if (own != nullptr) {
        std::erase_if(folders, [own](const std::filesystem::path& folder) {
            return std::any_of(own->places().begin(), own->places().end(), [&folder](const OwnPlace& place) {
                const auto rest = folder.lexically_relative(place.place);
                return !rest.empty() && *rest.begin() != "..";
            });
        });
    }
    return folders;
}

} // namespace

std::filesystem::path counter_working_dir(const CounterDesk& desk)
{
    return desk.home_dir();
}

CounterProcess::Environment counter_environment(const RunOptions& options, const CounterDesk& desk,
                                                const SimServers& servers, const std::filesystem::path& pictures,
                                                const std::optional<QDateTime>& clock_start,
                                                const platform::EnvironmentLookup& inherited)
{
    CounterProcess::Environment environment{
        {"VELMORA_SIM_DESK", desk.desk_file().string()},
        {"VELMORA_DATA_DIR", options.bundle_dir.string()},
        {"VELMORA_BASE_API_URL", servers.main_url()},
        {"VELMORA_HDS_API_URL", servers.hds_url()},
        {"VELMORA_ELIGIBILITY_API_TOKEN", servers.eligibility_token()},
        {"VELMORA_DISCOVERY_PORT", std::to_string(servers.discovery_port())},
        {"VELMORA_SIM_WINDOWS_DIR", pictures.string()},
        {"QT_QPA_PLATFORM", options.counter_platform},
    };
    // Its runtime folder is the session's, but on a display, whose sockets live in the inherited one (watched as a
    // folder outside the session).
    environment[RUNTIME_DIR_VARIABLE]
        = runtime_dir_for(options.counter_platform == HEADLESS_PLATFORM || !inherited ? std::nullopt
                                                                                      : inherited(RUNTIME_DIR_VARIABLE),
                          desk.runtime_dir())
              .string();
    // Its temporary folder is the session's, as %TEMP% is under the local application data on Windows.
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        environment[name] = desk.temp_dir().string();
    }
    const auto inherited_value
        = [&inherited](const char* name) { return inherited ? inherited(name).value_or("") : std::string(); };
    // So are its home and the XDG folders a library writes in by default (configuration, data, state, cache).
    environment["HOME"] = desk.home_dir().string();
    environment["XDG_CONFIG_HOME"] = (desk.home_dir() / ".config").string();
    environment["XDG_DATA_HOME"] = (desk.home_dir() / ".local" / "share").string();
    environment["XDG_STATE_HOME"] = (desk.home_dir() / ".local" / "state").string();
    environment["XDG_CACHE_HOME"] = (desk.home_dir() / ".cache").string();
    // A display's authority stays where the session has it.
    if (const std::string authority = inherited_value("XAUTHORITY"); !authority.empty()) {
        environment["XAUTHORITY"] = authority;
    } else if (const std::string home = inherited_value("HOME");
               !home.empty() && std::filesystem::exists(std::filesystem::path(home) / ".Xauthority")) {
        environment["XAUTHORITY"] = (std::filesystem::path(home) / ".Xauthority").string();
    }
    if (clock_start) {
        if (const auto library = faketime_library()) {
            const std::string preload = inherited_value("LD_PRELOAD");
            environment["LD_PRELOAD"] = library->string() + (preload.empty() ? "" : ":" + preload);
            environment["FAKETIME"] = faketime_start(*clock_start);
            // The calendar only: the timers, waits and time-outs keep the machine's steady clock.
            environment["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
            // A sanitizer build checks that its runtime comes first among the libraries loaded.
            const std::string asan = inherited_value("ASAN_OPTIONS");
            environment["ASAN_OPTIONS"] = (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0";
        }
    }
    return environment;
}

int wait_scale_of(const std::optional<std::string>& value)
{
    constexpr int LARGEST = 10;
    if (!value || value->empty() || value->size() > 2
        || !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 1;
    }
    const int scale = std::stoi(*value);
    return scale >= 1 && scale <= LARGEST ? scale : 1;
}

bool loopback_trace_wanted(const std::optional<std::string>& value)
{
    return value != std::optional<std::string>("off");
}

std::string run_verdict(const RunReport& report, bool keep_running)
{
    const bool played = keep_running ? report.started
                                     : report.started && report.missed.empty() && !report.interrupted
            && report.exit_code == 0 && report.alive_at_end;
    if (report.identity_checked()) {
        return played ? "The scenario played to its end." : "The scenario did not play as written.";
    }
    std::string failed = "the identity check failed: ";
    if (!report.leaks.empty()) {
        failed += "the patient's identity is in " + std::to_string(report.leaks.size())
            + " place(s) where it must not be (the \"leak\" lines above)";
    }
    if (!report.unchecked.empty()) {
        failed += std::string(report.leaks.empty() ? "" : "; ") + "it could not look into "
            + std::to_string(report.unchecked.size()) + " place(s) (the \"unchecked\" lines above)";
    }
    return (played ? "The scenario played to its end, but " : "The scenario did not play as written, and ") + failed
        + ".";
}

RunReport run_scenario(const RunOptions& options)
{
    const Scenario scenario = load_scenario(options.scenario_file);
    RunReport report;
    report.title = scenario.title;

    std::error_code ignored;
    std::filesystem::remove_all(options.out_dir / "session", ignored);
    std::filesystem::remove_all(options.out_dir / "pictures", ignored);
    const std::filesystem::path pictures = options.out_dir / "pictures";
    std::filesystem::create_directories(pictures);
    // Marked as a simulation's output first: another run's watch outside its session leaves it out.
    std::ofstream(options.out_dir / SIM_OUTPUT_MARK) << "the output of a simulated counter's run\n";
    SessionClock clock(scenario.clock ? session_start_of(*scenario.clock) : std::nullopt);
    CounterDesk desk(options.out_dir / "session", scenario.station, scenario.printer, [&clock] { return clock.now(); });
    desk.install_program(scenario.release ? scenario.release->installed : DEFAULT_INSTALLED_RELEASE);
    report.data_dir = desk.data_dir();
    const SimServers servers(scenario);

    Timeline timeline(options.timeline);
    timeline.note("scenario", scenario.title);
    timeline.note("note", where_windows_go(options.counter_platform));
    if (clock.start()) {
        timeline.note("note",
                      faketime_library()
                          ? "the session's clock starts at "
                              + clock.start()->toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString()
                              + ", whatever the machine's date (the counter runs under libfaketime)"
                          : "libfaketime is not installed (Debian package libfaketime): the counter runs on "
                            "the machine's date, not the scenario's");
    }
    const std::string pharmacy_number = scenario.station.is_object() && scenario.station.contains("num_pharma")
            && scenario.station["num_pharma"].is_string()
        ? scenario.station["num_pharma"].get<std::string>()
        : std::string();
    const IdentitySentinel sentinel(scenario.patient, pharmacy_number);
    const std::optional<IdentitySentinel> next_sentinel = scenario.next_patient
        ? std::optional<IdentitySentinel>(std::in_place, *scenario.next_patient, pharmacy_number)
        : std::nullopt;
    const SentinelInputs session_policy {
        .folders = {desk.root()},
        .documents_folders = desk.patient_documents_folders(),
        .not_the_program_s = [&desk](const std::filesystem::path& file) { return desk.is_simulation_input(file); },
        .pharmacy_number = pharmacy_number,
        .desk_file = desk.desk_file()};
    const auto each_patient = [&sentinel, &next_sentinel](const auto& look) {
        std::vector<std::string> leaks = look(sentinel);
        if (next_sentinel) {
            for (std::string& leak : look(*next_sentinel)) {
                leaks.push_back(std::move(leak));
            }
        }
        return leaks;
    };
    // Whose each write is, on the kernel's record of the processes started from now on where it is kept: a helper of
    // the counter's that has ended by the time its write is read is still the counter's.
    const std::shared_ptr<ProcessStarts> starts = ProcessStarts::listen();
    const CounterProcess::Environment environment
        = counter_environment(options, desk, servers, pictures, clock.start());
    PrivateTemp::Made made_temp = own_temp_folders(options, desk, environment);
    const std::shared_ptr<const PrivateTemp> own_temp = std::move(made_temp.temp);
    timeline.note("note",
                  own_temp ? std::string("temporary folders: the counter and every process it starts have their own "
                                         "/tmp, /var/tmp and /dev/shm (session/private-temp, in a mount namespace of "
                                         "theirs): whatever stands there is the counter's, and the machine's are not "
                                         "watched")
                           : "temporary folders: the machine's (no mount namespace of the counter's own: "
                          + made_temp.refused
                          + "): /tmp, /var/tmp and /dev/shm are watched beside the machine's other programs");
    // Outside the session: the folders where a program writes its temporary files watched whole, and whatever the
    // counter writes anywhere else.
    OutsideWatch outside(
        watched_outside(own_temp.get()), {options.out_dir},
        [&each_patient](const std::filesystem::path& entry, bool name, std::string_view bytes) {
            return each_patient([&](const IdentitySentinel& one) {
                return one.leaks_in((name ? "the name of " : "") + entry.string(), bytes);
            });
        },
        OutsideWatch::Asked::makers, OutsideWatch::Writes::anywhere,
        WriterVerdicts(proc_process_stat(), starts, own_temp));
    // The session is watched the same way while the counter runs: what it wrote there and removed or rewrote before
    // the end is checked too, as the end-of-run look over the session judges it.
    std::vector<const IdentitySentinel*> sentinels {&sentinel};
    if (next_sentinel) {
        sentinels.push_back(&*next_sentinel);
    }
    OutsideWatch session_watch({desk.root()}, {}, session_look(sentinels, session_policy), OutsideWatch::Asked::makers,
                               OutsideWatch::Writes::in_folders, WriterVerdicts(proc_process_stat(), starts, own_temp),
                               LOOKED_INTO_MAX_BYTES);
    // The command lines and thread names of the counter's processes, which every account of the machine reads.
    ProcessWatch processes([&each_patient](const std::string& where, std::string_view text) {
        return each_patient([&](const IdentitySentinel& one) { return one.leaks_in("the " + where, text); });
    });
    Observer observer(servers, desk, scenario.printer, pictures, timeline, report);
    const auto interrupted = [&options] { return options.interrupted && options.interrupted(); };
    // The interrupts that came while the run played; one more ends the identity check where it is.
    const auto interrupts = [&options] { return options.interrupts ? options.interrupts() : std::size_t {0}; };
    std::size_t interrupts_played = 0;
    const auto check_interrupted = [&interrupts, &interrupts_played] { return interrupts() > interrupts_played; };
    // What the counter sends on loopback is traced where the machine allows it.
    const std::filesystem::path trace_file = options.out_dir / LOOPBACK_TRACE_FILE;
    std::filesystem::remove(trace_file, ignored);
    const bool trace_wanted = loopback_trace_wanted(platform::process_environment()(LOOPBACK_TRACE_VARIABLE));
    const std::optional<std::vector<std::string>> launcher = trace_wanted ? tracer_launcher(trace_file) : std::nullopt;
    CounterProcess counter(
        options.program.string(), environment, [&observer](const std::string& line) { observer.on_line(line); },
        interrupted,
        // A file written by a relative path lands in the session.
        counter_working_dir(desk), launcher.value_or(std::vector<std::string> {}), options.subreaper,
        own_temp ? own_temp->entry_path() : std::string(),
        own_temp ? own_temp->seen_from_outside("/dev/shm") : std::filesystem::path("/dev/shm"));
    const auto between = [&observer] { observer.poll(); };
    const auto idle = [&counter, &between, &interrupted](std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until && !interrupted()) {
            counter.pump(std::chrono::milliseconds(100));
            between();
        }
    };

    const int wait_scale = wait_scale_of(platform::process_environment()(WAIT_SCALE_VARIABLE));
    // The message queues there before the counter starts are the machine's.
    const std::optional<std::set<std::string>> queues_before = message_queue_names();
    clock.restart();
    const bool launched = counter.start();
    // The pipes the counter is started with, its output among them: the simulation's, read and checked as such.
    const std::set<std::string> output_pipes
        = launched && launcher ? held_pipes(counter.pid()) : std::set<std::string> {};
    outside.watch_writes_of(counter.pid());
    session_watch.watch_writes_of(counter.pid());
    processes.watch(counter.pid());
    report.started = launched && counter.wait_for(scenario.play_from, START_TIMEOUT, between);
    if (!report.started && interrupted()) {
        interrupts_played = interrupts();
        report.interrupted = true;
        timeline.note("interrupted", "the run was interrupted before the counter was running");
        report.exit_code = counter.stop(STOP_TIMEOUT);
    } else if (!report.started) {
        interrupts_played = interrupts();
        timeline.note("failed",
                      scenario.play_from == RUNNING_LINE ? std::string("the counter did not start")
                                                         : "the counter never showed \"" + scenario.play_from + "\"");
        // Why, as a pharmacist would have read it in the window of a start the lock stopped.
        const platform::DeskSource shown([&desk] { return std::optional<std::filesystem::path>(desk.desk_file()); });
        for (const platform::RecordedMessageBox& box : platform::recorded_message_boxes(*shown.current())) {
            timeline.note("showed", "a window \"" + box.title + "\": " + box.text);
        }
        // And as the counter said it, once ended (asked to quit if it still runs): its first lines (a program that
        // stops before its main, as a sanitizer's runtime that cannot read its options' files, says why there), then
        // how it ended.
        report.exit_code = counter.stop(STOP_TIMEOUT);
        const std::vector<std::string>& said = counter.lines();
        if (said.empty()) {
            timeline.note("said", "nothing (the counter wrote no line)");
        }
        for (std::size_t i = 0; i < said.size() && i < FIRST_LINES_SHOWN; ++i) {
            timeline.note("said", core::capped_for_log(said[i]));
        }
        if (said.size() > FIRST_LINES_SHOWN) {
            timeline.note("said",
                          "... " + std::to_string(said.size() - FIRST_LINES_SHOWN)
                              + " line(s) more in the counter's output");
        }
        timeline.note("ended", "the counter ended with status " + std::to_string(report.exit_code));
    } else {
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const ScenarioStep& step = scenario.steps[i];
            const std::string name = step_name(step, i);
            timeline.note("step", name + ": " + (step.say.empty() ? step.action : step.say));
            // What the counter shows, prints or writes is the step's from the moment the counter does its action:
            // what the step before brings until then keeps that step's name, and no line before it answers the
            // step's wait.
            std::size_t from_line = counter.lines().size();
            if (const auto line = driver_line(step)) {
                append_command(pictures, "\tstep\t" + name + "\t" + *line);
            } else {
                append_command(pictures, "\tstep\t" + name);
                if (counter.running()) {
                    counter.wait_for(STEP_LINE + name, PICTURES_TIMEOUT, between, from_line);
                }
                from_line = counter.lines().size();
                play_on_desk(step, scenario, desk, idle);
            }
            const double timeout_s = step.timeout_s * wait_scale;
            const bool seen = !step.wait_for
                || counter.wait_for(*step.wait_for,
                                    std::chrono::milliseconds(static_cast<long long>(timeout_s * 1000.0)), between,
                                    from_line);
            if (interrupted()) {
                report.interrupted = true;
                timeline.note("interrupted", "the run was interrupted during step " + std::to_string(i + 1));
                break;
            }
            // What the step changed is pictured under its name before the next step changes more. A next step
            // the window driver plays comes after the pictures anyway: no need to wait for them.
            const bool driver_next
                = seen && i + 1 < scenario.steps.size() && driver_line(scenario.steps[i + 1]).has_value();
            picture_step(counter, pictures, name, driver_next ? std::function<void()>() : between);
            if (!seen) {
                report.missed.push_back("step " + std::to_string(i + 1) + ": " + *step.wait_for);
                timeline.note("missed",
                              "not seen within " + std::to_string(static_cast<int>(timeout_s))
                                  + " s: " + *step.wait_for);
                // What follows builds on what was not seen: waiting for it would only stretch a failed run.
                if (i + 1 < scenario.steps.size()) {
                    timeline.note("skipped", std::to_string(scenario.steps.size() - i - 1) + " remaining step(s)");
                }
                break;
            }
        }
        // A first start's steps lead the counter through its wizard: by their end it must run.
        if (report.missed.empty() && !report.interrupted && !counter.seen(RUNNING_LINE)) {
            report.missed.push_back(std::string("after the last step: ") + RUNNING_LINE);
            timeline.note("missed", std::string("the counter never said \"") + RUNNING_LINE + "\"");
        }
        idle(SETTLE_TIME);
        observer.flush_documents();
        report.alive_at_end = counter.running();
        std::optional<int> ended;
        if (options.keep_running && report.alive_at_end && !report.interrupted) {
            timeline.note("note", "the counter keeps running; close it or press Ctrl-C to end");
            ended = counter.wait_for_end(between);
            if (!ended) {
                timeline.note("interrupted", "the run was interrupted while the counter kept running");
            }
        }
        interrupts_played = interrupts();
        if (!ended) {
            timeline.note("step", counter.running() ? "the session ends: the counter is asked to quit"
                                                    : "the counter is no longer running");
            // The hung routes let go once the counter is past its last line: its one-shot threads wake while
            // the counter lets go of what they may still touch.
            ended = counter.stop(STOP_TIMEOUT, FINAL_LINE, [&servers] { servers.release_stalled(); });
        }
        report.exit_code = *ended;
        between();
        timeline.note("ended", "the counter ended with status " + std::to_string(report.exit_code));
    }

    report.main_requests = servers.main_requests();
    report.hds_requests = servers.hds_requests();
    report.eligibility_requests = servers.eligibility_requests();
    report.eligibility_queries = servers.eligibility_queries().size();
    report.program_output = counter.output();

    outside.end_when(check_interrupted);
    session_watch.end_when(check_interrupted);
    OutsideWatch::Seen outside_seen = outside.finish();
    OutsideWatch::Seen session_seen = session_watch.finish();
    ProcessWatch::Seen processes_seen = processes.finish();
    timeline.note("note",
                  "processes: " + std::to_string(processes_seen.texts)
                      + " command line(s), environment(s) and thread name(s) of the counter's processes read "
                        "while they ran"
                      + (options.subreaper.empty()
                             ? " (the counter runs without velmora_sim_subreaper: a process it leaves running is "
                               "no longer its own, and what it writes is not looked into)"
                             : ", what the counter leaves running among them (it runs as a child subreaper)"));
    report.outside_changes = std::move(outside_seen.entries);
    timeline.note(
        "note",
        "outside the session: " + watch_note(outside, outside_seen)
            + (outside.knows_writers() ? "; so are the files the counter wrote anywhere else on the machine" : ""));
    timeline.note("note", "inside the session while the counter runs: " + watch_note(session_watch, session_seen));
    const std::string by_writer = starts
        ? std::string("known by the kernel's record of the processes started during the run (its process events), so "
                      "a helper of the counter's that ended before its write was read is still the counter's")
            + (starts->lost_some() ? "; the record lost some of what the kernel told" : "")
        : std::string("the kernel's record of the processes started is not kept (it needs the network "
                      "administrator's capability): a writer that ended before its write was read cannot be named, "
                      "and is counted and taken for no one's");
    timeline.note("note",
                  !outside.knows_writers()
                      ? std::string("writers: not told (fanotify is not available): every file made or changed in "
                                    "the watched folders is looked into, whoever wrote it")
                      : (own_temp ? "writers: a file written through a mount of the counter's own namespace is the "
                                    "counter's; any other writer is "
                                  : "writers: ")
                          + by_writer);
    if (!report.outside_changes.empty()) {
        std::string named;
        for (std::size_t i = 0; i < report.outside_changes.size() && i < OUTSIDE_CHANGES_NAMED; ++i) {
            named += (i == 0 ? ": " : ", ") + report.outside_changes[i].string();
        }
        timeline.note("note",
                      std::to_string(report.outside_changes.size())
                          + " entries made or changed outside the session meanwhile, checked as above" + named);
    }
    SentinelInputs inputs = session_policy;
    // What the session's watch read as the counter closed it and is still so: not read again.
    inputs.looked_into_as_is
        = [&session_watch](const std::filesystem::path& file) { return session_watch.looked_into_as_is(file); };
    inputs.texts = {{"the counter's output", report.program_output},
                    {"the desk's record of the programs and shell actions started", calls_off_the_documents(desk)}};
    timeline.note("note", std::string("readings: ") + engines_note());
    // What the counter's processes left in System V shared memory (QSharedMemory's, here).
    std::vector<std::pair<std::string, std::string>> segments = shared_memory_left(processes_seen.processes);
    timeline.note("note",
                  "shared memory: " + std::to_string(segments.size())
                      + " System V segment(s) made by the counter's processes left at the end, looked into");
    for (auto& segment : segments) {
        inputs.texts.push_back(std::move(segment));
    }
    // The POSIX message queues made meanwhile that the counter's processes held (another program's left alone).
    std::vector<std::pair<std::string, std::string>> queues = queues_before
        ? message_queues_made(*queues_before, processes_seen.queues)
        : std::vector<std::pair<std::string, std::string>> {};
    timeline.note("note",
                  queues_before ? "message queues: " + std::to_string(queues.size())
                          + " POSIX message queue(s) made during the run, held by the counter's processes and left "
                            "at the end, looked into"
                                : std::string("message queues: not listed (mounting their file system needs the "
                                              "administrator's capability)"));
    for (auto& queue : queues) {
        inputs.texts.push_back(std::move(queue));
    }
    if (launcher) {
        const std::vector<LoopbackSend> sends
            = loopback_sends(whole_file(trace_file), machine_addresses(), output_pipes);
        timeline.note("note", "loopback: " + loopback_note(sends, servers.http_ports()));
        for (auto& [where, bytes] : loopback_fields(sends, servers.http_ports())) {
            inputs.texts.emplace_back(std::move(where), std::move(bytes));
        }
        for (std::string& unread : loopback_unread(sends)) {
            report.unchecked.push_back(std::move(unread));
        }
        std::multiset<std::string> recorded;
        for (const auto* requests : {&report.main_requests, &report.eligibility_requests, &report.hds_requests}) {
            for (const auto& request : *requests) {
                recorded.insert(request.method + " " + request.target);
            }
        }
        for (auto& [where, bytes] : unrecorded_requests(sends, servers.http_ports(), std::move(recorded))) {
            inputs.texts.emplace_back(std::move(where), std::move(bytes));
        }
    } else {
        timeline.note("note",
                      std::string("loopback: not traced (")
                          + (trace_wanted ? "strace is not installed or may not trace here"
                                          : "turned off by " + std::string(LOOPBACK_TRACE_VARIABLE))
                          + "): of what the counter sends on loopback, only the servers' HTTP requests are seen");
    }
    for (const auto& request : report.main_requests) {
        inputs.requests.emplace_back(MAIN_SERVER, request);
    }
    for (const auto& request : report.eligibility_requests) {
        inputs.requests.emplace_back(ELIGIBILITY_SERVER, request);
    }
    for (const auto& request : report.hds_requests) {
        inputs.requests.emplace_back(HEALTH_DATA_SERVER, request);
    }
    // Interrupted by now, the look over the session is not begun; interrupted during it, it ends where it is.
    inputs.stop = check_interrupted;
    const bool check_cut = check_interrupted();
    report.leaks = check_cut ? std::vector<std::string> {} : identity_leaks(scenario.patient, inputs);
    if (scenario.next_patient && !check_cut) {
        for (std::string& leak : identity_leaks(*scenario.next_patient, inputs)) {
            report.leaks.push_back(std::move(leak));
        }
    }
    // What the session's watch saw of a file still there as it was at the end is the same leak: once.
    for (auto* found : {&outside_seen.leaks, &session_seen.leaks, &processes_seen.leaks}) {
        for (std::string& leak : *found) {
            if (std::find(report.leaks.begin(), report.leaks.end(), leak) == report.leaks.end()) {
                report.leaks.push_back(std::move(leak));
            }
        }
    }
    // A watch that could not read all the system told (its queues overflowed, or its end not reached in time), a
    // file not read to its end: what went unread may have held her.
    for (const auto& [where, seen] :
         {std::pair<const char*, const OutsideWatch::Seen*> {"outside the session", &outside_seen},
          {"inside the session while the counter ran", &session_seen}}) {
        if (seen->writes_lost) {
            report.unchecked.push_back(std::string(where)
                                       + ": the system dropped some writes or entries made it had to tell, or they "
                                         "could not all be read in time");
        }
        for (const auto& file : seen->cut_short) {
            report.unchecked.push_back(file.string() + " was not read to its end in the time one file may take");
        }
        for (const auto& file : seen->unread) {
            report.unchecked.push_back(file.string() + UNREAD_HELD_FILE);
        }
    }
    if (check_cut || check_interrupted() || outside_seen.interrupted || session_seen.interrupted) {
        report.interrupted = true;
        timeline.note("interrupted", "the run was interrupted during its identity check");
        report.unchecked.emplace_back(
            "the identity check was interrupted: what it had not read by then was not looked into");
    }
    for (const std::string& place : report.unchecked) {
        timeline.note("unchecked", place);
    }
    timeline.note("checked",
                  report.leaks.empty()
                      ? "the patient's name, first name, birth date and NIR (in every form and reading) appear "
                        "in no output, in no file of the session (its name or its contents) but the documents "
                        "the design writes, in no entry made outside it, and in no field of a request but "
                        "those that carry them by design"
                          + std::string(report.unchecked.empty() ? "" : ", where the check could look")
                      : std::to_string(report.leaks.size()) + " place(s) hold the patient's identity");
    for (const std::string& leak : report.leaks) {
        timeline.note("leak", leak);
    }
    return report;
}

} // namespace velmora::sim
