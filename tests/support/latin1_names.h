#pragma once

// Names with letters Latin-1 lacks, and how the official forms and the vouchers write them in their WinAnsi font:
// every letter kept, in its nearest Latin-1 spelling. The forms' and the vouchers' tests read them back.

#include <string>
#include <vector>

namespace velmora::testing {

struct Latin1Name {
    std::string name;
    std::string written;
};

inline const std::vector<Latin1Name>& latin1_names()
{
    static const std::vector<Latin1Name> names {
        {"ÇAĞLAR-DVOŘÁK", "ÇAGLAR-DVORÁK"},
        {"Łukasz Ștefan Ħal", "Lukasz Stefan Hal"},
        {"Dr Zoé NGUYỄN 😀", "Dr Zoé NGUYEN "},
        // Ligatures a text recognition engine emits, fullwidth letters, a digraph
        {"Giﬀard Griﬃths", "Giffard Griffiths"},
        {"ＬＯＰＥＺ", "LOPEZ"},
        {"Ǳenan", "DZenan"},
        // West-African names
        {"Kɔffi Ɔsei Ɛkua ɛ", "Koffi Osei Ekua e"},
        {"Ɓaba Ɗiallo Ƙane Ɲama Ƴaro", "Baba Diallo Kane Nama Yaro"},
        {"Leƒèvre", "Lefèvre"},
    };
    return names;
}

} // namespace velmora::testing
