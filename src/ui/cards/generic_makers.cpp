#include "ui/cards/generic_makers.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

#include "core/values.h"
#include "ui/shell/violet_style.h"

namespace velmora::ui {
namespace {

QString environment_kill_switch()
{
    return qEnvironmentVariable(NO_LOGOS_ENV);
}

double primary_screen_ratio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? std::max(1.0, screen->devicePixelRatio()) : 1.0;
}

QString json_text(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

QString normalised_name(const QString& labo)
{
    return labo.trimmed().toUpper();
}

int rounded_px(double value)
{
    return static_cast<int>(core::round_half_even_int(value));
}

// The first existing copy of a logo file: in the bundle's logo folder, then in its parent's.
std::optional<QString> find_logo_path(const QString& bundle_dir, const QString& file_name)
{
    const QString folder = QString::fromUtf8(LOGOS_GENERIQUEURS_DIR.data(),
                                             static_cast<qsizetype>(LOGOS_GENERIQUEURS_DIR.size()));
    const QDir bundle(bundle_dir);
    const QString candidates[] = {
        bundle.filePath(folder + u'/' + file_name),
        QDir::cleanPath(bundle.filePath(QStringLiteral("..")) + u'/' + folder + u'/' + file_name),
    };
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

bool is_wordmark(const QString& labo, const QPixmap& pixmap)
{
    const QString name = normalised_name(labo);
    const bool listed = std::any_of(GENERIQUEUR_WORDMARKS.begin(), GENERIQUEUR_WORDMARKS.end(),
                                    [&](std::string_view mark) { return name == QLatin1StringView(mark); });
    return listed || pixmap.width() >= 3 * std::max(1, pixmap.height());
}

} // namespace

std::optional<QString> generiqueur_logo_file(const QString& labo)
{
    const QString name = normalised_name(labo);
    for (const auto& [display, file] : GENERIQUEUR_LOGO_FILES) {
        if (name == QLatin1StringView(display)) {
            return QString::fromLatin1(file.data(), static_cast<qsizetype>(file.size()));
        }
    }
    return std::nullopt;
}

GeneriqueurLogoCache::GeneriqueurLogoCache(GeneriqueurLogoOptions options) : options_(std::move(options))
{
    if (!options_.kill_switch) {
        options_.kill_switch = environment_kill_switch;
    }
    if (!options_.device_pixel_ratio) {
        options_.device_pixel_ratio = primary_screen_ratio;
    }
}

namespace detail {

QString _lab_display_name(const nlohmann::json& candidate)
{
    const QString court = json_text(candidate, "laboratoire_court").trimmed();
    if (!court.isEmpty()) {
        return court;
    }
    return json_text(candidate, "laboratoire").trimmed();
}

std::optional<QPixmap> _generiqueur_logo_pixmap(GeneriqueurLogoCache& cache, const QString& labo, int height_px,
                                                int max_width_px)
{
    const GeneriqueurLogoOptions& options = cache.options();
    if (!options.kill_switch().isEmpty()) {
        return std::nullopt;
    }

    double ratio = 1.0;
    try {
        ratio = std::max(1.0, options.device_pixel_ratio());
    } catch (...) {
        ratio = 1.0;
    }

    const QString name = normalised_name(labo);
    const GeneriqueurLogoCache::Key key{name, height_px, max_width_px,
                                        core::round_half_even_int(ratio * 100.0)};
    if (const auto hit = cache._generiqueur_logo_cache.find(key); hit != cache._generiqueur_logo_cache.end()) {
        return hit->second;
    }

    auto remember = [&](std::optional<QPixmap> value) {
        cache._generiqueur_logo_cache.emplace(key, value);
        return value;
    };

    const auto file_name = generiqueur_logo_file(name);
    if (!file_name) {
        return remember(std::nullopt);
    }
    const auto path = find_logo_path(options.bundle_dir, *file_name);
    if (!path) {
        return remember(std::nullopt);
    }
    const QPixmap loaded(*path);
    if (loaded.isNull()) {
        return remember(std::nullopt);
    }

    // Scaled once from the image as loaded, to the exact device-pixel size.
    QPixmap scaled = loaded.scaledToHeight(rounded_px(height_px * ratio), Qt::SmoothTransformation);
    if (max_width_px != 0 && scaled.width() > max_width_px * ratio) {
        scaled = loaded.scaledToWidth(rounded_px(max_width_px * ratio), Qt::SmoothTransformation);
    }
    scaled.setDevicePixelRatio(ratio);
    return remember(scaled);
}

std::unique_ptr<QFrame> _generiqueur_logo_chip(GeneriqueurLogoCache& cache, const QString& labo,
                                               const PixelSizeFn& fs)
{
    const auto pixmap = _generiqueur_logo_pixmap(cache, labo, fs(16), fs(84));
    if (!pixmap) {
        return nullptr;
    }
    const VioletPalette& violet = VIOLET;

    auto chip = std::make_unique<QFrame>();
    chip->setObjectName(QStringLiteral("GeneriqueurLogoChip"));
    chip->setStyleSheet(QStringLiteral("QFrame#GeneriqueurLogoChip{background:white;border:1px solid %1;"
                                       "border-radius:%2px;}")
                            .arg(QLatin1StringView(violet.border))
                            .arg(fs(9)));

    auto* layout = new QHBoxLayout(chip.get());
    layout->setContentsMargins(fs(8), fs(2), fs(8), fs(2));
    layout->setSpacing(fs(5));

    auto* image = new QLabel(chip.get());
    image->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    image->setPixmap(*pixmap);
    const double r = std::max(1.0, pixmap->devicePixelRatio());
    image->setFixedSize(rounded_px(pixmap->width() / r), rounded_px(pixmap->height() / r));
    layout->addWidget(image);

    if (!is_wordmark(labo, *pixmap)) {
        auto* name = new QLabel(labo.toUpper(), chip.get());
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(QStringLiteral("background:transparent;border:none;color:%1;font-weight:900;"
                                           "letter-spacing:1px;font-size:%2px;")
                                .arg(QLatin1StringView(violet.dark))
                                .arg(fs(11)));
        _pin_chip_width(name, fs(11), 0, 1.0);
        layout->addWidget(name);
    }

    chip->adjustSize();
    chip->setMinimumWidth(chip->sizeHint().width());
    return chip;
}

} // namespace detail

} // namespace velmora::ui
