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

} // namespace velmora::stand_ins
