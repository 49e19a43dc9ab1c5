// The reduction of a text to Latin-1 for the writers in WinAnsi: every letter of a name kept, in its nearest
// Latin-1 spelling.

#include "core/latin1_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <unicode/uchar.h>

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
        {"ŉ Ŋ ı ĳ ẞ Œuvre cœur Ā ē Ǣ ĸ", "'n N i ij SS OEuvre coeur A e Æ q"},
        // The Catalan middle dot of the compatibility form is kept
        {"Ŀ ŀ", "L· l·"},
        // Ligatures a text recognition engine emits, fullwidth letters and digits, the digraphs
        {"Giﬀard Griﬃths ﬁﬂﬄﬅﬆ", "Giffard Griffiths fiflfflstst"},
        {"ＬＯＰＥＺ １２", "LOPEZ 12"},
        {"Ǳenan ǲ ǳ Ǆ ǅ ǆ Ǉ ǈ ǉ Ǌ ǋ ǌ", "DZenan Dz dz DZ Dz dz LJ Lj lj NJ Nj nj"},
        // Letters of West-African names, and a few more without any decomposition
        {"Kɔffi Ɓ Ɗ Ɛ ɛ Ɔ ɔ Ƙ Ɲ Ƴ ƒ Ə ə", "Koffi B D E e O o K N Y f E e"},
        {"ʃ ʒ ɣ Ɣ ʊ", "s z g G u"},
        // Letters of other scripts, in ICU's Latin spelling of each run
        {"Иван Щукина Ελένη Ουρανία 李", "Ivan Sukina Eléne Ouranía li"},
        // Decomposed input is composed first: the accent Latin-1 holds is kept.
        {"E\u0301lodie C\u0327a Nguye\u0302\u0303n", "Élodie Ça Nguyen"},
    };
    for (const Reduction& name : names) {
        EXPECT_EQ(latin1_reduced_utf8(name.text), name.latin1) << name.text;
    }
    // A long run of another script is spelled in pieces, each piece as the whole would be.
    std::string run;
    std::string spelled;
    for (int i = 0; i < 2000; ++i) {
        run += "Иван";
        spelled += "Ivan";
    }
    EXPECT_EQ(latin1_reduced_utf8(run), spelled);
}

// A letter with no ASCII letter of its own adds none, and a letter Any-Latin leaves in its script is spelled by
// another of ICU's transliterations into Latin, or dropped when none spells it.
TEST(Latin1Text, NoLetterIsWrittenThatTheNameLacks)
{
    const std::vector<Reduction> names = {
        // A saltillo, glottal stops and clicks are nearest to an apostrophe; a z or an ezh stays a z.
        {"Baꞌa Haʔa ǃXóõ", "Ba'a Ha'a 'Xóõ"},
        {"Ɂ ɂ ʕ ǀ ǁ ʘ Ꞌ", "' ' ' ' ' ' '"},
        {"ʒ Ʒ ǯ ƹ ʓ ɀ Ɀ ꝣ", "z Z z z z z Z z"},
        // A turned delta is no z, and a glottal stop sorted among the t's no t.
        {"ƍ ƾ", "' '"},
        // Kazakh, Azerbaijani and Uzbek letters of the Cyrillic alphabet
        {"Нұрсұлтан Ң", "Nursultan NG"},
        {"Ҳасан Өмір", "Hasan Ömír"},
        // Scripts no ICU transliteration spells in Latin: dropped, the rest of the name kept.
        {"ⵜⴰⵎⴰⵣⵉⵖⵜ Amina ߒߞߏ", " Amina "},
    };
    for (const Reduction& name : names) {
        EXPECT_EQ(latin1_reduced_utf8(name.text), name.latin1) << name.text;
    }
}

// Every Latin letter beyond Latin-1 is written as Latin-1 characters, never as nothing.
TEST(Latin1Text, NoLatinLetterIsDropped)
{
    int walked = 0;
    for (char32_t c = 0x100; c <= 0x10FFFF; ++c) {
        if (!QChar::isLetter(c) || QChar::script(c) != QChar::Script_Latin) {
            continue;
        }
        ++walked;
        const QString reduced = latin1_reduced(QString::fromUcs4(&c, 1));
        const bool latin1 = std::all_of(reduced.cbegin(), reduced.cend(), [](QChar k) { return k.unicode() <= 0xFF; });
        EXPECT_TRUE(latin1 && !reduced.isEmpty())
            << std::hex << "U+" << static_cast<std::uint32_t>(c) << " gives \"" << reduced.toStdString() << '"';
    }
    EXPECT_GT(walked, 1000) << "the walk met the Latin letters";
}

// The whole table against the rule: every Latin letter written z is a z or an ezh, and every glottal stop is an
// apostrophe, wherever ICU's collation sorts it.
TEST(Latin1Text, OnlyAZOrAnEzhIsWrittenZAndEveryGlottalStopIsAnApostrophe)
{
    int glottal_stops = 0;
    for (char32_t c = 0x100; c <= 0x10FFFF; ++c) {
        if (!QChar::isLetter(c) || QChar::script(c) != QChar::Script_Latin) {
            continue;
        }
        std::array<char, 128> buffer {};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length
            = u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer.data(), buffer.size(), &status);
        const std::string name = " " + std::string(buffer.data(), static_cast<std::size_t>(length)) + " ";
        const QString reduced = latin1_reduced(QString::fromUcs4(&c, 1));
        if (reduced.compare(QStringLiteral("z"), Qt::CaseInsensitive) == 0) {
            EXPECT_TRUE(name.find(" Z ") != std::string::npos || name.find(" EZH ") != std::string::npos) << name;
        }
        if (name.find(" GLOTTAL STOP ") != std::string::npos) {
            ++glottal_stops;
            EXPECT_EQ(reduced, QStringLiteral("'")) << name;
        }
    }
    EXPECT_GT(glottal_stops, 5) << "the walk met the glottal stops";
}

TEST(Latin1Text, WhatHasNoLetterIsDropped)
{
    const std::vector<Reduction> texts = {
        {"Zoé \U0001F600 ✓ ≠ € → ok", "Zoé      ok"},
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
