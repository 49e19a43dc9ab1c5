#include "ameli/ameli_apparence.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include <QString>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "core/latin1_text.h"
#include "core/unicode_text.h"

namespace velmora::ameli::apparence {

namespace {

constexpr int LARGEUR_DEFAUT = 556;
constexpr double CADRE_MIN = 4.0;
constexpr double PAS_TAILLE = 0.5;
constexpr double CENTRAGE = 0.72;
constexpr long long BIT_MULTILIGNE = 4096;

// Helvetica's advance widths, in thousandths of the font size, from the blank to the tilde.
const std::map<char32_t, int>& LARGEURS()
{
    static const std::map<char32_t, int> table = [] {
        std::map<char32_t, int> t{
            {U' ', 278}, {U'!', 278}, {U'"', 355}, {U'#', 556}, {U'$', 556}, {U'%', 889}, {U'&', 667},
            {U'\'', 191}, {U'(', 333}, {U')', 333}, {U'*', 389}, {U'+', 584}, {U',', 278}, {U'-', 333},
            {U'.', 278}, {U'/', 278}, {U':', 278}, {U';', 278}, {U'<', 584}, {U'=', 584}, {U'>', 584},
            {U'?', 556}, {U'@', 1015}, {U'[', 278}, {U'\\', 278}, {U']', 278}, {U'^', 469}, {U'_', 556},
            {U'`', 333}, {U'{', 334}, {U'|', 260}, {U'}', 334}, {U'~', 584},
        };
        for (char32_t digit = U'0'; digit <= U'9'; ++digit) {
            t[digit] = 556;
        }
        constexpr std::array<int, 26> lower{556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                                            556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};
        constexpr std::array<int, 26> upper{667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                                            722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
        for (std::size_t i = 0; i < 26; ++i) {
            t[static_cast<char32_t>(U'a' + i)] = lower[i];
            t[static_cast<char32_t>(U'A' + i)] = upper[i];
        }
        return t;
    }();
    return table;
}

// The 53 accented letters measured as their base letter.
char32_t sans_accent(char32_t c)
{
    static const std::map<char32_t, char32_t> table = [] {
        std::map<char32_t, char32_t> t;
        const auto add = [&t](std::u32string_view letters, char32_t base) {
            for (const char32_t letter : letters) {
                t[letter] = base;
            }
        };
        add(U"àâäáãå", U'a');
        add(U"éèêë", U'e');
        add(U"íìîï", U'i');
        add(U"óòôöõ", U'o');
        add(U"úùûü", U'u');
        add(U"ýÿ", U'y');
        add(U"ç", U'c');
        add(U"ñ", U'n');
        add(U"ÀÂÄÁÃÅ", U'A');
        add(U"ÉÈÊË", U'E');
        add(U"ÍÌÎÏ", U'I');
        add(U"ÓÒÔÖÕ", U'O');
        add(U"ÚÙÛÜ", U'U');
        add(U"Ý", U'Y');
        add(U"Ç", U'C');
        add(U"Ñ", U'N');
        return t;
    }();
    const auto it = table.find(c);
    return it == table.end() ? c : it->second;
}

std::u32string ucs4(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdU32String();
}

std::string utf8(const std::u32string& text)
{
    return QString::fromStdU32String(text).toStdString();
}

double largeur32(const std::u32string& texte, double taille)
{
    long long sum = 0;
    const auto& table = LARGEURS();
    for (const char32_t c : texte) {
        const auto it = table.find(sans_accent(c));
        sum += it == table.end() ? LARGEUR_DEFAUT : it->second;
    }
    return static_cast<double>(sum) * taille / 1000.0;
}

bool is_space32(char32_t c)
{
    return c <= 0xFFFF && core::is_python_space(QChar(static_cast<char16_t>(c)));
}

std::u32string strip32(const std::u32string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && is_space32(text[first])) {
        ++first;
    }
    while (last > first && is_space32(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

std::vector<std::u32string> split32(const std::u32string& text, char32_t separator)
{
    std::vector<std::u32string> parts(1);
    for (const char32_t c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

std::vector<std::u32string> decouper32(const std::u32string& texte, double dispo, double taille)
{
    std::vector<std::u32string> lines;
    for (const std::u32string& paragraph : split32(texte, U'\n')) {
        std::u32string current;
        for (const std::u32string& word : split32(paragraph, U' ')) {
            const std::u32string trial = strip32(current + U" " + word);
            if (largeur32(trial, taille) <= dispo || current.empty()) {
                current = trial;
            } else {
                lines.push_back(current);
                current = word;
            }
            while (largeur32(current, taille) > dispo && current.size() > 1) {
                std::size_t cut = current.size() - 1;
                while (cut > 1 && largeur32(current.substr(0, cut), taille) > dispo) {
                    --cut;
                }
                lines.push_back(current.substr(0, cut));
                current = current.substr(cut);
            }
        }
        lines.push_back(current);
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::u32string& line) { return line.empty(); }),
                lines.end());
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

// The first value of `key` up the /Parent chain, stopping at a node already seen.
std::optional<long long> inherited_integer(QPDFObjectHandle node, const char* key)
{
    std::set<QPDFObjGen> seen;
    while (node.isDictionary()) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
            break;
        }
        if (node.hasKey(key)) {
            QPDFObjectHandle value = node.getKey(key);
            return value.isInteger() ? value.getIntValue() : static_cast<long long>(value.getNumericValue());
        }
        if (!node.hasKey("/Parent")) {
            break;
        }
        node = node.getKey("/Parent");
    }
    return std::nullopt;
}

} // namespace

double _largeur(const std::string& texte, double taille)
{
    return largeur32(ucs4(texte), taille);
}

std::vector<std::string> _decouper(const std::string& texte, double largeur_dispo, double taille)
{
    std::vector<std::string> out;
    for (const std::u32string& line : decouper32(ucs4(texte), largeur_dispo, taille)) {
        out.push_back(utf8(line));
    }
    return out;
}

std::string _echapper(const std::string& texte)
{
    std::string out;
    for (const char c : texte) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '(' || c == ')') {
            out.push_back('\\');
            out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string deux_decimales(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, 2);
    if (error != std::errc()) {
        throw std::runtime_error("nombre illisible");
    }
    std::string text(buffer.data(), end);
    if (text == "-0.00") {
        text = "0.00";
    }
    return text;
}

bool _multiligne(QPDFObjectHandle annot)
{
    const std::optional<long long> flags = inherited_integer(annot, "/Ff");
    return flags && (*flags & BIT_MULTILIGNE) != 0;
}

int _alignement(QPDFObjectHandle annot)
{
    return static_cast<int>(inherited_integer(annot, "/Q").value_or(0));
}

std::optional<QPDFObjectHandle> police_winansi(QPDF& writer)
{
    QPDFObjectHandle root = writer.getRoot();
    if (!root.hasKey("/AcroForm") || !root.getKey("/AcroForm").isDictionary()) {
        return std::nullopt;
    }
    QPDFObjectHandle acroform = root.getKey("/AcroForm");
    if (!acroform.getKey("/DR").isDictionary()) {
        acroform.replaceKey("/DR", QPDFObjectHandle::newDictionary());
    }
    QPDFObjectHandle dr = acroform.getKey("/DR");
    if (!dr.getKey("/Font").isDictionary()) {
        dr.replaceKey("/Font", QPDFObjectHandle::newDictionary());
    }
    QPDFObjectHandle fonts = dr.getKey("/Font");
    if (!fonts.hasKey(NOM_POLICE)) {
        QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
        font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
        font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
        font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
        font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
        fonts.replaceKey(NOM_POLICE, writer.makeIndirectObject(font));
    }
    return fonts.getKey(NOM_POLICE);
}

bool poser(QPDF& writer, QPDFObjectHandle annot, const std::string& texte, QPDFObjectHandle police_ref,
           std::optional<double> marge_gauche)
{
    QPDFObjectHandle rect = annot.getKey("/Rect");
    if (!rect.isArray() || rect.getArrayNItems() != 4) {
        throw std::runtime_error("/Rect sans quatre nombres");
    }
    std::array<double, 4> corners{};
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle number = rect.getArrayItem(i);
        if (!number.isNumber()) {
            throw std::runtime_error("/Rect sans quatre nombres");
        }
        corners[static_cast<std::size_t>(i)] = number.getNumericValue();
    }
    const double largeur = std::abs(corners[2] - corners[0]);
    const double hauteur = std::abs(corners[3] - corners[1]);
    if (largeur < CADRE_MIN || hauteur < CADRE_MIN) {
        return false;
    }
    const double gauche = marge_gauche ? std::max(MARGE, *marge_gauche) : MARGE;
    const double dispo = largeur - gauche - MARGE;
    const bool multi = _multiligne(annot);
    const std::u32string text = ucs4(texte);

    double taille = TAILLE_MAX;
    std::vector<std::u32string> lignes = decouper32(text, dispo, taille);
    while (taille > TAILLE_MIN) {
        const double besoin = multi ? static_cast<double>(lignes.size()) * taille * INTERLIGNE : taille * INTERLIGNE;
        if (besoin <= hauteur - 2 * MARGE && (multi || lignes.size() == 1)) {
            break;
        }
        taille -= PAS_TAILLE;
        lignes = decouper32(text, dispo, taille);
    }
    if (!multi) {
        std::u32string joined;
        for (std::size_t i = 0; i < lignes.size(); ++i) {
            joined += (i == 0 ? U"" : U" ") + lignes[i];
        }
        lignes = {joined};
    }
    double y = multi ? hauteur - MARGE - taille : (hauteur - CENTRAGE * taille) / 2;
    const int q = _alignement(annot);

    const std::string size_text = deux_decimales(taille);
    std::vector<std::string> morceaux{"/Tx BMC", "q", "BT", std::string(NOM_POLICE) + " " + size_text + " Tf", "0 g"};
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (multi && i > 0) {
            y -= taille * INTERLIGNE;
        }
        if (y < -taille) {
            break;
        }
        const double width = largeur32(lignes[i], taille);
        double x = gauche;
        if (q == 1) {
            x = gauche + (dispo - width) / 2;
        } else if (q == 2) {
            x = largeur - MARGE - width;
        }
        morceaux.push_back("1 0 0 1 " + deux_decimales(std::max(x, 0.0)) + " " + deux_decimales(y) + " Tm");
        morceaux.push_back("(" + _echapper(utf8(lignes[i])) + ") Tj");
    }
    morceaux.insert(morceaux.end(), {"ET", "Q", "EMC"});
    std::string content;
    for (std::size_t i = 0; i < morceaux.size(); ++i) {
        content += (i == 0 ? "" : "\n") + morceaux[i];
    }

    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&writer, core::latin1_bytes(content));
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/FormType", QPDFObjectHandle::newInteger(1));
    QPDFObjectHandle bbox = QPDFObjectHandle::newArray();
    for (const double value : {0.0, 0.0, largeur, hauteur}) {
        bbox.appendItem(QPDFObjectHandle::newReal(value, 2));
    }
    dict.replaceKey("/BBox", bbox);
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey(NOM_POLICE, police_ref);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    dict.replaceKey("/Resources", resources);

    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", stream);
    annot.replaceKey("/AP", ap);
    annot.replaceKey("/DA", QPDFObjectHandle::newString(std::string(NOM_POLICE) + " " + size_text + " Tf 0 g"));
    return true;
}

} // namespace velmora::ameli::apparence
