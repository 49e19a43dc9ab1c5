#include "trevalix/sale_window.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::sale_window_test {

using nlohmann::json;
using velmora::testing::LogCapture;

SharedResult result_of(const json& value)
{
    return std::make_shared<const json>(value);
}

class SaleWindowTest : public ::testing::Test {
protected:
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1'800'000'000.0, 0.0);
    SaleWindow sale{{.clock = clock}};

    void at(double seconds) { clock->set_monotonic(seconds); }
};

TEST_F(SaleWindowTest, ScansOpenTheSaleKeepOneRowPerCodeAndBlankCodesChangeNothing)
{
    sale.on_scan("  ");
    EXPECT_FALSE(sale.is_open());
    sale.on_scan(" 3400936583412 ");
    at(2);
    sale.on_scan("3400936583412", "DOLIPRANE");
    sale.on_scan("3400936583412", "AUTRE");
    sale.on_scan("3400930000017");
    EXPECT_EQ(sale.codes(), (std::vector<SaleCode>{{"3400936583412", "DOLIPRANE", 0.0}, {"3400930000017", "", 2.0}}));
    auto copy = sale.codes();
    copy[0].nom = "changé";
    EXPECT_EQ(sale.codes()[0].nom, "DOLIPRANE");
}

TEST_F(SaleWindowTest, SaleClosesOnlyAfterItsLimitsWithTheirLines)
{
    LogCapture log(TREVALIX_LOGGER);
    sale.on_scan("1");
    sale.on_f7();
    at(30);
    sale.on_f7();  // only the first delivery check counts
    sale.on_identity(false);
    at(60);
    EXPECT_TRUE(sale.is_open());
    at(60.001);
    EXPECT_FALSE(sale.is_open());

    sale.on_scan("2");
    at(60.001 + 1800);
    EXPECT_TRUE(sale.is_open());
    at(60.002 + 1800);
    EXPECT_TRUE(sale.codes().empty());
    sale.on_identity(false);  // a re-read never opens a sale
    EXPECT_FALSE(sale.is_open());
    sale.on_identity_reset();
    sale.on_scan("3");
    sale.on_identity_reset();
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"vente fermée (F7 + 60 s)", "vente fermée (inactivité)",
                                        "vente fermée (identité perdue)"}));
}

TEST_F(SaleWindowTest, CaptureOfAClosedSaleBasketIsHandedOutOnceWithinItsLifetime)
{
    LogCapture log(TREVALIX_LOGGER);
    sale.on_scan("1");
    sale.on_scan("2");
    sale.on_capture("cid-1");
    EXPECT_TRUE(sale.lecture_en_cours());
    sale.on_identity(true);
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"vente close avant son résultat : panier de 2 boîte(s) gardé",
                                        "vente ouverte (nouveau patient)"}));
    EXPECT_TRUE(sale.codes().empty());
    EXPECT_TRUE(sale.lecture_en_cours());  // a new sale does not end the reading
    EXPECT_EQ(sale.panier_orphelin("cid-1"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(sale.panier_orphelin("cid-1"), std::nullopt);

    // A capture while no box was scanned leaves nothing; an old basket is gone.
    sale.on_capture("cid-2");
    sale.reset();
    EXPECT_FALSE(sale.lecture_en_cours());
    EXPECT_EQ(sale.panier_orphelin("cid-2"), std::nullopt);
    sale.on_scan("3");
    sale.on_capture("cid-3");
    sale.reset();
    at(ORPHELIN_TTL_S + 0.1);
    EXPECT_EQ(sale.panier_orphelin("cid-3"), std::nullopt);

    for (int i = 0; i < 11; ++i) {
        sale.on_scan("4");
        sale.on_capture("old-" + std::to_string(i));
        at(ORPHELIN_TTL_S + 1 + i);
        sale.reset();
    }
    EXPECT_EQ(sale.panier_orphelin("old-0"), std::nullopt);
    EXPECT_TRUE(sale.panier_orphelin("old-1"));
}

TEST_F(SaleWindowTest, ResultsReplaceBySameIdKeepFiveAndProductsAreDeduplicated)
{
    for (int i = 0; i < 6; ++i) {
        sale.set_result(result_of({{"client_id", "c" + std::to_string(i)}}));
    }
    sale.set_result(result_of({{"client_id", "c2"}, {"ok", true}}));
    std::vector<std::string> ids;
    for (const auto& r : sale.results()) {
        ids.push_back((*r)["client_id"]);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"c1", "c3", "c4", "c5", "c2"}));
    EXPECT_EQ((*sale.result())["ok"], true);

    sale.reset();
    sale.set_result(result_of({{"client_id", "a"},
                               {"produits", json::array({{{"cip13", "1"}, {"n", 1}}, {{"label", "X"}, {"n", 2}},
                                                          json::object()})}}));
    sale.set_result(result_of({{"client_id", "b"},
                               {"produits", json::array({{{"cip13", "1"}, {"n", 3}}, {{"label", "X"}, {"n", 4}},
                                                          json::object()})}}));
    EXPECT_EQ(sale.produits(), json::array({{{"cip13", "1"}, {"n", 1}}, {{"label", "X"}, {"n", 2}}, json::object(),
                                            json::object()}));
}

TEST_F(SaleWindowTest, ViewShowsBoxesUntilAPrescriptionIsReadThenItsLinesAbsorbingBoxesByCode)
{
    EXPECT_EQ(sale.vue()["mode"], "vide");
    sale.on_capture("cid");
    EXPECT_EQ(sale.vue()["lecture_en_cours"], true);
    sale.on_scan("3400936583412", "");
    sale.on_scan("3400900000172", "IBU 400");
    json view = sale.vue();
    EXPECT_EQ(view["mode"], "panier");
    EXPECT_FALSE(view.contains("patients_ordonnance"));
    EXPECT_EQ(view["lignes"][0], (json{{"key", "3400936583412"}, {"label", "3400936583412"}, {"ordo_label", ""},
                                        {"labo", ""}, {"cip", "3400936583412"}, {"posologie", ""},
                                        {"source", "panier"}, {"matched", false}, {"scanned_nom", ""}}));

    sale.set_result(result_of({{"client_id", "empty"}, {"produits", json::array()},
                               {"patient_ordonnance", {{"nom", "X"}}}}));
    EXPECT_EQ(sale.vue()["mode"], "panier");

    sale.on_scan("3400939999999", "SANS RAPPORT");
    sale.on_scan("0000017", "IBU 7");
    sale.set_result(result_of(
        {{"client_id", "cid"},
         {"patient_ordonnance", {{"nom", "MARTIN"}, {"prenom", "Paul"}}},
         {"produits",
          json::array({{{"cip13", "3400936583412"}, {"label", "DOLIPRANE"}, {"label_text", "1 cp matin"},
                        {"posologie_texte", "1 le matin"}},
                       {{"label", "IBUPROFENE"}, {"item_id", 7}, {"posologie_texte", "si douleur"},
                        {"posologie_a_verifier", "dose : à relire"},
                        {"acceptance", json::array({{{"cip7", "0000017"}}, {{"cip13", "3400936583412"}}})}},
                       {{"label", "SANS CODE"}}})}}));
    view = sale.vue();
    EXPECT_EQ(view["mode"], "ordonnance");
    const json& first = view["lignes"][0];
    EXPECT_EQ(first["key"], "3400936583412");
    EXPECT_EQ(first["absorbe"], json::array({"3400936583412"}));
    EXPECT_EQ(first["label"], "DOLIPRANE");  // the absorbed box has no name
    EXPECT_EQ(first["posologie"], "1 cp matin");
    EXPECT_EQ(first["posologie_lue"], "1 le matin");
    const json& second = view["lignes"][1];
    EXPECT_EQ(second["key"], "ordo:7");
    EXPECT_EQ(second["absorbe"], json::array({"3400900000172", "0000017"}));  // by its cip7, in scan order
    EXPECT_EQ(second["cip"], "3400900000172");
    EXPECT_EQ(second["label"], "IBU 400");
    EXPECT_EQ(second["ordo_label"], "IBUPROFENE");
    EXPECT_EQ(second["posologie"], "si douleur");
    EXPECT_EQ(second["a_verifier"], "dose : à relire");
    const json& third = view["lignes"][2];
    EXPECT_EQ(third["key"], "ordo:2");
    EXPECT_EQ(third["cip"], "");
    EXPECT_EQ(third["matched"], false);
    EXPECT_EQ(view["boites"], json::array({{{"key", "3400939999999"}, {"label", "SANS RAPPORT"},
                                            {"cip", "3400939999999"}}}));
    EXPECT_EQ(view["patients_ordonnance"], json::array({{{"nom", "X"}}, {{"nom", "MARTIN"}, {"prenom", "Paul"}}}));
    EXPECT_EQ(view["lecture_en_cours"], false);

    sale.set_result(result_of({{"client_id", "bad"}, {"produits", json::array({{{"acceptance", "x"}}})}}));
    EXPECT_THROW(sale.vue(), std::invalid_argument);
    EXPECT_TRUE(sale.is_open());  // the lock was released
}

} // namespace velmora::trevalix::sale_window_test
