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
    // Export values that are digits read by their value ("0" the left box, A or OUI; "2" NA), as the step that
    // writes the form reads them, rather than by their place in the catalogue's list.
    bool digits_by_value = false;
};

struct Form {
    std::string id;
    std::vector<Field> fields;
};

// Every stand-in form, in the catalogue's order.
std::vector<Form> forms();

// The states of a box group from left to right, the favourable state (the one a step writes for a yes) first:
// in the catalogue's order for the field, or sorted when its digits read by value.
std::vector<std::string> columns(const Field& field);

// What the form prints beside the box of one state. A digit reads by its column: A, PA, NA on a three-column
// grid, OUI, NON on two columns, so "0" reads A where the catalogue lists it first and NA where it lists it last
// (unless the field's digits read by value). A named state is printed as it is.
std::string caption(const Field& field, const std::string& state);

} // namespace velmora::stand_ins
