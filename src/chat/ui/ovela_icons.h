#pragma once

// The icons of the chat panels' buttons, painted at run time so that they need no icon file nor symbol font and
// stay sharp at any size and screen density: small one-colour vector glyphs with an optional status dot, and the
// product logo on a white disc (a drawn cross when the logo image cannot be read). Each is painted on a pixmap
// at the physical resolution of the primary screen and tagged with its pixel ratio. GUI thread only.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>

namespace velmora::ui {

inline constexpr const char* VELMORA_LOGO_FILE = "velmora-logo.png";

// The device pixel ratio of the primary screen, 1.0 without one.
double primary_screen_dpr();

// The pixmap's edge in device pixels: size × dpr rounded half to even, at least 1.
int icon_pixels(int size, double dpr);

// The glyph of `kind` ("close", "refresh", "plane", "bell", "qr", "gear", "printer" as the shell draws it; any other
// text paints nothing) in `color`, with a status dot when `dot` is not empty ("ok" green, "off" grey, "todo" or
// anything else amber).
QPixmap ovela_icon_pixmap(const QString& kind, int size, double dpr, const QString& color = QStringLiteral("#ffffff"),
                          const std::optional<QString>& dot = std::nullopt);
// The same at the primary screen's ratio, as an icon.
QIcon _ovela_icon(const QString& kind, int size, const QString& color = QStringLiteral("#ffffff"),
                  const std::optional<QString>& dot = std::nullopt);

// The logo on a white disc: the first of `bundle_dir`/velmora-logo.png and `bundle_dir`/../velmora-logo.png that
// exists is read, under 1 MiB and 2048 pixels a side (an unreadable, larger or other kind of file gives the cross
// without trying the other), scaled to fit 80 % of the disc.
QPixmap velmora_logo_pixmap(int size, double dpr, const std::filesystem::path& bundle_dir);

// Logo icons by (size, ratio rounded to 2 decimals), made once and kept: entries are never replaced.
class LogoIconCache {
public:
    QIcon icon(int size, double dpr, const std::filesystem::path& bundle_dir);

private:
    std::map<std::pair<int, long long>, QIcon> icons_;
};

// The program's one logo cache, a child of the application so that its pixmaps go before the application does.
class ProgramLogoIcons : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    LogoIconCache cache;
};

// The logo icon at the primary screen's ratio, from the program's one cache (none before the application exists:
// then painted afresh).
QIcon _velmora_logo_icon(int size, const std::filesystem::path& bundle_dir);

} // namespace velmora::ui
