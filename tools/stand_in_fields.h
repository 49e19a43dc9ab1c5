#pragma once

// The fields of the marked stand-in forms: their names, natures and states as the catalogue lists them, and the
// longest text each zone receives, from which its box is sized.

#include <string>
#include <vector>

namespace velmora::stand_ins {

enum class Kind { text, checkbox, radio, text_with_appearance, under_naming_node, parent_flags, hidden };

struct Field {
    std::string name;
    Kind kind = Kind::text;
    std::string question {}; // the printed label
    std::string nature = "texte";
    std::vector<std::string> states {};
    std::string type {}; // the widget kind a catalogue entry names, when it names one
    bool lists_states = false; // "etats" written even when empty
    int limit = 0; // characters at most written into the zone; 0: a short value on one line
};

struct Form {
    std::string id;
    std::vector<Field> fields;
};

// Every stand-in form, in the catalogue's order.
std::vector<Form> forms();

// The states of a box group from left to right as its form's columns put them: export values that are digits
// read "0", "1", "2" (acquired or yes first) whatever order the catalogue lists them in; named states as listed.
std::vector<std::string> columns(const Field& field);

// What the form prints beside the box of one state: the state's meaning for a digit ("0" is A or OUI, "1" PA
// on a three-column grid and NON on a two-column one, "2" NA), the state itself otherwise.
std::string caption(const Field& field, const std::string& state);

} // namespace velmora::stand_ins
