#pragma once

// The interview module in one include, for the hosts of the interview feature: the widget-free decisions and
// files (context, pharmacist memory, identity completion, staleness, menu entries and sections, sheet opening
// and printing, product memory, document folders, constants, palettes). The widgets (tab, menu, controller)
// are in entretien/ui/.

#include "entretien/contexte_panneau.h"
#include "entretien/documents_folders.h"
#include "entretien/entretien_log.h"
#include "entretien/identite_lgo.h"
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
