#pragma once

// Test helpers for the sheets: a recorder of the texts drawn, folder inputs over temporary PUBLIC and
// LOCALAPPDATA folders, and the rendering of a PDF file to page images with pdftoppm at 150 dpi.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "entretien/pdf_doc.h"
#include "platform/folders.h"
#include "support/pdf_render.h"

namespace velmora::entretien::sheet_support {

class RecordedTexts : public TextRecorder {
public:
    void text_drawn(const DrawnText& text) override { texts.push_back(text); }
    // The first text drawn that equals `text`, or nothing.
    std::optional<DrawnText> find(const QString& text) const;
    // The first text drawn that starts with `prefix`, or nothing.
    std::optional<DrawnText> find_prefix(const QString& prefix) const;
    bool contains(const QString& text) const { return find(text).has_value(); }
    std::vector<DrawnText> texts;
};

// A temporary tree with a public folder and a local application data folder, and folder inputs naming them.
struct TempProfile {
    TempProfile();
    QTemporaryDir dir;
    std::filesystem::path public_root;
    std::filesystem::path local_root;
    platform::FolderInputs inputs;
};

// The pages of a PDF file as rendered by "pdftoppm -r 150" (tests/support).
using velmora::testing::render_pdf;

// True when each channel of the pixel lies within `tolerance` of the colour.
bool near_colour(const QColor& pixel, const QColor& expected, int tolerance = 12);

// Files in a folder (names only), sorted.
std::vector<std::string> file_names(const std::filesystem::path& folder);

} // namespace velmora::entretien::sheet_support
