#include "sim/produced_documents.h"

#include <algorithm>
#include <cstddef>

#include <string>

#include "core/files.h"
#include "platform/child_process.h"

namespace velmora::sim {

namespace {

// How long one PDF may take to render.
constexpr double RENDER_TIMEOUT_SECONDS = 30.0;
// How long a render that was too slow may take to end once killed.
constexpr double KILL_WAIT_SECONDS = 5.0;
// The end-of-file mark is looked for among the last bytes only (trailing line ends and spaces are allowed).
constexpr std::size_t EOF_MARK_WINDOW = 64;
// The largest document looked at: the program's PDFs are a few pages of forms.
constexpr std::size_t DOCUMENT_MAX_BYTES = std::size_t {64} << 20U;

// The path from `root`, with '/' separators; the path itself when it is not under `root`.
std::string relative_text(const std::filesystem::path& path, const std::filesystem::path& root)
{
    return path.lexically_relative(root).generic_string();
}

} // namespace

bool is_complete_pdf(std::string_view bytes)
{
    if (!bytes.starts_with("%PDF-")) {
        return false;
    }
    const std::string_view tail = bytes.substr(bytes.size() - std::min(bytes.size(), EOF_MARK_WINDOW));
    return tail.find("%%EOF") != std::string_view::npos;
}

ProducedDocuments::ProducedDocuments(std::filesystem::path session, std::filesystem::path pictures,
                                     std::vector<std::filesystem::path> skipped)
    : session_(std::move(session)), pictures_(std::move(pictures)), skipped_(std::move(skipped))
{
}

bool ProducedDocuments::skipped(const std::filesystem::path& path) const
{
    return std::any_of(skipped_.begin(), skipped_.end(), [&path](const std::filesystem::path& skipped) {
        const auto rest = path.lexically_relative(skipped);
        return !rest.empty() && *rest.begin() != "..";
    });
}

std::vector<ProducedPicture> ProducedDocuments::take_new(const std::string& step)
{
    std::vector<ProducedPicture> produced;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(session_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (!it->is_regular_file(error) || seen_.contains(path) || skipped(path)) {
            continue;
        }
        std::string extension = path.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        const bool label = extension == ".png" && path.parent_path().filename() == "gdi";
        if (extension != ".pdf" && !label) {
            continue;
        }
        if (label) {
            seen_.insert(path);
            const std::filesystem::path picture
                = pictures_ / (step + "-label-" + std::to_string(++labels_) + ".png");
            std::filesystem::copy_file(path, picture, std::filesystem::copy_options::overwrite_existing, error);
            // The printer's spool folder: spool/<printer>/gdi/<seq>-<page>.png.
            produced.push_back({"label drawn on "
                                    + path.parent_path().parent_path().filename().string() + " -> "
                                    + picture.filename().string(),
                                {picture}});
            continue;
        }
        const auto bytes = core::read_file_bytes(path, DOCUMENT_MAX_BYTES);
        if (!bytes || !is_complete_pdf(*bytes)) {
            // Still being written: looked at again next time.
            continue;
        }
        seen_.insert(path);
        const std::string prefix = step + "-pdf-" + std::to_string(++documents_);
        ProducedPicture picture{.what = "PDF in " + relative_text(path.parent_path(), session_), .pictures = {}};
        picture.pictures = render_pdf_pages(path, pictures_, prefix);
        picture.what += " (" + std::to_string(picture.pictures.size()) + " page(s) -> " + prefix + "-*.png)";
        produced.push_back(std::move(picture));
    }
    return produced;
}

std::vector<std::filesystem::path> render_pdf_pages(const std::filesystem::path& pdf,
                                                    const std::filesystem::path& pictures, const std::string& prefix)
{
    // The platform's child process (fork and exec): QProcess's vfork-like start corrupts the thread sanitizer's
    // runtime for the rest of the process. pdftoppm writes its pages to files and nothing on its output.
    const platform::ChildStart render = platform::start_child_process({
        .program = "pdftoppm",
        .arguments = {"-r", std::to_string(PDF_PICTURE_DPI), "-png", pdf.string(), (pictures / prefix).string()},
        .lowered_priority = false,
    });
    if (render.process) {
        render.process->close_stdin();
        if (!render.process->wait_for_exit(RENDER_TIMEOUT_SECONDS)) {
            render.process->kill();
            render.process->wait_for_exit(KILL_WAIT_SECONDS);
        }
    }
    std::vector<std::filesystem::path> pages;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(pictures, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix + "-") && name.ends_with(".png")) {
            pages.push_back(entry.path());
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace velmora::sim
