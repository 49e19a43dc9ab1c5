#include "identity/identity_compare.h"
#include "core/unicode_forms.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QList>

namespace velmora::identity {

namespace {

constexpr int TOLERANCE = 1;          // letters of difference tolerated over name and first name together
constexpr qsizetype MIN_LETTERS = 6;  // an identity with fewer letters in all gets no tolerance

} // namespace

namespace detail {

QString _norm(const QString& valeur)
{
    const QString upper = core::normalized(valeur, QString::NormalizationForm_KD).toUpper();
    QString out;
    out.reserve(upper.size());
    for (const QChar c : upper) {
        if (c >= u'A' && c <= u'Z') {
            out.append(c);
        }
    }
    return out;
}

int _ecart(QStringView a, QStringView b, int plafond)
{
    if (a == b) {
        return 0;
    }
    const QList<uint> s = a.toUcs4();
    const QList<uint> t = b.toUcs4();
    if (std::abs(s.size() - t.size()) > plafond) {
        return plafond + 1;
    }
    // Two rows of the edit-distance table; a row whose every entry exceeds the cap ends the work.
    std::vector<int> previous(static_cast<std::size_t>(t.size()) + 1);
    for (std::size_t j = 0; j < previous.size(); ++j) {
        previous[j] = static_cast<int>(j);
    }
    std::vector<int> row(previous.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        row[0] = static_cast<int>(i + 1);
        for (qsizetype j = 1; j <= t.size(); ++j) {
            const auto uj = static_cast<std::size_t>(j);
            const int substitution = previous[uj - 1] + (s[i] == t[j - 1] ? 0 : 1);
            row[uj] = std::min({previous[uj] + 1, row[uj - 1] + 1, substitution});
        }
        if (*std::min_element(row.begin(), row.end()) > plafond) {
            return plafond + 1;
        }
        std::swap(previous, row);
    }
    return previous.back();
}

} // namespace detail

bool meme_personne(const Identite& a, const Identite& b)
{
    const QString nom_a = detail::_norm(a.nom);
    const QString prenom_a = detail::_norm(a.prenom);
    const QString nom_b = detail::_norm(b.nom);
    const QString prenom_b = detail::_norm(b.prenom);
    if (nom_a.isEmpty() || prenom_a.isEmpty() || nom_b.isEmpty() || prenom_b.isEmpty()) {
        return false;
    }
    if (nom_a == nom_b && prenom_a == prenom_b) {
        return true;
    }
    if (std::min(nom_a.size() + prenom_a.size(), nom_b.size() + prenom_b.size()) < MIN_LETTERS) {
        return false;
    }
    const int ecart_nom = detail::_ecart(nom_a, nom_b, TOLERANCE);
    if (ecart_nom > TOLERANCE) {
        return false;
    }
    return ecart_nom + detail::_ecart(prenom_a, prenom_b, TOLERANCE) <= TOLERANCE;
}

} // namespace velmora::identity
