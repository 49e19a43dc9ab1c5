#pragma once

// The interview module's fixed values: the categories and labels under which each completed interview is
// counted, the notice under the free comment boxes, and the dispatcher's limits and keys. Texts are UTF-8.

#include <array>
#include <string_view>
#include <utility>

namespace velmora::entretien {

// The category of a completed interview, as it goes into the result's "category".
using InterviewDoneCategory = std::string_view;

// Opioid interview; also the host's default for a result without category or label.
inline constexpr InterviewDoneCategory INTERVIEW_DONE_CATEGORY = "OPIOID_INTERVIEW_DONE";
inline constexpr std::string_view INTERVIEW_DONE_LABEL = "Entretien opioïdes réalisé";
// Pregnant-woman interview.
inline constexpr InterviewDoneCategory INTERVIEW_DONE_CATEGORY_FE = "PREGNANCY_INTERVIEW_DONE";
inline constexpr std::string_view INTERVIEW_DONE_LABEL_FE = "Entretien femme enceinte réalisé";
// Sore-throat test.
inline constexpr InterviewDoneCategory INTERVIEW_DONE_CATEGORY_ANGINE = "ANGINA_MCISAAC_DONE";
inline constexpr std::string_view INTERVIEW_DONE_LABEL_ANGINE = "TROD angine (McIsaac) réalisé";
// Cystitis test.
inline constexpr InterviewDoneCategory INTERVIEW_DONE_CATEGORY_CYSTITE = "UTI_TROD_DONE";
inline constexpr std::string_view INTERVIEW_DONE_LABEL_CYSTITE = "TROD cystite (vérifications) réalisé";
// Prevention check-up page opened.
inline constexpr InterviewDoneCategory INTERVIEW_DONE_CATEGORY_BILAN = "BILAN_PREVENTION_OPENED";
inline constexpr std::string_view INTERVIEW_DONE_LABEL_BILAN = "Bilan de prévention ouvert";
// Colorectal screening kit handed out.
inline constexpr InterviewDoneCategory INTERVIEW_DONE_CATEGORY_KIT_CCR = "KIT_COLORECTAL_REMIS";
inline constexpr std::string_view INTERVIEW_DONE_LABEL_KIT_CCR = "Kit dépistage colorectal remis";
// Colorectal screening kit: patient not eligible.
inline constexpr InterviewDoneCategory INTERVIEW_DONE_CATEGORY_KIT_CCR_NON = "KIT_COLORECTAL_NON_ELIGIBLE";
inline constexpr std::string_view INTERVIEW_DONE_LABEL_KIT_CCR_NON = "Kit dépistage colorectal : non éligible";

// The notice shown under every free comment box of the interview panels.
inline constexpr std::string_view MENTION_COMMENTAIRE
    = "Restez toujours objectif, pertinent et juste dans vos commentaires. Il est strictement interdit "
      "d'intégrer des commentaires discriminants, injurieux, racistes, sexistes, etc.";

// A panel closed at least this long is reset when it is opened again (cystitis, colorectal kit, vouchers).
// Independent of the product memory's keep time, although equal to it.
inline constexpr int STALE_RESET_SECONDS = 900;

// The most operators that the pharmacist-name memory keeps (the most recently stored ones).
inline constexpr std::size_t PHARMACIENS_MAX = 50;

// Words that mark a printer as virtual (searched in its name after the last backslash, trimmed, lower case).
inline constexpr std::array<std::string_view, 6> IMPRIMANTES_VIRTUELLES{"pdf",     "xps",     "onenote",
                                                                        "fax",     "send to", "envoyer vers"};

// Insurance régimes by the first two digits of the organisation code.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> REGIMES{{
    {"01", "régime général"},
    {"02", "régime agricole (MSA)"},
}};

// The registry key whose default value gives Microsoft Edge's path (local machine first, then current user).
inline constexpr std::string_view EDGE_APP_PATH = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe)";

} // namespace velmora::entretien
