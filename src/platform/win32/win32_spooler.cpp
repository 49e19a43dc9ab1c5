#include "platform/win32/win32_spooler.h"

#include <algorithm>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <winspool.h>

namespace velmora::platform::win32 {
namespace {

// A buffer of `bytes` aligned for the pointers the spooler's structures hold.
std::vector<std::uint64_t> aligned_buffer(DWORD bytes)
{
    return std::vector<std::uint64_t>((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
}

std::string text_of(const wchar_t* text)
{
    return text == nullptr ? std::string() : narrow(text);
}

class Win32PrinterHandle final : public PrinterHandle {
public:
    explicit Win32PrinterHandle(HANDLE printer)
        : printer_(printer)
    {
    }
    // A job left open by a failed step is deleted, never sent half written.
    ~Win32PrinterHandle() override
    {
        if (doc_open_) {
            AbortPrinter(printer_);
        }
        ClosePrinter(printer_);
    }
    Win32PrinterHandle(const Win32PrinterHandle&) = delete;
    Win32PrinterHandle& operator=(const Win32PrinterHandle&) = delete;

    PrinterInfo2 info2() override
    {
        DWORD needed = 0;
        GetPrinterW(printer_, 2, nullptr, 0, &needed);
        if (needed == 0) {
            throw last_error("GetPrinter");
        }
        auto buffer = aligned_buffer(needed);
        if (!GetPrinterW(printer_, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
            throw last_error("GetPrinter");
        }
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        PrinterInfo2 result{.status = info->Status, .attributes = info->Attributes, .jobs = info->cJobs, .devmode = {}};
        if (info->pDevMode != nullptr) {
            result.devmode = DevMode{.paper_size = info->pDevMode->dmPaperSize,
                                     .paper_length = info->pDevMode->dmPaperLength,
                                     .fields = info->pDevMode->dmFields};
        }
        return result;
    }

    std::vector<JobInfo1> enum_jobs(std::uint32_t first, std::uint32_t count) override
    {
        DWORD needed = 0;
        DWORD returned = 0;
        if (!EnumJobsW(printer_, first, count, 1, nullptr, 0, &needed, &returned)
            && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            throw last_error("EnumJobs");
        }
        if (needed == 0) {
            return {};
        }
        auto buffer = aligned_buffer(needed);
        if (!EnumJobsW(printer_, first, count, 1, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed,
                       &returned)) {
            throw last_error("EnumJobs");
        }
        const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
        std::vector<JobInfo1> result;
        for (DWORD index = 0; index < returned; ++index) {
            result.push_back({.job_id = jobs[index].JobId, .status = jobs[index].Status,
                              .document = text_of(jobs[index].pDocument)});
        }
        return result;
    }

    void delete_job(std::uint32_t job_id) override
    {
        if (!SetJobW(printer_, job_id, 0, nullptr, JOB_CONTROL_DELETE)) {
            throw last_error("SetJob");
        }
    }

    void start_doc(const std::string& doc_name, const std::string& datatype) override
    {
        std::wstring name = widen(doc_name);
        std::wstring type = widen(datatype);
        DOC_INFO_1W document{};
        document.pDocName = name.data();
        document.pDatatype = type.data();
        if (StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE*>(&document)) == 0) {
            throw last_error("StartDocPrinter");
        }
        doc_open_ = true;
    }

    void start_page() override
    {
        if (!StartPagePrinter(printer_)) {
            throw last_error("StartPagePrinter");
        }
    }

    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
            DWORD written = 0;
            if (!WritePrinter(printer_, const_cast<char*>(bytes.data()), chunk, &written)) {
                throw last_error("WritePrinter");
            }
            if (written == 0) {
                throw error_of("WritePrinter", ERROR_WRITE_FAULT);
            }
            bytes.remove_prefix(written);
        }
    }

    void end_page() override
    {
        if (!EndPagePrinter(printer_)) {
            throw last_error("EndPagePrinter");
        }
    }

    void end_doc() override
    {
        doc_open_ = false;
        if (!EndDocPrinter(printer_)) {
            throw last_error("EndDocPrinter");
        }
    }

private:
    HANDLE printer_;
    bool doc_open_ = false;
};

} // namespace

std::vector<std::string> Win32Spooler::enum_printers()
{
    constexpr DWORD FLAGS = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    if (!EnumPrintersW(FLAGS, nullptr, 1, nullptr, 0, &needed, &returned)
        && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        throw last_error("EnumPrinters");
    }
    if (needed == 0) {
        return {};
    }
    auto buffer = aligned_buffer(needed);
    if (!EnumPrintersW(FLAGS, nullptr, 1, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &returned)) {
        throw last_error("EnumPrinters");
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
    std::vector<std::string> names;
    for (DWORD index = 0; index < returned; ++index) {
        names.push_back(text_of(printers[index].pName));
    }
    return names;
}

std::optional<std::string> Win32Spooler::default_printer()
{
    DWORD characters = 0;
    GetDefaultPrinterW(nullptr, &characters);
    if (characters == 0) {
        return std::nullopt;
    }
    std::wstring name(characters, L'\0');
    if (!GetDefaultPrinterW(name.data(), &characters)) {
        return std::nullopt;
    }
    name.resize(wcsnlen(name.c_str(), name.size()));
    return narrow(name);
}

std::unique_ptr<PrinterHandle> Win32Spooler::open_printer(const std::string& name)
{
    std::wstring wide = widen(name);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(wide.data(), &printer, nullptr)) {
        throw last_error("OpenPrinter");
    }
    return std::make_unique<Win32PrinterHandle>(printer);
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<Spooler> make_spooler()
{
    return std::make_shared<win32::Win32Spooler>();
}

} // namespace velmora::platform
