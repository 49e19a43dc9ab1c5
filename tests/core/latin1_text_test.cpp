// The reduction of a text to Latin-1 for the writers in WinAnsi: every letter of a name kept, at its nearest
// Latin-1 letter.

#include "core/latin1_text.h"

#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

namespace velmora::core {
namespace latin1_text_test {

struct Reduction {
    std::string text;
    std::string latin1;
};

TEST(Latin1Text, NamesKeepEveryLetterAtItsNearestLatin1Letter)
{
    const std::vector<Reduction> names = {
        // French accents and the other Latin-1 letters stay as they are.
        {"ÉLODIE ÇA ÊTRE Noël Côme Zoé", "ÉLODIE ÇA ÊTRE Noël Côme Zoé"},
        {"ÅSA ØRSTED Þór Æsa Straße", "ÅSA ØRSTED Þór Æsa Straße"},
        // Polish
        {"ŁUKASZ Łódź Żółć Wałęsa Ścięgna", "LUKASZ Lódz Zólc Walesa Sciegna"},
        // Czech
        {"DVOŘÁK Jiří Čapek Ůbytek Ďáblice Ťok Ňadra", "DVORÁK Jirí Capek Ubytek Dáblice Tok Nadra"},
        // Romanian, with the comma below and the cedilla forms
        {"ȘTEFAN Țuțea Ştefan Ţară Ăla Îna", "STEFAN Tutea Stefan Tara Ala Îna"},
        // Turkish
        {"Dr Zoé ÇAĞLAR İlkay Işıl Şükrü", "Dr Zoé ÇAGLAR Ilkay Isil Sükrü"},
        // Vietnamese
        {"NGUYỄN Văn Đức Trần Thị Hương Phạm Ngọc Ơn Ưng", "NGUYEN Van Duc Tran Thi Huong Pham Ngoc On Ung"},
        // Maltese
        {"Ħamrun ħobż Ċensu Ġorġ Żejtun", "Hamrun hobz Censu Gorg Zejtun"},
        // Other letters without a decomposition, and a macron
        {"Ŀ ŀ ŉ Ŋ ı ĳ ẞ Œuvre cœur Ā ē Ǣ", "L l 'n N i ij SS OEuvre coeur A e Æ"},
        // Decomposed input is composed first: the accent Latin-1 holds is kept.
        {"E\u0301lodie C\u0327a Nguye\u0302\u0303n", "Élodie Ça Nguyen"},
    };
    for (const Reduction& name : names) {
        EXPECT_EQ(latin1_reduced_utf8(name.text), name.latin1) << name.text;
    }
}

TEST(Latin1Text, WhatHasNoLetterIsDropped)
{
    const std::vector<Reduction> texts = {
        {"Zoé \U0001F600 ✓ ≠ € → ok", "Zoé      ok"},
        {"Иван Ελένη 李", "  "},
        {"a\u0301\u0301 \u0308", "á "},
        {"", ""},
        {"\xff\xfe DURAND", " DURAND"},
    };
    for (const Reduction& text : texts) {
        EXPECT_EQ(latin1_reduced_utf8(text.text), text.latin1) << text.text;
    }
}

TEST(Latin1Text, BytesAreOneLatin1BytePerCharacter)
{
    EXPECT_EQ(latin1_bytes("ÇAĞLAR (Zoé) ŁUKASZ \U0001F600"),
              std::string("\xC7"
                          "AGLAR (Zo\xE9) LUKASZ "));
    EXPECT_EQ(latin1_bytes("BT\n(ŉ) Tj"), "BT\n('n) Tj");
}

} // namespace latin1_text_test
} // namespace velmora::core
