// The posology view of the sale: one line per scanned box until a prescription is read, then only the
// prescription lines, each absorbing the boxes its acceptance holds by code, with the other boxes apart.

#include "trevalix/sale_window.h"

#include <set>
#include <stdexcept>

#include "core/values.h"
#include "trevalix/basket_check.h"

namespace velmora::trevalix {

namespace {

struct Acceptance {
    std::set<std::string> cip13;
    std::set<std::string> cip7;

    bool holds(const std::string& code) const
    {
        if (cip13.contains(code)) {
            return true;
        }
        const auto seven = cip7_of(code);
        return seven && cip7.contains(*seven);
    }
};

Acceptance acceptance_of(const nlohmann::json& product, const std::string& cip13)
{
    Acceptance acceptance;
    if (!cip13.empty()) {
        acceptance.cip13.insert(cip13);
        if (auto seven = cip7_of(cip13)) {
            acceptance.cip7.insert(std::move(*seven));
        }
    }
    const auto& entries = core::member_or_null(product, "acceptance");
    if (entries.is_null()) {
        return acceptance;
    }
    if (!entries.is_array()) {
        throw std::invalid_argument("acceptance n'est pas une liste");
    }
    for (const auto& entry : entries) {
        if (!entry.is_object()) {
            throw std::invalid_argument("entrée d'acceptance qui n'est pas un objet");
        }
        if (auto code = core::py_text_if_truthy(entry, "cip13"); !code.empty()) {
            acceptance.cip13.insert(std::move(code));
        }
        if (auto code = core::py_text_if_truthy(entry, "cip7"); !code.empty()) {
            acceptance.cip7.insert(std::move(code));
        }
    }
    return acceptance;
}

nlohmann::ordered_json prescription_line(const nlohmann::json& product, std::size_t position,
                                         const std::vector<SaleCode>& boxes, std::set<std::string>& consumed)
{
    if (!product.is_object()) {
        throw std::invalid_argument("produit qui n'est pas un objet");
    }
    const std::string cip13 = core::py_text_if_truthy(product, "cip13");
    const Acceptance acceptance = acceptance_of(product, cip13);
    std::vector<std::string> absorbed;
    std::string scanned_nom;
    for (const auto& box : boxes) {
        if (consumed.contains(box.cip) || !acceptance.holds(box.cip)) {
            continue;
        }
        consumed.insert(box.cip);
        absorbed.push_back(box.cip);
        if (scanned_nom.empty()) {
            scanned_nom = box.nom;
        }
    }
    std::string key = cip13;
    if (key.empty()) {
        const auto& item_id = core::member_or_null(product, "item_id");
        key = "ordo:" + (item_id.is_null() ? std::to_string(position) : core::py_value_text(item_id));
    }
    const std::string ordo_label = core::py_text_if_truthy(product, "label");
    const std::string label_text = core::py_text_if_truthy(product, "label_text");
    const std::string posologie_lue = core::py_text_if_truthy(product, "posologie_texte");
    nlohmann::ordered_json line;
    line["key"] = key;
    line["label"] = scanned_nom.empty() ? ordo_label : scanned_nom;
    line["ordo_label"] = ordo_label;
    line["labo"] = core::py_text_if_truthy(product, "labo");
    line["cip"] = absorbed.empty() ? cip13 : absorbed.front();
    line["posologie"] = label_text.empty() ? posologie_lue : label_text;
    line["a_verifier"] = core::py_text_if_truthy(product, "posologie_a_verifier");
    line["posologie_lue"] = posologie_lue;
    line["source"] = "ordonnance";
    line["matched"] = !absorbed.empty();
    line["scanned_nom"] = scanned_nom;
    line["absorbe"] = absorbed;
    return line;
}

} // namespace

nlohmann::ordered_json box_line(const SaleCode& code)
{
    nlohmann::ordered_json line;
    line["key"] = code.cip;
    line["label"] = code.nom.empty() ? code.cip : code.nom;
    line["ordo_label"] = "";
    line["labo"] = "";
    line["cip"] = code.cip;
    line["posologie"] = "";
    line["source"] = "panier";
    line["matched"] = false;
    line["scanned_nom"] = code.nom;
    return line;
}

nlohmann::ordered_json SaleWindow::vue()
{
    nlohmann::ordered_json view;
    std::vector<SaleCode> boxes;
    nlohmann::json products;
    bool reading = false;
    {
        const std::lock_guard lock(mutex_);
        expire();
        reading = capture_at_ && now() - *capture_at_ < LECTURE_MAX_S;
        if (!open_) {
            view["mode"] = "vide";
            view["lignes"] = nlohmann::ordered_json::array();
            view["boites"] = nlohmann::ordered_json::array();
            view["lecture_en_cours"] = reading;
            return view;
        }
        boxes = codes_;
        products = produits();
    }
    nlohmann::ordered_json lignes = nlohmann::ordered_json::array();
    nlohmann::ordered_json boites = nlohmann::ordered_json::array();
    if (products.empty()) {
        for (const auto& box : boxes) {
            lignes.push_back(box_line(box));
        }
        view["mode"] = lignes.empty() ? "vide" : "panier";
        view["lignes"] = lignes;
        view["boites"] = boites;
        view["lecture_en_cours"] = reading;
        return view;
    }
    std::set<std::string> consumed;
    for (std::size_t i = 0; i < products.size(); ++i) {
        lignes.push_back(prescription_line(products[i], i, boxes, consumed));
    }
    for (const auto& box : boxes) {
        if (!consumed.contains(box.cip)) {
            boites.push_back({{"key", box.cip}, {"label", box.nom.empty() ? box.cip : box.nom}, {"cip", box.cip}});
        }
    }
    nlohmann::ordered_json patients = nlohmann::ordered_json::array();
    for (const auto& result : results()) {
        const auto& patient = core::member_or_null(*result, "patient_ordonnance");
        if (patient.is_object()) {
            patients.push_back(nlohmann::ordered_json::parse(patient.dump()));
        }
    }
    view["mode"] = "ordonnance";
    view["lignes"] = lignes;
    view["boites"] = boites;
    view["lecture_en_cours"] = reading;
    view["patients_ordonnance"] = patients;
    return view;
}

nlohmann::ordered_json SaleWindow::lines()
{
    return vue()["lignes"];
}

nlohmann::ordered_json SaleWindow::boites_hors_ordonnance()
{
    return vue()["boites"];
}

} // namespace velmora::trevalix
