#pragma once

// The order of the POSOLOGIE panel's lines and the folded list of basket boxes that no line covers. Pure: the
// panel hands in its rows' keys and sources and places its widgets from the answer.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace velmora::trevalix::ui {

struct OrderedLines {
    // Indices into the rows given: prescription lines in the order served, then box lines, then hand lines.
    std::vector<std::size_t> order;
    // Where "HORS ORDONNANCE" goes among `order` (the number of prescription lines), when it is shown.
    std::optional<std::size_t> separator_at;
};

struct RowPlace {
    QString key;
    QString source;
};

// Regroups the rows: prescription lines by their rank in `ordre` (a key listed twice keeps its last place, an
// unlisted key comes after every listed one; equal ranks keep their order), then box lines, then every other
// line, each in its current order. The separator shows in prescription mode between two non-empty groups.
OrderedLines reordonner(const std::vector<RowPlace>& rows, const QStringList& ordre, const QString& mode);

// The boxes toggle: "Boîtes du panier (N) ▾" open, "… ▸" folded.
QString boites_toggle_text(std::size_t n, bool open);

// How many box rows the scroll area shows before it scrolls.
inline constexpr std::size_t VISIBLE_BOX_ROWS = 4;

// The line made of a listed box taken into the tab: kept, with its label and code or else its key.
nlohmann::ordered_json line_from_box(const nlohmann::json& box, const QString& key);

// An empty line typed by hand: no key, no code.
nlohmann::ordered_json manual_line();

// The first listed box with `key`, or null.
nlohmann::json first_box(const nlohmann::json& boites, const QString& key);

// The boxes without any whose key is `key`, in order.
nlohmann::json boxes_without(const nlohmann::json& boites, const QString& key);

// The text a box row shows: its label, else its key.
QString box_row_text(const nlohmann::json& box);

} // namespace velmora::trevalix::ui
