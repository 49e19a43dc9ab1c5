#include "sheet_support.h"

#include <algorithm>
#include <cstdlib>

#include <QStringList>

namespace velmora::entretien::sheet_support {

std::optional<DrawnText> RecordedTexts::find(const QString& text) const
{
    const auto it = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
    return it == texts.end() ? std::nullopt : std::optional(*it);
}

std::optional<DrawnText> RecordedTexts::find_prefix(const QString& prefix) const
{
    const auto it
        = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text.startsWith(prefix); });
    return it == texts.end() ? std::nullopt : std::optional(*it);
}

TempProfile::TempProfile()
{
    const std::filesystem::path root(dir.path().toStdString());
    public_root = root / "Public";
    local_root = root / "Local";
    std::filesystem::create_directories(public_root);
    std::filesystem::create_directories(local_root);
    inputs.environment = [public_dir = public_root.string(), local_dir = local_root.string(),
                          home = (root / "home").string()](const std::string& name) -> std::optional<std::string> {
        if (name == "PUBLIC") {
            return public_dir;
        }
        if (name == "LOCALAPPDATA") {
            return local_dir;
        }
        if (name == "HOME") {
            return home;
        }
        return std::nullopt;
    };
}

bool near_colour(const QColor& pixel, const QColor& expected, int tolerance)
{
    return std::abs(pixel.red() - expected.red()) <= tolerance
        && std::abs(pixel.green() - expected.green()) <= tolerance
        && std::abs(pixel.blue() - expected.blue()) <= tolerance;
}

std::vector<std::string> file_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace velmora::entretien::sheet_support
