#include "ui/selection/selection_rating_rows.h"

#include <vector>

#include "otc/ui/conseil_rating_row.h"
#include "ui/selection/advice_item_card.h"
#include "ui/selection/selection_dialog.h"

namespace velmora::ui {

std::function<void(SelectionDialog& dialog)> rating_rows_installer(std::string base_url, otc::RatingPost post,
                                                                   nlohmann::json num_pharma)
{
    return [base_url = std::move(base_url), post = std::move(post),
            num_pharma = std::move(num_pharma)](SelectionDialog& dialog) {
        const auto widgets = [](const std::vector<FeedbackItemCard*>& cards) {
            return std::vector<QWidget*>(cards.begin(), cards.end());
        };
        const double font_scale = dialog.font_scale();
        otc::installer_notes(
            {.fenetre = &dialog,
             .ordonnance_id = dialog.ordonnance_id(),
             .gratuit = widgets(dialog.cg_cards()),
             .payant = widgets(dialog.cp_cards()),
             .attacher =
                 [](QWidget* card, QWidget* row) {
                     if (auto* item_card = qobject_cast<FeedbackItemCard*>(card)) {
                         item_card->attach_rating_row(row);
                     }
                 },
             // The rows are the window's descendants: the window outlives every call.
             .interaction = [&dialog] { dialog.note_user_interaction(); }},
            base_url, post, num_pharma, [font_scale](double size) { return counter::scaled_size(size, font_scale); });
    };
}

} // namespace velmora::ui
