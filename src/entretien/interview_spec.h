#pragma once

// The description of one of the two interviews with a questionnaire (opioids, pregnant woman) that the
// interview controller hands the interview panel: its key, its colours and the folder its sheets go to. The
// controller builds both once.

#include <filesystem>
#include <optional>
#include <string>

#include "entretien/panel_palettes.h"
#include "platform/folders.h"

namespace velmora::entretien {

struct InterviewSpec {
    std::string key{};
    PanelPalette palette{TEAL};
    std::filesystem::path out_dir{};
};

// The opioid interview: sheets in `out_dir`, or the default interview folder when it is none or empty.
InterviewSpec _opioid_spec(const std::optional<std::filesystem::path>& out_dir = std::nullopt,
                           const platform::FolderInputs& inputs = platform::current_folder_inputs());
// The pregnant-woman interview: sheets in `out_dir`, or that interview's default folder when none or empty.
InterviewSpec _femme_enceinte_spec(const std::optional<std::filesystem::path>& out_dir = std::nullopt,
                                   const platform::FolderInputs& inputs = platform::current_folder_inputs());

} // namespace velmora::entretien
