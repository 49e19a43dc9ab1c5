// Writes marked stand-ins of the official forms into an `ameli` folder: one blank AcroForm template per form
// under fiches/<theme>/, each page stamped "STAND-IN", the matching questionnaires.json and decalages.json, and
// STAND-IN.txt. The real forms are published by the health insurance and are not shipped with the sources;
// these carry the field names, natures and states the engine relies on, so that it can be run and tested.
//
// Usage: velmora_ameli_stand_ins <ameli folder>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

enum class Kind { text, multiline, checkbox, radio, text_with_appearance, under_naming_node, parent_flags, hidden };

struct Field {
    std::string name;
    Kind kind = Kind::text;
    std::string question{};
    std::string nature = "texte";
    std::vector<std::string> states{};
};

struct Form {
    std::string id;
    std::vector<Field> fields;
};

const std::vector<std::string> GIRERD_Q{
    "Ce matin, avez-vous oublié de prendre votre médicament ?",
    "Depuis la dernière fois, avez-vous été en panne de médicament ?",
    "Vous est-il arrivé de prendre votre traitement en retard par rapport à l'heure habituelle ?",
    "Vous est-il arrivé de ne pas prendre votre traitement par oubli (mémoire) ?",
    "Avez-vous arrêté de prendre votre traitement en le trouvant plus néfaste qu'utile ?",
    "Pensez-vous avoir trop de médicaments à prendre ?",
};

Field text(const std::string& name, const std::string& question = {})
{
    return {.name = name, .question = question.empty() ? name : question};
}

std::vector<Field> identity()
{
    return {text("Nom"), text("Prénom"), text("Date de naissance"), text("Date"), text("Nom pharmacien"),
            text("Nom pharmacien 2")};
}

std::vector<Field> girerd()
{
    std::vector<Field> fields;
    for (std::size_t i = 0; i < GIRERD_Q.size(); ++i) {
        fields.push_back({.name = "Girerd " + std::to_string(i + 1), .kind = Kind::radio, .question = GIRERD_Q[i],
                          .nature = "ouinon", .states = {"OUI", "NON"}});
    }
    fields.push_back({.name = "Total réponses", .kind = Kind::radio, .question = "Total réponses NON",
                      .nature = "ouinon", .states = {"Bonne", "Faible", "Non"}});
    return fields;
}

std::vector<Form> forms()
{
    std::vector<Form> all;
    for (const std::string theme : {"avk", "aod", "asthme"}) {
        std::vector<Field> adhesion = identity();
        for (const Field& f : std::vector<Field>{
                 text("Adresse"), text("Adresse_2"), text("Adresse_3"), text("N° immatriculation"), text("Régime"),
                 {.name = "Accord", .kind = Kind::checkbox, .question = "Accord du patient", .nature = "ouinon",
                  .states = {"Oui"}},
                 {.name = "Médecin traitant", .kind = Kind::text_with_appearance, .question = "Médecin traitant"},
                 {.name = "Signature.Lieu", .kind = Kind::under_naming_node, .question = "Fait à"},
                 {.name = "Commentaire", .kind = Kind::parent_flags, .question = "Commentaire"},
                 {.name = "Champ hors page", .kind = Kind::hidden, .question = "Champ hors page"}}) {
            adhesion.push_back(f);
        }
        all.push_back({theme + "/00_adhesion", adhesion});
    }
    all.push_back({"avk/01_evaluation", identity()});
    const auto with_girerd = [] {
        std::vector<Field> fields = identity();
        for (const Field& f : girerd()) {
            fields.push_back(f);
        }
        return fields;
    };
    const auto with_radio = [] {
        std::vector<Field> fields = identity();
        fields.push_back({.name = "Connaissance", .kind = Kind::radio, .question = "Connaît son traitement",
                          .nature = "partage", .states = {"A", "PA", "NA"}});
        fields.push_back({.name = "Commentaires", .kind = Kind::multiline, .question = "Commentaires"});
        return fields;
    };
    all.push_back({"avk/02_surveillance", with_radio()});
    all.push_back({"avk/03_observance", with_girerd()});
    all.push_back({"avk/04_effets", with_radio()});
    all.push_back({"avk/05_vie_quotidienne", with_radio()});
    all.push_back({"aod/01_evaluation", identity()});
    all.push_back({"aod/02_observance", with_girerd()});
    all.push_back({"aod/03_surveillance", with_radio()});
    all.push_back({"aod/04_effets", with_radio()});
    all.push_back({"aod/05_vie_quotidienne", with_radio()});
    all.push_back({"asthme/01_evaluation", identity()});
    all.push_back({"asthme/02_principes", with_radio()});
    all.push_back({"asthme/03_inhalation", with_radio()});
    all.push_back({"asthme/04_effets", with_radio()});
    all.push_back({"asthme/05_observance", with_radio()});
    all.push_back({"asthme/06_facteurs", with_radio()});
    all.push_back({"anticancer/00_liaison",
                   {text("001 Nom "), text("002 Prenom "), text("003 NIR "), text("004 Poids"), text("003 Âge"),
                    text("007 Traitement prescrit 1"), text("007 Traitement prescrit 2"),
                    text("Coordonnées du service"), text("Coordonnées du service 2"), text("Date")}});
    all.push_back({"anticancer/01_conclusion", identity()});
    return all;
}

// The label as WinAnsi bytes for the page's own Helvetica (the names are UTF-8, within Latin-1).
std::string latin1(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out.push_back(static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F)));
        }
    }
    return out;
}

QPDFObjectHandle name(const std::string& n)
{
    return QPDFObjectHandle::newName(n);
}

QPDFObjectHandle rect(double x, double y, double w, double h)
{
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double v : {x, y, x + w, y + h}) {
        array.appendItem(QPDFObjectHandle::newReal(v, 2));
    }
    return array;
}

QPDFObjectHandle box_appearance(QPDF& pdf, const std::string& content)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    stream.getDict().replaceKey("/Type", name("/XObject"));
    stream.getDict().replaceKey("/Subtype", name("/Form"));
    stream.getDict().replaceKey("/BBox", rect(0, 0, 12, 12));
    return stream;
}

QPDFObjectHandle widget(QPDF& pdf, QPDFObjectHandle page, double x, double y, double w, double h)
{
    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", name("/Annot"));
    annot.replaceKey("/Subtype", name("/Widget"));
    annot.replaceKey("/Rect", rect(x, y, w, h));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    annot.replaceKey("/P", page);
    return pdf.makeIndirectObject(annot);
}

QPDFObjectHandle button_states(QPDF& pdf, const std::string& state)
{
    QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
    normal.replaceKey("/" + state, box_appearance(pdf, "0 g 2 2 8 8 re f"));
    normal.replaceKey("/Off", box_appearance(pdf, ""));
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", normal);
    return ap;
}

void write_form(const Form& form, const std::filesystem::path& file)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    std::string content = "BT /F1 28 Tf 0.85 0 0 rg 150 800 Td (STAND-IN) Tj ET\nBT /F1 9 Tf 0 g 40 780 Td ("
                          + form.id + " - formulaire de substitution, sans valeur officielle) Tj ET\n";
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    double y = 740;
    for (const Field& field : form.fields) {
        content += "BT /F1 8 Tf 0 g 40 " + std::to_string(static_cast<int>(y) + 4) + " Td (" + latin1(field.name) + ") Tj ET\n";
        switch (field.kind) {
        case Kind::text:
        case Kind::multiline:
        case Kind::text_with_appearance:
        case Kind::hidden: {
            const double h = field.kind == Kind::multiline ? 40 : 16;
            QPDFObjectHandle w = widget(pdf, page, 200, y - (h - 16), 300, h);
            w.replaceKey("/FT", name("/Tx"));
            w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            w.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
            if (field.kind == Kind::multiline) {
                w.replaceKey("/Ff", QPDFObjectHandle::newInteger(4096));
                y -= 24;
            }
            if (field.kind == Kind::text_with_appearance) {
                QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
                ap.replaceKey("/N", box_appearance(pdf, "/Tx BMC EMC"));
                w.replaceKey("/AP", ap);
            }
            fields.appendItem(w);
            if (field.kind != Kind::hidden) {
                annots.appendItem(w);
            }
            break;
        }
        case Kind::checkbox: {
            QPDFObjectHandle w = widget(pdf, page, 200, y, 12, 12);
            w.replaceKey("/FT", name("/Btn"));
            w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            w.replaceKey("/AP", button_states(pdf, field.states.front()));
            w.replaceKey("/AS", name("/Off"));
            w.replaceKey("/V", name("/Off"));
            fields.appendItem(w);
            annots.appendItem(w);
            break;
        }
        case Kind::radio: {
            QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            parent.replaceKey("/FT", name("/Btn"));
            parent.replaceKey("/Ff", QPDFObjectHandle::newInteger(49152));
            parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            parent.replaceKey("/V", name("/Off"));
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            double x = 200;
            for (const std::string& state : field.states) {
                QPDFObjectHandle w = widget(pdf, page, x, y, 12, 12);
                w.replaceKey("/Parent", parent);
                w.replaceKey("/AP", button_states(pdf, state));
                w.replaceKey("/AS", name("/Off"));
                kids.appendItem(w);
                annots.appendItem(w);
                content += "BT /F1 7 Tf 0 g " + std::to_string(static_cast<int>(x) + 14) + " "
                           + std::to_string(static_cast<int>(y) + 3) + " Td (" + state + ") Tj ET\n";
                x += 60;
            }
            parent.replaceKey("/Kids", kids);
            fields.appendItem(parent);
            break;
        }
        case Kind::under_naming_node: {
            const std::string parent_name = field.name.substr(0, field.name.find('.'));
            const std::string own = field.name.substr(field.name.find('.') + 1);
            QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(parent_name));
            QPDFObjectHandle w = widget(pdf, page, 200, y, 300, 16);
            w.replaceKey("/FT", name("/Tx"));
            w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(own));
            w.replaceKey("/Parent", parent);
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            kids.appendItem(w);
            parent.replaceKey("/Kids", kids);
            fields.appendItem(parent);
            annots.appendItem(w);
            break;
        }
        case Kind::parent_flags: {
            QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            parent.replaceKey("/FT", name("/Tx"));
            parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            parent.replaceKey("/Ff", QPDFObjectHandle::newInteger(4096));
            parent.replaceKey("/Q", QPDFObjectHandle::newInteger(1));
            QPDFObjectHandle w = widget(pdf, page, 200, y - 24, 300, 40);
            w.replaceKey("/Parent", parent);
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            kids.appendItem(w);
            parent.replaceKey("/Kids", kids);
            fields.appendItem(parent);
            annots.appendItem(w);
            y -= 24;
            break;
        }
        }
        y -= 26;
    }
    page.replaceKey("/Annots", annots);
    page.replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFObjectHandle acroform = QPDFObjectHandle::newDictionary();
    acroform.replaceKey("/Fields", fields);
    acroform.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acroform));

    std::filesystem::create_directories(file.parent_path());
    QPDFWriter writer(pdf, file.string().c_str());
    writer.setStaticID(true);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velmora_ameli_stand_ins <ameli folder>\n";
        return 2;
    }
    const std::filesystem::path base(argv[1]);
    nlohmann::ordered_json catalogue = nlohmann::ordered_json::object();
    for (const Form& form : forms()) {
        write_form(form, base / "fiches" / (form.id + ".pdf"));
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Field& field : form.fields) {
            nlohmann::ordered_json entry{{"champ", field.name}, {"question", field.question}, {"nature", field.nature}};
            if (!field.states.empty()) {
                entry["etats"] = field.states;
            }
            list.push_back(entry);
        }
        catalogue[form.id] = list;
    }
    std::ofstream(base / "questionnaires.json") << catalogue.dump(1) << '\n';
    const nlohmann::ordered_json margins{{"anticancer/00_liaison", {{"003 NIR ", 30}}}};
    std::ofstream(base / "decalages.json") << margins.dump(1) << '\n';
    std::ofstream(base / "STAND-IN.txt")
        << "STAND-IN: these forms, questionnaires.json and decalages.json are stand-ins written by\n"
           "scripts/ameli_stand_ins.sh (tools/ameli_stand_ins.cpp). They are not the health insurance's official\n"
           "forms: every page is stamped STAND-IN and carries no official value. They hold the field names,\n"
           "natures and states the official-form engine relies on, so that it can be run and tested. Replace the\n"
           "folder with the official forms and their catalogue before shipping.\n";
    return 0;
}
