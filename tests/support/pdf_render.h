#pragma once

// The pages of a PDF file rendered by poppler's pdftoppm, and its text as poppler's pdftotext reads it, for the
// tests of every package that writes PDFs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

namespace velmora::testing {

// The pages of a PDF file as rendered by "pdftoppm -r 150"; empty when it cannot be rendered.
std::vector<QImage> render_pdf(const std::filesystem::path& pdf, const std::filesystem::path& work_dir);

// The text of a PDF file's pages as "pdftotext -enc UTF-8" reads it: what a reader finds or copies on the page,
// the appearances of its form fields included. Nothing when it cannot be read.
std::optional<std::string> pdf_text(const std::filesystem::path& pdf, const std::filesystem::path& work_dir);

} // namespace velmora::testing
