#pragma once

// Generic makers at the counter: the name of a maker that may be shown on screen, and its logo, loaded from the
// image files shipped in the folder "logos_generiqueurs" beside the program, scaled for the screen density and
// kept in a cache owned by its user. Everything here runs on the GUI thread.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include <QPixmap>
#include <QString>

#include <nlohmann/json.hpp>

class QFrame;

namespace velmora::ui {

// The logo folder, looked for inside the bundle folder, then inside its parent.
inline constexpr std::string_view LOGOS_GENERIQUEURS_DIR = "logos_generiqueurs";
// Any non-empty value of this environment variable turns every generic-maker logo off.
inline constexpr const char* NO_LOGOS_ENV = "VELMORA_NO_LOGOS_GENERIQUEURS";

// Display name in upper case -> logo file name.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 35> GENERIQUEUR_LOGO_FILES{{
    {"ARROW", "arrow.png"},
    {"BIOGARAN", "biogaran.png"},
    {"CRISTERS", "cristers.png"},
    {"EG LABO", "eglabo.png"},
    {"EG", "eg.png"},
    {"SANDOZ", "sandoz.png"},
    {"TEVA", "teva.png"},
    {"VIATRIS", "viatris.png"},
    {"MYLAN", "viatris.png"},
    {"ZENTIVA", "zentiva.png"},
    {"ZYDUS", "zydus.png"},
    {"ACCORD", "accord.png"},
    {"AMGEN", "amgen.png"},
    {"BIOCON", "biocon.png"},
    {"ADVANZ", "advanz.png"},
    {"BAILLEUL", "bailleul.png"},
    {"CURATEQ", "curateq.png"},
    {"FORMYCON", "formycon.png"},
    {"FRESENIUS KABI", "fresenius_kabi.png"},
    {"MEDGEN", "medgen.png"},
    {"MUNDIPHARMA", "mundipharma.png"},
    {"PFIZER", "pfizer.png"},
    {"QILU", "qilu.png"},
    {"RATIOPHARM", "ratiopharm.png"},
    {"RICHTER", "richter.png"},
    {"ROVI", "rovi.png"},
    {"SAMSUNG BIOEPIS", "samsung_bioepis.png"},
    {"SIFI", "sifi.png"},
    {"STADA", "stada.png"},
    {"SUBSTIPHARM", "substipharm.png"},
    {"TECHDOW", "techdow.png"},
    {"THEA", "thea.png"},
    {"THERAMEX", "theramex.png"},
    {"TRB CHEMEDICA", "trb_chemedica.png"},
    {"VENIPHARM", "venipharm.png"},
}};

// Display names whose logo already spells the maker's name: the chip shows the logo alone.
inline constexpr std::array<std::string_view, 3> GENERIQUEUR_WORDMARKS{"ZENTIVA", "TEVA", "CRISTERS"};

// The logo file of a display name (trimmed, any case), or nothing when the maker has no entry.
std::optional<QString> generiqueur_logo_file(const QString& labo);

// A design pixel size -> the pixel size to use (the size function of the pop-up placing the chip).
using PixelSizeFn = std::function<int(double)>;

struct GeneriqueurLogoOptions {
    // The folder of the data shipped with the program (BUNDLE_DIR).
    QString bundle_dir{};
    // The value of VELMORA_NO_LOGOS_GENERIQUEURS, read at every request; the process environment by default.
    std::function<QString()> kill_switch{};
    // The device pixel ratio to draw for; the primary screen's (at least 1.0) by default.
    std::function<double()> device_pixel_ratio{};
};

// The logos already looked up, per display name, size and screen density; a miss is remembered too, so a
// missing file is looked for once per key. Never cleared: a logo added or replaced on disk after its first
// lookup is seen after a restart. Owned by the object that shows the logos; GUI thread only, no lock.
class GeneriqueurLogoCache {
public:
    explicit GeneriqueurLogoCache(GeneriqueurLogoOptions options = {});

    GeneriqueurLogoCache(const GeneriqueurLogoCache&) = delete;
    GeneriqueurLogoCache& operator=(const GeneriqueurLogoCache&) = delete;

    const GeneriqueurLogoOptions& options() const { return options_; }

    // (trimmed upper-cased name, height, maximum width, ratio in hundredths)
    using Key = std::tuple<QString, int, int, long long>;
    std::map<Key, std::optional<QPixmap>> _generiqueur_logo_cache;

private:
    GeneriqueurLogoOptions options_;
};

namespace detail {

// The maker's name to show: the trimmed `laboratoire_court`, else the trimmed `laboratoire` (the maker's exact
// registry name, possibly empty). A value that is not a text counts as empty.
QString _lab_display_name(const nlohmann::json& candidate);

// The logo of `labo` (a display name) `height_px` logical pixels high and, when `max_width_px` is not 0, at most
// that wide, tagged with the screen's device pixel ratio; nothing when logos are switched off, the maker has no
// entry, or its file is absent from both folders or unreadable.
std::optional<QPixmap> _generiqueur_logo_pixmap(GeneriqueurLogoCache& cache, const QString& labo, int height_px,
                                                int max_width_px = 0);

// The white chip of a pop-up header: the logo, followed by the name in upper case unless the logo already
// spells it. Nothing when there is no logo for `labo`; the caller then keeps its text pill. The chip has no
// parent: the caller places it in its layout.
std::unique_ptr<QFrame> _generiqueur_logo_chip(GeneriqueurLogoCache& cache, const QString& labo,
                                               const PixelSizeFn& fs);

} // namespace detail

} // namespace velmora::ui
