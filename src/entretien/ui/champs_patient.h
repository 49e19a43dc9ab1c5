#pragma once

// The field functions shared by the interview panels: the on-screen label of a patient field, the notice under
// a free comment box, and the birth-date field (JJ/MM/AAAA, slashes put in while typing, pasted dates
// converted, an unreadable or impossible date shown in red). GUI thread only.

#include <memory>

#include <QString>

#include "entretien/scale.h"

class QLabel;
class QLineEdit;

namespace velmora::entretien {

// The label shown beside a patient field: "<label> (JJ/MM/AAAA)" for the key "naissance" exactly, else the
// label unchanged.
QString libelle_champ(const QString& key, const QString& label);

// A new grey notice (object name "MentionCommentaire", word-wrapped, s(10) pixels) holding MENTION_COMMENTAIRE,
// for the caller to put under its comment box.
std::unique_ptr<QLabel> mention_commentaire(const Scale& s);

// Makes `champ` a birth-date field and returns it: placeholder and maximum length from "JJ/MM/AAAA", user edits
// regrouped as digits 2/2/4, a readable date shown as JJ/MM/AAAA at the end of an edit, and the red rule
// appended to the field's style sheet of this moment while its text is doubtful. Configure each field once,
// after styling it and before filling it.
QLineEdit* configurer_champ_naissance(QLineEdit* champ);

} // namespace velmora::entretien
