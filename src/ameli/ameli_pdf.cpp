#include "ameli/ameli_pdf.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QString>

#include "ameli/ameli_apparence.h"
#include "ameli/ecriture_pdf.h"
#include "ameli/margins_file.h"
#include "ameli/unicode_forms.h"
#include "core/latin1_text.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "core/values.h"

namespace velmora::ameli {

namespace {

// The nodes from the widget up the /Parent chain, stopping before a node already seen.
std::vector<QPDFObjectHandle> chain(QPDFObjectHandle node)
{
    std::vector<QPDFObjectHandle> nodes;
    std::set<QPDFObjGen> seen;
    while (node.isDictionary()) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
            break;
        }
        nodes.push_back(node);
        if (!node.hasKey("/Parent")) {
            break;
        }
        node = node.getKey("/Parent");
    }
    return nodes;
}

std::string text_of(QPDFObjectHandle value)
{
    if (value.isString()) {
        return value.getUTF8Value();
    }
    if (value.isName()) {
        return value.getName();
    }
    return {};
}

// The field that receives /V: the widget when it has its own /T or no parent, else its parent.
QPDFObjectHandle terminal_field(QPDFObjectHandle widget)
{
    if (widget.hasKey("/T") || !widget.hasKey("/Parent") || !widget.getKey("/Parent").isDictionary()) {
        return widget;
    }
    return widget.getKey("/Parent");
}

std::string form_key_of(const std::filesystem::path& source)
{
    std::vector<std::string> parts;
    for (const auto& part : source.lexically_normal()) {
        if (!part.empty() && part != "/") {
            parts.push_back(core::utf8_of_path(part));
        }
    }
    if (parts.size() < 2) {
        return {};
    }
    return parts[parts.size() - 2] + "/" + core::utf8_of_path(core::path_from_utf8(parts.back()).stem());
}

} // namespace

std::string texte_sur(const std::string& valeur)
{
    static const std::array<std::pair<char16_t, const char*>, 18> table{{
        {u'\u2248', "environ "}, {u'\u2026', "..."}, {u'\u2014', "-"},  {u'\u2013', "-"},  {u'\u2022', "-"},
        {u'\u00B7', "-"},        {u'\u2192', "->"},  {u'\u2265', ">="}, {u'\u2264', "<="}, {u'\u00D7', "x"},
        {u'\u2019', "'"},        {u'\u2018', "'"},   {u'\u201C', "\""}, {u'\u201D', "\""}, {u'\u00A0', " "},
        {u'\u202F', " "},        {u'\u0153', "oe"},  {u'\u0152', "OE"},
    }};
    QString text = core::printable_text(QString::fromStdString(valeur));
    for (const auto& [from, to] : table) {
        text.replace(QChar(from), QString::fromLatin1(to));
    }
    return core::latin1_reduced(text).toStdString();
}

std::string texte_sur(const nlohmann::ordered_json& valeur)
{
    return texte_sur(valeur.is_string() ? valeur.get<std::string>() : core::py_value_text(valeur));
}

std::string _cle(const std::optional<std::string>& nom)
{
    return full_case_fold(nfc(collapse_spaces(QString::fromStdString(nom.value_or(std::string()))))).toStdString();
}

std::string _nom_complet(QPDFObjectHandle annot)
{
    std::vector<std::string> parts;
    for (QPDFObjectHandle node : chain(annot)) {
        if (node.hasKey("/T")) {
            const std::string t = text_of(node.getKey("/T"));
            if (!t.empty()) {
                parts.push_back(t);
            }
        }
    }
    std::string name;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        name += (name.empty() ? "" : ".") + *it;
    }
    return name;
}

std::string _type_champ(QPDFObjectHandle annot)
{
    for (QPDFObjectHandle node : chain(annot)) {
        if (node.hasKey("/FT")) {
            QPDFObjectHandle type = node.getKey("/FT");
            if (type.isName() && type.getName().size() > 1) {
                return type.getName();
            }
        }
    }
    return {};
}

std::vector<std::string> _etats(QPDFObjectHandle annot)
{
    if (_type_champ(annot) != "/Btn") {
        return {};
    }
    QPDFObjectHandle ap = annot.getKey("/AP");
    if (!ap.isDictionary() || ap.getKeys().empty()) {
        return {};
    }
    QPDFObjectHandle normal = ap.getKey("/N");
    if (!normal.isDictionary() || normal.isStream()) {
        return {};
    }
    std::vector<std::string> states;
    for (const std::string& key : normal.getKeys()) {
        states.push_back(key.substr(1));
    }
    return states;
}

std::vector<QPDFObjectHandle> _widgets(QPDF& writer)
{
    std::vector<QPDFObjectHandle> widgets;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(writer).getAllPages()) {
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) {
            continue;
        }
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle annot = annots.getArrayItem(i);
            if (annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget")) {
                widgets.push_back(annot);
            }
        }
    }
    return widgets;
}

Margins _decalages(const std::filesystem::path& source, const MarginsFile& fichier_marges)
{
    const std::string key = form_key_of(source);
    if (key.empty()) {
        return nlohmann::json::object();
    }
    return fichier_marges.for_form(key);
}

double marge_en_points(const nlohmann::json& value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        bool ok = false;
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok) {
            return parsed;
        }
    }
    throw std::runtime_error("marge gauche qui n'est pas un nombre");
}

RemplirResult remplir(const std::filesystem::path& source, const std::filesystem::path& destination,
                      const FormValues& valeurs, const std::optional<Margins>& marges,
                      const MarginsFile* fichier_marges)
{
    QPDF pdf;
    pdf.processFile(core::utf8_of_path(source).c_str());
    QPDFObjectHandle root = pdf.getRoot();
    if (!root.getKey("/AcroForm").isDictionary()) {
        root.replaceKey("/AcroForm", pdf.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    }
    root.getKey("/AcroForm").replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(false));
    const std::optional<QPDFObjectHandle> police = apparence::police_winansi(pdf);
    Margins margins = marges ? *marges : nlohmann::json::object();
    if (!marges && fichier_marges != nullptr) {
        margins = _decalages(source, *fichier_marges);
    }

    std::map<std::string, nlohmann::ordered_json> requested;
    for (const auto& [name, value] : valeurs.items()) {
        requested[_cle(name)] = value;
    }
    std::set<std::string> written;
    for (QPDFObjectHandle widget : _widgets(pdf)) {
        const std::string full_name = _nom_complet(widget);
        const std::string key = _cle(full_name);
        const auto wanted = requested.find(key);
        if (wanted == requested.end()) {
            continue;
        }
        const std::vector<std::string> etats = _etats(widget);
        QPDFObjectHandle cible = terminal_field(widget);
        if (std::any_of(etats.begin(), etats.end(), [](const std::string& s) { return s != "Off"; })) {
            const std::string state = wanted->second.is_string() ? wanted->second.get<std::string>()
                                                                 : core::py_value_text(wanted->second);
            cible.replaceKey("/V", QPDFObjectHandle::newName("/" + state));
            const bool known = std::find(etats.begin(), etats.end(), state) != etats.end();
            widget.replaceKey("/AS", QPDFObjectHandle::newName(known ? "/" + state : "/Off"));
        } else {
            const std::string propre = texte_sur(wanted->second);
            cible.replaceKey("/V", QPDFObjectHandle::newUnicodeString(propre));
            if (police) {
                std::optional<double> margin;
                if (const auto it = margins.find(full_name); margins.is_object() && it != margins.end()) {
                    margin = marge_en_points(*it);
                }
                apparence::poser(pdf, widget, propre, *police, margin);
            }
        }
        written.insert(key);
    }

    ecrire_pdf(pdf, destination);

    RemplirResult result{.ecrits = {written.begin(), written.end()}};
    for (const auto& [name, value] : valeurs.items()) {
        if (written.count(_cle(name)) == 0) {
            result.ignores.push_back(name);
        }
    }
    std::sort(result.ignores.begin(), result.ignores.end());
    return result;
}

} // namespace velmora::ameli
