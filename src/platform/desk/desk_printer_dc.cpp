#include "platform/desk/desk_printer_dc.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QByteArray>

#include "core/files.h"
#include "core/folder_entries.h"
#include "platform/desk/desk_spooler.h"
#include "platform/qt/printer_dc_image.h"
#include "platform/win_error.h"

namespace velmora::platform {

namespace {


nlohmann::json devmode_json(const DevMode& devmode)
{
    return {{"paper_size", devmode.paper_size}, {"paper_length", devmode.paper_length}, {"fields", devmode.fields}};
}

int caps_value(const DeskPrinterCaps& caps, int index)
{
    switch (index) {
    case WIN_LOGPIXELSX:
        return caps.dpi_x;
    case WIN_LOGPIXELSY:
        return caps.dpi_y;
    case WIN_HORZRES:
        return caps.horzres;
    case WIN_VERTRES:
        return caps.vertres;
    case WIN_HORZSIZE:
        return caps.horzsize;
    case WIN_PHYSICALOFFSETX:
        return caps.physical_offset_x;
    case WIN_PHYSICALOFFSETY:
        return caps.physical_offset_y;
    case WIN_PHYSICALWIDTH:
        return caps.physical_width;
    default:
        return 0;
    }
}

// A device context of a desk printer. The desk is read again at every call, so that failures injected after its
// creation apply. Used by one thread at a time, as a device context is.
class DeskDeviceContext final : public DeviceContext {
public:
    DeskDeviceContext(std::shared_ptr<const DeskSource> desk, std::string name, std::filesystem::path root,
        std::string created_by, std::optional<DevMode> devmode)
        : desk_(std::move(desk))
        , name_(std::move(name))
        , folder_(printer_spool_folder(root, name_) / "gdi")
        , seq_(spool_detail::allocate_sequence(folder_, ".dc.json"))
    {
        record_ = {{"created_by", std::move(created_by)},
            {"devmode", devmode ? devmode_json(*devmode) : nlohmann::json()}, {"calls", nlohmann::json::array()},
            {"deleted", false}};
        save();
    }

    ~DeskDeviceContext() override
    {
        try {
            record_["deleted"] = true;
            save();
        } catch (...) {
            // DeleteDC never fails towards its caller.
        }
    }

    DeskDeviceContext(const DeskDeviceContext&) = delete;
    DeskDeviceContext& operator=(const DeskDeviceContext&) = delete;

    int device_caps(int index) override
    {
        const DeskPrinter printer = current("device_caps", std::to_string(index));
        if (index == WIN_HORZSIZE && printer.paper_width_delay_s > 0.0) {
            // A slow driver: the stand-in blocks as the real call would.
            std::this_thread::sleep_for(std::chrono::duration<double>(printer.paper_width_delay_s));
        }
        return caps_value(printer.caps, index);
    }

    void start_doc(const std::string& doc_name) override
    {
        call("dc_start_doc", {{"call", "start_doc"}, {"document", doc_name}});
    }

    void start_page() override { call("dc_start_page", {{"call", "start_page"}}); }

    void draw_image(const RgbPixels& pixels, const DeviceRect& target) override
    {
        const QImage rgb = rgb_image(pixels);
        const std::string file = std::to_string(seq_) + "-" + std::to_string(++images_) + ".png";
        nlohmann::json entry = {{"call", "draw_image"}, {"image", file},
            {"rect", {target.x, target.y, target.width, target.height}}};
        call("draw_image", entry);
        if (!rgb.save(QString::fromStdString((folder_ / file).string()), "PNG")) {
            throw WinError(WIN_ERROR_INVALID_HANDLE, "the page image cannot be saved");
        }
    }

    int escape(int code, std::string_view input) override
    {
        const QByteArray bytes = QByteArray::fromRawData(input.data(), static_cast<qsizetype>(input.size()));
        nlohmann::json entry = {{"call", "escape"}, {"code", code}, {"hex", bytes.toHex().toStdString()}};
        const DeskPrinter printer = call("escape", entry);
        const int result = printer.escape_result.value_or(static_cast<int>(input.size()));
        record_["calls"].back()["result"] = result;
        save();
        return result;
    }

    void end_page() override { call("dc_end_page", {{"call", "end_page"}}); }
    void end_doc() override { call("dc_end_doc", {{"call", "end_doc"}}); }

private:
    DeskPrinter current(std::string_view failure_key, std::optional<std::string> detail = {}) const
    {
        const DeskPrinters printers = parse_desk_printers(*desk_->current());
        const DeskPrinter* printer = printers.find(name_);
        if (printer == nullptr) {
            throw WinError(WIN_ERROR_INVALID_HANDLE, "the printer of the device context is gone");
        }
        spool_detail::throw_if_injected(
            *printer, failure_key, detail ? std::optional<std::string_view>(*detail) : std::nullopt);
        return *printer;
    }

    // Records the call, with its error when the desk makes it fail.
    DeskPrinter call(std::string_view failure_key, nlohmann::json entry)
    {
        try {
            DeskPrinter printer = current(failure_key);
            record_["calls"].push_back(std::move(entry));
            save();
            return printer;
        } catch (const WinError& error) {
            entry["error"] = error.code();
            record_["calls"].push_back(std::move(entry));
            save();
            throw;
        }
    }

    void save() const
    {
        // A context abandoned by its caller may outlive a test's spool folder: never create it again.
        std::error_code ec;
        if (std::filesystem::is_directory(folder_, ec)) {
            core::unheld::write_file_atomic(folder_ / (std::to_string(seq_) + ".dc.json"), record_.dump(2));
        }
    }

    std::shared_ptr<const DeskSource> desk_;
    std::string name_;
    std::filesystem::path folder_;
    int seq_ = 0;
    int images_ = 0;
    nlohmann::json record_;
};

} // namespace

std::vector<std::string> DcSessionRecord::call_names() const
{
    std::vector<std::string> names;
    for (const auto& entry : calls) {
        names.push_back(entry.value("call", std::string()));
    }
    return names;
}

std::optional<std::string> DcSessionRecord::document() const
{
    for (const auto& entry : calls) {
        if (entry.value("call", std::string()) == "start_doc") {
            return entry.value("document", std::string());
        }
    }
    return std::nullopt;
}

std::filesystem::path DcSessionRecord::image_path(const nlohmann::json& call) const
{
    return folder / call.value("image", std::string());
}

std::vector<DcSessionRecord> read_dc_sessions(const std::filesystem::path& spool_root, std::string_view printer_name)
{
    std::vector<DcSessionRecord> sessions;
    const auto folder = printer_spool_folder(spool_root, printer_name) / "gdi";
    // A folder not made yet, or one being written, reads as no session so far.
    for (const core::FolderEntry& entry : core::folder_entries(folder).value_or(std::vector<core::FolderEntry>())) {
        const std::string& file = entry.name;
        if (!file.ends_with(".dc.json")) {
            continue;
        }
        const auto record = core::read_json_file(entry.path);
        if (!record || !record->is_object()) {
            continue; // a device context being created
        }
        DcSessionRecord session;
        session.seq = std::atoi(file.c_str());
        session.folder = folder;
        session.created_by = record->value("created_by", std::string());
        if (const auto it = record->find("devmode"); it != record->end() && it->is_object()) {
            session.devmode = DevMode{it->value("paper_size", 0), it->value("paper_length", 0),
                it->value("fields", std::uint32_t{0})};
        }
        if (const auto it = record->find("calls"); it != record->end() && it->is_array()) {
            for (const auto& call : *it) {
                session.calls.emplace_back(call);
            }
        }
        session.deleted = record->value("deleted", false);
        sessions.push_back(std::move(session));
    }
    std::sort(sessions.begin(), sessions.end(),
        [](const DcSessionRecord& a, const DcSessionRecord& b) { return a.seq < b.seq; });
    return sessions;
}

DeskPrinterDevices::DeskPrinterDevices(std::shared_ptr<const DeskSource> desk) : desk_(std::move(desk)) {}

namespace {

std::unique_ptr<DeviceContext> make_context(const std::shared_ptr<const DeskSource>& desk, const std::string& name,
    std::string_view call, std::optional<DevMode> devmode)
{
    const DeskPrinters printers = parse_desk_printers(*desk->current());
    const DeskPrinter* printer = printers.find(name);
    if (printer == nullptr) {
        throw WinError(WIN_ERROR_INVALID_PRINTER_NAME, "CreateDC: the printer name is invalid");
    }
    spool_detail::throw_if_injected(*printer, call);
    return std::make_unique<DeskDeviceContext>(desk, printer->name, printers.spool_root, std::string(call), devmode);
}

} // namespace

std::unique_ptr<DeviceContext> DeskPrinterDevices::create_printer_dc(const std::string& printer_name)
{
    return make_context(desk_, printer_name, "create_printer_dc", std::nullopt);
}

std::unique_ptr<DeviceContext> DeskPrinterDevices::create_dc(const std::string& printer_name, const DevMode& devmode)
{
    return make_context(desk_, printer_name, "create_dc", devmode);
}

std::shared_ptr<PrinterDevices> make_printer_devices()
{
    return std::make_shared<DeskPrinterDevices>(std::make_shared<const DeskSource>());
}

} // namespace velmora::platform
