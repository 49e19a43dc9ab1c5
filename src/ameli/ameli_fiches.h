#pragma once

// The official-form engine: the catalogue and step registry, the identity, Girerd and complement values of a
// form, and the production of a step's forms.

#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_complements.h"
#include "ameli/fiches_girerd.h"
#include "ameli/fiches_identite.h"
#include "ameli/fiches_production.h"
