#pragma once

// The "gdi" back-end of the ticket printing library: the image renderer and the driver printing of its images.

#include "ticket_printer/gdi_layout.h"
#include "ticket_printer/gdi_print.h"
#include "ticket_printer/gdi_qr_image.h"
#include "ticket_printer/gdi_render.h"
