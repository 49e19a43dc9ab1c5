#include "platform/desk/desk_spooler.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include <QByteArray>

#include "core/files.h"
#include "core/folder_entries.h"
#include "core/json_read.h"
#include "core/system_failure.h"
#include "platform/win_error.h"

namespace velmora::platform {

namespace {

constexpr int ERROR_CAN_NOT_COMPLETE = 1003;

bool same_name(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

template <typename Integer>
Integer integer_or(const nlohmann::json& object, const char* key, Integer fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? static_cast<Integer>(it->get<std::int64_t>()) : fallback;
}

double number_or(const nlohmann::json& object, const char* key, double fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

std::map<std::string, int, std::less<>> failures_of(const nlohmann::json& object)
{
    std::map<std::string, int, std::less<>> failures;
    const auto it = object.find("fail");
    if (it == object.end() || !it->is_object()) {
        return failures;
    }
    for (const auto& [call, code] : it->items()) {
        if (code.is_number_integer()) {
            failures[call] = code.get<int>();
        }
    }
    return failures;
}

DeskPrinterCaps caps_of(const nlohmann::json& object)
{
    DeskPrinterCaps caps;
    const auto it = object.find("caps");
    if (it == object.end() || !it->is_object()) {
        return caps;
    }
    caps.dpi_x = integer_or(*it, "dpi_x", caps.dpi_x);
    caps.dpi_y = integer_or(*it, "dpi_y", caps.dpi_y);
    caps.horzres = integer_or(*it, "horzres", caps.horzres);
    caps.vertres = integer_or(*it, "vertres", caps.vertres);
    caps.horzsize = integer_or(*it, "horzsize", caps.horzsize);
    caps.physical_offset_x = integer_or(*it, "physical_offset_x", caps.physical_offset_x);
    caps.physical_offset_y = integer_or(*it, "physical_offset_y", caps.physical_offset_y);
    caps.physical_width = integer_or(*it, "physical_width", caps.physical_width);
    return caps;
}

std::optional<DevMode> devmode_of(const nlohmann::json& object, std::optional<DevMode> fallback)
{
    const auto it = object.find("devmode");
    if (it == object.end()) {
        return fallback;
    }
    if (it->is_boolean()) {
        return it->get<bool>() ? fallback.value_or(DevMode{}) : std::optional<DevMode>();
    }
    if (!it->is_object()) {
        return fallback;
    }
    const DevMode base = fallback.value_or(DevMode{});
    return DevMode{integer_or(*it, "paper_size", base.paper_size), integer_or(*it, "paper_length", base.paper_length),
        integer_or(*it, "fields", base.fields)};
}

std::vector<DeskJob> jobs_of(const nlohmann::json& object)
{
    std::vector<DeskJob> jobs;
    const auto it = object.find("jobs");
    if (it == object.end() || !it->is_array()) {
        return jobs;
    }
    for (const auto& entry : *it) {
        if (!entry.is_object()) {
            continue;
        }
        const auto document = entry.find("document");
        jobs.push_back({integer_or<std::uint32_t>(entry, "id", 0), integer_or<std::uint32_t>(entry, "status", 0),
            document != entry.end() && document->is_string() ? document->get<std::string>() : std::string()});
    }
    return jobs;
}

DeskPrinter printer_of(const nlohmann::json& entry)
{
    DeskPrinter printer;
    printer.name = entry.at("name").get<std::string>();
    printer.status = integer_or<std::uint32_t>(entry, "status", 0);
    printer.attributes = integer_or<std::uint32_t>(entry, "attributes", 0);
    printer.jobs = jobs_of(entry);
    printer.caps = caps_of(entry);
    printer.devmode = devmode_of(entry, printer.devmode);
    printer.paper_width_delay_s = number_or(entry, "paper_width_delay_s", 0.0);
    if (const auto it = entry.find("escape_result"); it != entry.end() && it->is_number_integer()) {
        printer.escape_result = it->get<int>();
    }
    printer.failures = failures_of(entry);
    return printer;
}

std::filesystem::path spool_root_of(const Desk& desk)
{
    std::filesystem::path base;
    if (desk.file) {
        base = desk.file->parent_path();
    } else {
        std::error_code error;
        base = std::filesystem::temp_directory_path(error) / "velmora-desk";
        if (error) {
            throw core::SystemFailure(error, "impossible de trouver le dossier temporaire");
        }
    }
    const nlohmann::json spooler = desk.section("spooler");
    if (spooler.is_object()) {
        const auto it = spooler.find("folder");
        if (it != spooler.end() && it->is_string() && !it->get<std::string>().empty()) {
            const std::filesystem::path folder(it->get<std::string>());
            return folder.is_absolute() ? folder : base / folder;
        }
    }
    return base / "spool";
}

// A printer handle of the folder spooler. The desk is read again at every call, so a test may change the printer
// (its failures, its job statuses) while the handle is open.
class DeskPrinterHandle final : public PrinterHandle {
public:
    DeskPrinterHandle(std::shared_ptr<const DeskSource> desk, std::string name)
        : desk_(std::move(desk))
        , name_(std::move(name))
    {
        const DeskPrinters printers = parse_desk_printers(*desk_->current());
        const DeskPrinter* printer = printers.find(name_);
        if (printer == nullptr) {
            throw WinError(WIN_ERROR_INVALID_PRINTER_NAME, "OpenPrinter: the printer name is invalid");
        }
        spool_detail::throw_if_injected(*printer, "open");
        name_ = printer->name;
        root_ = printers.spool_root;
        spool_detail::append_event(root_, name_, {{"event", "open"}});
    }

    ~DeskPrinterHandle() override
    {
        try {
            spool_detail::append_event(root_, name_, {{"event", "close"}});
        } catch (...) {
            // ClosePrinter never fails towards its caller.
        }
    }

    DeskPrinterHandle(const DeskPrinterHandle&) = delete;
    DeskPrinterHandle& operator=(const DeskPrinterHandle&) = delete;

    PrinterInfo2 info2() override
    {
        const DeskPrinter printer = current("info2");
        return {printer.status, printer.attributes,
            static_cast<std::uint32_t>(printer_queue(printer, root_).size()), printer.devmode};
    }

    std::vector<JobInfo1> enum_jobs(std::uint32_t first, std::uint32_t count) override
    {
        const DeskPrinter printer = current("enum_jobs");
        const std::vector<JobInfo1> queue = printer_queue(printer, root_);
        if (first >= queue.size()) {
            return {};
        }
        const auto begin = queue.begin() + first;
        return {begin, begin + std::min<std::size_t>(count, queue.end() - begin)};
    }

    void delete_job(std::uint32_t job_id) override
    {
        const DeskPrinter printer = current("delete_job", std::to_string(job_id));
        const std::vector<JobInfo1> queue = printer_queue(printer, root_);
        if (std::none_of(queue.begin(), queue.end(), [&](const JobInfo1& job) { return job.job_id == job_id; })) {
            throw WinError(WIN_ERROR_INVALID_PARAMETER, "SetJob: no such job");
        }
        spool_detail::append_event(root_, name_, {{"event", "delete_job"}, {"job_id", job_id}});
    }

    void start_doc(const std::string& doc_name, const std::string& datatype) override
    {
        current("start_doc");
        if (job_) {
            throw WinError(ERROR_CAN_NOT_COMPLETE, "StartDocPrinter: a document is already started");
        }
        const auto folder = printer_spool_folder(root_, name_) / "raw";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        RawJobRecord job;
        job.seq = spool_detail::allocate_sequence(folder, ".job.json");
        job.job_id = RAW_JOB_ID_BASE + static_cast<std::uint32_t>(job.seq);
        job.document = doc_name;
        job.datatype = datatype;
        job_ = job;
        save();
    }

    void start_page() override
    {
        current("start_page");
        require_doc("StartPagePrinter");
        ++job_->pages;
        save();
    }

    void write(std::string_view bytes) override
    {
        current("write");
        require_doc("WritePrinter");
        job_->data.append(bytes);
        save();
    }

    void end_page() override
    {
        current("end_page");
        require_doc("EndPagePrinter");
    }

    void end_doc() override
    {
        current("end_doc");
        require_doc("EndDocPrinter");
        job_->completed = true;
        save();
        job_.reset();
    }

private:
    DeskPrinter current(std::string_view call, std::optional<std::string> detail = {}) const
    {
        const DeskPrinters printers = parse_desk_printers(*desk_->current());
        const DeskPrinter* printer = printers.find(name_);
        if (printer == nullptr) {
            throw WinError(WIN_ERROR_INVALID_HANDLE, std::string(call) + ": the printer is gone");
        }
        spool_detail::throw_if_injected(*printer, call, detail ? std::optional<std::string_view>(*detail) : std::nullopt);
        return *printer;
    }

    void require_doc(const char* call) const
    {
        if (!job_) {
            throw WinError(ERROR_CAN_NOT_COMPLETE, std::string(call) + ": no document started");
        }
    }

    void save() const
    {
        const QByteArray data = QByteArray::fromRawData(job_->data.data(), static_cast<qsizetype>(job_->data.size()));
        const nlohmann::json record = {{"job_id", job_->job_id}, {"document", job_->document},
            {"datatype", job_->datatype}, {"data_base64", data.toBase64().toStdString()}, {"pages", job_->pages},
            {"completed", job_->completed}};
        const auto path = printer_spool_folder(root_, name_) / "raw" / (std::to_string(job_->seq) + ".job.json");
        if (!core::unheld::write_file_atomic(path, record.dump(2))) {
            throw WinError(ERROR_CAN_NOT_COMPLETE, "the spool folder cannot be written");
        }
    }

    std::shared_ptr<const DeskSource> desk_;
    std::string name_;
    std::filesystem::path root_;
    std::optional<RawJobRecord> job_;
};

} // namespace

std::optional<int> DeskPrinter::failure(std::string_view call, std::optional<std::string_view> detail) const
{
    if (detail) {
        const std::string key = std::string(call) + ":" + std::string(*detail);
        if (const auto it = failures.find(key); it != failures.end()) {
            return it->second;
        }
    }
    if (const auto it = failures.find(call); it != failures.end()) {
        return it->second;
    }
    return std::nullopt;
}

const DeskPrinter* DeskPrinters::find(std::string_view name) const
{
    const auto it = std::find_if(
        printers.begin(), printers.end(), [&](const DeskPrinter& printer) { return same_name(printer.name, name); });
    return it == printers.end() ? nullptr : &*it;
}

DeskPrinters parse_desk_printers(const Desk& desk)
{
    DeskPrinters result;
    result.spool_root = spool_root_of(desk);
    const nlohmann::json section = desk.section("printers");
    if (!section.is_object()) {
        return result;
    }
    if (const auto it = section.find("default_printer"); it != section.end() && it->is_string()) {
        result.default_printer = it->get<std::string>();
    }
    result.failures = failures_of(section);
    if (const auto it = section.find("list"); it != section.end() && it->is_array()) {
        for (const auto& entry : *it) {
            const bool named = entry.is_object() && entry.contains("name") && entry.at("name").is_string();
            if (named) {
                result.printers.push_back(printer_of(entry));
            }
        }
    }
    return result;
}

std::string spool_folder_name(std::string_view printer_name)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : printer_name) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == ' ';
        if (kept) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out.empty() ? std::string("%") : out;
}

std::filesystem::path printer_spool_folder(const std::filesystem::path& spool_root, std::string_view printer_name)
{
    return spool_root / spool_folder_name(printer_name);
}

std::vector<RawJobRecord> read_raw_jobs(const std::filesystem::path& spool_root, std::string_view printer_name)
{
    std::vector<RawJobRecord> jobs;
    const auto folder = printer_spool_folder(spool_root, printer_name) / "raw";
    // A folder not made yet, or one being written, reads as no job so far.
    for (const core::FolderEntry& entry : core::folder_entries(folder).value_or(std::vector<core::FolderEntry>())) {
        const std::string& file = entry.name;
        constexpr std::string_view SUFFIX = ".job.json";
        if (file.size() <= SUFFIX.size() || !file.ends_with(SUFFIX)) {
            continue;
        }
        const auto record = core::read_json_file(entry.path);
        if (!record || !record->is_object()) {
            continue; // a job being created
        }
        RawJobRecord job;
        job.seq = std::atoi(file.c_str());
        job.job_id = record->value("job_id", std::uint32_t{0});
        job.document = record->value("document", std::string());
        job.datatype = record->value("datatype", std::string());
        job.data = QByteArray::fromBase64(QByteArray::fromStdString(record->value("data_base64", std::string())))
                       .toStdString();
        job.pages = record->value("pages", 0);
        job.completed = record->value("completed", false);
        jobs.push_back(std::move(job));
    }
    std::sort(jobs.begin(), jobs.end(), [](const RawJobRecord& a, const RawJobRecord& b) { return a.seq < b.seq; });
    return jobs;
}

std::vector<SpoolEvent> read_spool_events(const std::filesystem::path& spool_root, std::string_view printer_name)
{
    std::vector<SpoolEvent> events;
    std::ifstream in(printer_spool_folder(spool_root, printer_name) / "events.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        const auto event = core::parse_json(line);
        if (!event.is_object() || !event.contains("event")) {
            continue;
        }
        SpoolEvent parsed{event.value("event", std::string()), std::nullopt};
        if (event.contains("job_id") && event.at("job_id").is_number_integer()) {
            parsed.job_id = event.at("job_id").get<std::uint32_t>();
        }
        events.push_back(std::move(parsed));
    }
    return events;
}

int open_printer_handles(const std::vector<SpoolEvent>& events)
{
    const auto count = [&](std::string_view name) {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [&](const SpoolEvent& e) { return e.event == name; }));
    };
    return count("open") - count("close");
}

std::vector<JobInfo1> printer_queue(const DeskPrinter& printer, const std::filesystem::path& spool_root)
{
    std::set<std::uint32_t> deleted;
    for (const auto& event : read_spool_events(spool_root, printer.name)) {
        if (event.event == "delete_job" && event.job_id) {
            deleted.insert(*event.job_id);
        }
    }
    std::vector<JobInfo1> queue;
    std::set<std::uint32_t> listed;
    for (const auto& job : printer.jobs) {
        listed.insert(job.id);
        if (!deleted.contains(job.id)) {
            queue.push_back({job.id, job.status, job.document});
        }
    }
    for (const auto& job : read_raw_jobs(spool_root, printer.name)) {
        if (job.completed && !listed.contains(job.job_id) && !deleted.contains(job.job_id)) {
            queue.push_back({job.job_id, 0, job.document});
        }
    }
    return queue;
}

namespace spool_detail {

int allocate_sequence(const std::filesystem::path& folder, std::string_view suffix)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int seq = 1;; ++seq) {
        const auto path = folder / (std::to_string(seq) + std::string(suffix));
        // "x": created only when absent, so two writers never take the same number.
        if (std::FILE* file = std::fopen(path.c_str(), "wx")) {
            std::fclose(file);
            return seq;
        }
        if (!std::filesystem::exists(path, ec)) {
            throw WinError(ERROR_CAN_NOT_COMPLETE, "the spool folder cannot be written");
        }
    }
}

void append_event(const std::filesystem::path& spool_root, std::string_view printer_name, const nlohmann::json& event)
{
    const auto folder = printer_spool_folder(spool_root, printer_name);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // One write of a short line in append mode: lines of concurrent writers do not interleave.
    const std::string line = event.dump() + "\n";
    if (std::FILE* file = std::fopen((folder / "events.jsonl").c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

void throw_if_injected(const DeskPrinter& printer, std::string_view call, std::optional<std::string_view> detail)
{
    if (const auto code = printer.failure(call, detail)) {
        throw WinError(*code, std::string(call) + " failed on " + printer.name + " (injected)");
    }
}

} // namespace spool_detail

DeskSpooler::DeskSpooler(std::shared_ptr<const DeskSource> desk) : desk_(std::move(desk)) {}

std::vector<std::string> DeskSpooler::enum_printers()
{
    const DeskPrinters printers = parse_desk_printers(*desk_->current());
    if (const auto it = printers.failures.find("enum_printers"); it != printers.failures.end()) {
        throw WinError(it->second, "EnumPrinters failed (injected)");
    }
    std::vector<std::string> names;
    for (const auto& printer : printers.printers) {
        names.push_back(printer.name);
    }
    return names;
}

std::optional<std::string> DeskSpooler::default_printer()
{
    return parse_desk_printers(*desk_->current()).default_printer;
}

std::unique_ptr<PrinterHandle> DeskSpooler::open_printer(const std::string& name)
{
    return std::make_unique<DeskPrinterHandle>(desk_, name);
}

std::shared_ptr<Spooler> make_spooler()
{
    return std::make_shared<DeskSpooler>(std::make_shared<const DeskSource>());
}

} // namespace velmora::platform
