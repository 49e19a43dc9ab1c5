#include "platform/qt/qt_fonts.h"

#include <map>
#include <mutex>
#include <utility>

#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <QStringList>

namespace velmora::platform {

namespace {

// What Qt's font database knows of one registered file.
struct RegisteredFont {
    QString family;
    QFont::Weight weight = QFont::Normal;
    QFont::Style style = QFont::StyleNormal;
};

// Registers each font file with Qt's font database once per process (the database itself is process-wide),
// so that repeated renders do not add the same file again and again.
class FontRegistry {
public:
    RegisteredFont registered(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = fonts_.find(path); it != fonts_.end()) {
            return it->second;
        }
        const QString qpath = QString::fromStdString(path);
        const int id = QFontDatabase::addApplicationFont(qpath);
        const QStringList families = id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            throw FontUnavailable("cannot open font file " + path);
        }
        const QRawFont raw(qpath, 12.0);
        RegisteredFont font{.family = families.front()};
        if (raw.isValid()) {
            font.weight = static_cast<QFont::Weight>(raw.weight());
            font.style = raw.style();
        }
        fonts_.emplace(path, font);
        return font;
    }

private:
    std::mutex mutex_;
    std::map<std::string, RegisteredFont> fonts_;
};

FontRegistry& registry()
{
    static FontRegistry instance;
    return instance;
}

} // namespace

QFont open_font_file(std::string_view windows_file_name, int pixel_size, const std::vector<std::string>& folders)
{
    const std::optional<std::string> path = resolve_font_file(windows_file_name, folders);
    if (!path) {
        throw FontUnavailable("cannot open resource " + std::string(windows_file_name));
    }
    if (pixel_size <= 0) {
        throw FontUnavailable("invalid pixel size " + std::to_string(pixel_size));
    }
    const RegisteredFont registered = registry().registered(*path);
    QFont font(registered.family);
    font.setPixelSize(pixel_size);
    font.setWeight(registered.weight);
    font.setStyle(registered.style);
    return font;
}

QFont builtin_bitmap_font()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(BUILTIN_FONT_PIXEL_SIZE);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace velmora::platform
