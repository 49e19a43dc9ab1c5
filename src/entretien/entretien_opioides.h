#pragma once

// The interview module in one include, for the hosts of the interview feature: everything it offers without a
// widget. The dispatcher's decisions and files (context, pharmacist memory, identity completion, staleness, menu
// entries and sections, sheet opening and printing, product memory, document folders, constants, palettes); the
// content tables and pure rules of the interviews and tests; the A4 sheet renderer and the five sheets. The
// widgets (tab, menu, controller) are in entretien/ui/.

// The dispatcher.
#include "entretien/contexte_panneau.h"
#include "entretien/documents_folders.h"
#include "entretien/entretien_log.h"
#include "entretien/identite_lgo.h"
#include "entretien/interview_answers.h"
#include "entretien/interview_constants.h"
#include "entretien/interview_spec.h"
#include "entretien/memoire_produit.h"
#include "entretien/menu_entretien.h"
#include "entretien/panel_palettes.h"
#include "entretien/panel_staleness.h"
#include "entretien/pdf_ouverture.h"
#include "entretien/pharmacien_memoire.h"
#include "entretien/rubriques.h"
#include "entretien/scale.h"
#include "entretien/voucher_checks.h"

// The content and rules of the interviews and tests.
#include "entretien/femme_enceinte_tables.h"
#include "entretien/fiche_types.h"
#include "entretien/kit_ccr_rules.h"
#include "entretien/opioides_tables.h"
#include "entretien/trod_angine_rules.h"
#include "entretien/trod_cystite_rules.h"

// The sheets and their renderer.
#include "entretien/fiche_angine.h"
#include "entretien/fiche_commune.h"
#include "entretien/fiche_cystite.h"
#include "entretien/fiche_femme_enceinte.h"
#include "entretien/fiche_kit_ccr.h"
#include "entretien/fiche_opioides.h"
#include "entretien/pdf_boxes.h"
#include "entretien/pdf_doc.h"
