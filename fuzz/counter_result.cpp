// An analysed prescription as the health-data server sends it, read by the counter: whether the poller hands it
// on, its accepted codes, its QR notice and the posology view of a sale holding it. Properties:
// - every reader throws nothing but std::invalid_argument, with a fixed text;
// - an accepted code is never empty, and a prescription accepts each of its own CIP13 acceptances;
// - a QR notice's title is never empty and holds at most 80 characters, its text at most 300;
// - in the view of a sale, each scanned box is absorbed by at most one line or left apart, never both, and the
//   mode is "ordonnance" exactly when the sale holds a product.

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

#include "core/clock.h"
#include "core/json_read.h"
#include "fuzz_support.h"
#include "trevalix/basket_check.h"
#include "trevalix/qr_notification.h"
#include "trevalix/results_poller.h"
#include "trevalix/sale_window.h"

namespace {

using nlohmann::json;
namespace trevalix = velmora::trevalix;
using velmora::fuzz::check;

std::size_t characters(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return count;
}

void check_refusal(const std::invalid_argument& refusal, std::initializer_list<std::string> texts)
{
    const std::string reason = refusal.what();
    bool known = false;
    for (const auto& text : texts) {
        known = known || reason == text;
    }
    check(known, "a refusal is a fixed text");
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const json result = velmora::core::parse_json(input.rest());
    static_cast<void>(trevalix::usable_result(result));

    const auto clock = std::make_shared<velmora::core::ManualClock>();
    try {
        const trevalix::ActiveOrdo ordo(result, clock);
        check(!ordo.accept_cip13().contains("") && !ordo.accept_cip7().contains(""), "an accepted code is never empty");
        for (const auto& code : ordo.accept_cip13()) {
            check(ordo.accepts(code), "a prescription accepts its own acceptances");
        }
    } catch (const std::invalid_argument& refusal) {
        check_refusal(refusal, {"produits n'est pas une liste", "produit qui n'est pas un objet",
                                "acceptance n'est pas une liste", "entrée d'acceptance qui n'est pas un objet"});
    }

    try {
        if (const auto notice = trevalix::qr_notification(result)) {
            check(!notice->titre.empty() && characters(notice->titre) <= 80 && characters(notice->texte) <= 300,
                  "a QR notice is bounded");
        }
    } catch (const std::invalid_argument& refusal) {
        check_refusal(refusal, {"résultat qui n'est pas un objet", "notifications qui n'est pas une liste"});
    }

    if (!result.is_object()) {
        return 0;
    }
    trevalix::SaleWindow sale({.clock = clock});
    for (const char* code : {"3400936583412", "3658341", "0000017", "3400930000017"}) {
        sale.on_scan(code);
    }
    sale.set_result(std::make_shared<const json>(result));
    try {
        const auto view = sale.vue();
        std::set<std::string> seen;
        if (view["mode"] == "ordonnance") {
            for (const auto& line : view["lignes"]) {
                for (const auto& code : line["absorbe"]) {
                    check(seen.insert(code.get<std::string>()).second, "a box is absorbed once");
                }
            }
            for (const auto& box : view["boites"]) {
                check(seen.insert(box["cip"].get<std::string>()).second, "a box apart is absorbed by no line");
            }
            check(seen.size() == 4, "every box is absorbed or apart");
        }
        check((view["mode"] == "ordonnance") == !sale.produits().empty(), "the mode follows the products");
    } catch (const std::invalid_argument& refusal) {
        check_refusal(refusal, {"produit qui n'est pas un objet", "acceptance n'est pas une liste",
                                "entrée d'acceptance qui n'est pas un objet"});
    }
    return 0;
}
