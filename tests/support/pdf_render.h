#pragma once

// The pages of a PDF file rendered by poppler's pdftoppm, for the tests of every package that writes PDFs.

#include <filesystem>
#include <vector>

#include <QImage>

namespace velmora::testing {

// The pages of a PDF file as rendered by "pdftoppm -r 150"; empty when it cannot be rendered.
std::vector<QImage> render_pdf(const std::filesystem::path& pdf, const std::filesystem::path& work_dir);

} // namespace velmora::testing
