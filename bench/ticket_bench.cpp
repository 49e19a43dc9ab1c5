// The receipt ticket's hot paths: the ESC/POS bytes and the grey image of a full counter ticket, and the QR
// module matrix printed on it. Each beside the same work on the smallest input.
#include <memory>
#include <string>

#include <QDateTime>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <qrencode.h>

#include "core/qr_matrix.h"
#include "ticket_printer/escpos.h"
#include "ticket_printer/gdi_render.h"
#include "ticket_printer/model.h"

namespace velmora::bench {

namespace ticket_bench {

using nlohmann::json;
using ticket_printer::QrBlock;
using ticket_printer::Ticket;

constexpr const char* CHECKUP_URL
    = "https://bilan.example.org/prevention/check?p=PH-12345&c=2&t=20250615T120000&k=7f3a9c2e41d08b65";

QDateTime fixed_now()
{
    return QDateTime(QDate(2025, 6, 15), QTime(12, 0));
}

// A counter ticket with everything a busy sale puts on it: branding, advice grouped by origin, two products,
// mentions, four eligibilities with the pharmacy's phrases, the check-up QR and a MoovCare QR.
Ticket full_counter_ticket()
{
    Ticket ticket;
    ticket.branding = {
        {"ticket_pharmacy_name", "Pharmacie des Écoles"},
        {"ticket_pharmacy_address", "3 rue de la Paix, 75002 Paris"},
        {"ticket_pharmacy_phone", "01 23 45 67 89"},
        {"ticket_footer_message", "À bientôt ! Votre pharmacien reste à votre écoute."},
        {"ticket_eligibility_footer", "Parlez-en à votre pharmacien"},
        {"ticket_eligibility_texts", {{"VACCINE_FLU", "Votre vaccin contre la grippe peut être fait ici."}}},
    };
    ticket.conseils_gratuit = {
        json{{"texte", "Buvez beaucoup d’eau, au moins un litre et demi par jour, surtout en cas de fièvre."},
             {"medicament", "Doliprane 1000 mg"}},
        json{{"texte", "Lavez-vous les mains régulièrement et aérez votre logement dix minutes matin et soir."},
             {"pathologies", "Rhume"}, {"ticket_origine", "Rhume"}},
        json{{"texte", "Ne dépassez pas 3 g de paracétamol par jour sans avis médical."},
             {"medicament", "Doliprane 1000 mg"}, {"ticket_origine", "Doliprane 1000 mg"}},
        json("Reposez-vous."),
    };
    ticket.conseils_payant = {
        json{{"contexte", "Rhume"}, {"produit_nom", "Sérum physiologique unidoses"},
             {"phrase", "Pour dégager le nez avant chaque mouchage, en particulier chez l'enfant."},
             {"produit_posologie", "2 à 3 fois par jour"}, {"produit_prix", "4,90 €"}, {"ticket_origine", "Rhume"}},
        json{{"contexte", "Toux sèche"}, {"produit_nom", "Sirop au miel et au thym"},
             {"phrase", "Apaise la gorge irritée."}, {"produit_posologie", "1 cuillère 3 fois par jour"},
             {"produit_prix", "8,50 €"}},
    };
    ticket.mentions = {"Consultez un médecin si les symptômes persistent plus de 3 jours.",
                       "Ce ticket ne remplace pas l'avis de votre médecin."};
    ticket.eligibilities = {
        json{{"category", "VACCINE_FLU"}, {"label", "Vaccin grippe"}, {"age", 72}, {"is_self", true}},
        json{{"category", "VACCINE_DTP"}, {"label", "Rappel dTcaP"}, {"age", 45}, {"is_self", true}},
        json{{"category", "BILAN_PREVENTION"}, {"label", "Bilan prévention 45-50 ans"}, {"age", 45},
             {"is_self", true}},
        json{{"category", "VACCINE_COVID"}, {"label", "Rappel Covid-19"}, {"age", 72}, {"is_self", false},
             {"prenom", "Jean"}},
    };
    ticket.qr = QrBlock{.url = CHECKUP_URL, .title = "Votre bilan prévention", .subtitle = "Scannez-moi",
                        .message = ""};
    ticket.qr_extra = {QrBlock{.url = "https://moovcare.example.org/s/8f2b1c", .title = "Suivi MoovCare",
                               .subtitle = "Scannez pour ouvrir", .message = ""}};
    return ticket;
}

void escpos_ticket(benchmark::State& state)
{
    const Ticket ticket = full_counter_ticket();
    const QDateTime now = fixed_now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ticket_printer::escpos::render(ticket, ticket_printer::escpos::DEFAULT_COLS, now));
    }
}

void escpos_ticket_baseline(benchmark::State& state)
{
    const Ticket ticket;
    const QDateTime now = fixed_now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ticket_printer::escpos::render(ticket, ticket_printer::escpos::DEFAULT_COLS, now));
    }
}

void render_image(benchmark::State& state, const Ticket& ticket)
{
    ticket_printer::gdi::RenderOptions options;
    options.now = fixed_now();
    for (auto _ : state) {
        const QImage image = ticket_printer::gdi::render(ticket, options);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void image_ticket(benchmark::State& state)
{
    render_image(state, full_counter_ticket());
}

void image_ticket_baseline(benchmark::State& state)
{
    render_image(state, Ticket{});
}

void qr_matrix(benchmark::State& state)
{
    for (auto _ : state) {
        const core::QrMatrix matrix = core::encode_qr(CHECKUP_URL, 4);
        benchmark::DoNotOptimize(matrix.size());
    }
}

// libqrencode alone, without our module matrix.
void qr_matrix_baseline(benchmark::State& state)
{
    for (auto _ : state) {
        const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString(CHECKUP_URL, 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
        benchmark::DoNotOptimize(code.get());
    }
}

} // namespace ticket_bench

BENCHMARK(ticket_bench::escpos_ticket)->Name("escpos_ticket");
BENCHMARK(ticket_bench::escpos_ticket_baseline)->Name("escpos_ticket_baseline");
BENCHMARK(ticket_bench::image_ticket)->Name("image_ticket")->Unit(benchmark::kMillisecond);
BENCHMARK(ticket_bench::image_ticket_baseline)->Name("image_ticket_baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(ticket_bench::qr_matrix)->Name("qr_matrix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ticket_bench::qr_matrix_baseline)->Name("qr_matrix_baseline")->Unit(benchmark::kMicrosecond);

} // namespace velmora::bench
