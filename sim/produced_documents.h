#pragma once
// What the counter leaves on paper during a run, pictured as it comes: every PDF it writes anywhere in the session
// (each page rendered with pdftoppm) and every label image it draws on a printer's device context (the spooler's
// "gdi" records). Each picture carries the name of the step during which it appeared; none carries the document's
// own file name, which may hold a patient's names.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace velmora::sim {

// Resolution of the rendered PDF pages: readable on screen, small on disk.
inline constexpr int PDF_PICTURE_DPI = 60;

// Whether the bytes are a whole PDF: its header, and its end-of-file mark among the last bytes.
bool is_complete_pdf(std::string_view bytes);

struct ProducedPicture {
    // What it is, for the timeline: "PDF in Public/Documents/OVELA/Angine (2 pages)", "label on <printer>".
    std::string what{};
    std::vector<std::filesystem::path> pictures{};
};

// Each page of `pdf` rendered with pdftoppm into `pictures` as "<prefix>-<page>.png"; the pictures written, in
// page order (none when the PDF cannot be rendered).
std::vector<std::filesystem::path> render_pdf_pages(const std::filesystem::path& pdf,
                                                    const std::filesystem::path& pictures, const std::string& prefix);

class ProducedDocuments {
public:
    // Watches `session` (every folder under it but `skipped`, the files the simulation writes itself) and pictures
    // into `pictures`.
    ProducedDocuments(std::filesystem::path session, std::filesystem::path pictures,
                      std::vector<std::filesystem::path> skipped);

    // The PDFs and labels that appeared since the last call, pictured under `step`'s name.
    std::vector<ProducedPicture> take_new(const std::string& step);

private:
    bool skipped(const std::filesystem::path& path) const;

    const std::filesystem::path session_;
    const std::filesystem::path pictures_;
    const std::vector<std::filesystem::path> skipped_;
    std::set<std::filesystem::path> seen_{};
    int documents_ = 0;
    int labels_ = 0;
};

} // namespace velmora::sim
