#include "support/pdf_render.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <QString>

#include "support/program_run.h"

namespace velmora::testing {
namespace {

constexpr std::chrono::seconds RENDER_BUDGET(60);

} // namespace

std::vector<QImage> render_pdf(const std::filesystem::path& pdf, const std::filesystem::path& work_dir)
{
    const std::filesystem::path out = work_dir / "rendered";
    std::filesystem::create_directories(out);
    ProgramRun render(
        {.program = "pdftoppm", .arguments = {"-r", "150", "-png", pdf.string(), (out / "page").string()}});
    render.close_stdin();
    if (render.wait_for_exit(RENDER_BUDGET) != exited_with(0)) {
        return {};
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<QImage> pages;
    for (const std::string& name : names) {
        pages.emplace_back(QString::fromStdString((out / name).string()));
    }
    std::filesystem::remove_all(out);
    return pages;
}

std::optional<std::string> pdf_text(const std::filesystem::path& pdf, const std::filesystem::path& work_dir)
{
    const std::filesystem::path out = work_dir / "pdf_text.txt";
    ProgramRun read({.program = "pdftotext", .arguments = {"-enc", "UTF-8", pdf.string(), out.string()}});
    read.close_stdin();
    if (read.wait_for_exit(RENDER_BUDGET) != exited_with(0)) {
        return std::nullopt;
    }
    std::ifstream file(out, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return file ? std::optional<std::string>(text.str()) : std::nullopt;
}

} // namespace velmora::testing
