#pragma once

// The pharmacist's answer to an uncertain health-data record match: a modal question box naming the patient
// the server found, yes to attach the record, no to keep the records apart. The identity appears in the box
// only; the log line carries the alias kind and the decision.

#include <memory>

#include <nlohmann/json_fwd.hpp>

class QMessageBox;
class QWidget;

namespace velmora::ui {

// The modal question box (stay-on-top, question icon, yes then no button), or null without identity to show.
std::unique_ptr<QMessageBox> make_attachment_box(const nlohmann::json& resolution, QWidget* parent = nullptr);

// `_demander_rattachement_dossier`: shows the box modally; true only when the pharmacist clicked
// "Oui, même patient". No identity: false without showing anything. Logs "[HDS] rapprochement de dossier
// proposé (%s) : %s"; an error while showing counts as no, with a warning. GUI thread only; it is the asker
// the program hands to the accompaniment checks.
bool demander_rattachement_dossier(const nlohmann::json& resolution);

} // namespace velmora::ui
