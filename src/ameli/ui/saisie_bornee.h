#pragma once

// An input held to a number of characters, counted as code points, so that an emoji or a letter outside the Basic
// Multilingual Plane counts one and is never cut in half. A change that would pass the bound (a key, a paste, a
// drop) is refused whole, never cut to its first characters, and a pasted text refused says so beside the field; a
// text set from elsewhere (a prefill) that passes the bound is kept whole and flagged until shortened. The "N/M"
// counter shows the characters against the bound, amber once full, red past it. Runs on the GUI thread.

#include <functional>
#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QValidator>

namespace velmora::ameli::ui {

using Scale = std::function<int(double)>;

// The characters of a text as the bounds count them: its code points.
int caracteres(const QString& text);

// Refuses a text of more than `most` characters, and remembers how many the last one refused held.
class LimiteCaracteres : public QValidator {
    Q_OBJECT

public:
    LimiteCaracteres(int most, QObject* parent);
    State validate(QString& input, int& pos) const override;
    int most() const { return most_; }
    int dernier_refus() const { return dernier_refus_; }

private:
    int most_;
    mutable int dernier_refus_ = 0;
};

// What goes beside a bounded input, for the caller to place: its counter, and its note, hidden until a paste is
// refused or the text passes the bound.
struct Bornage {
    QLabel* compteur = nullptr;
    QLabel* note = nullptr;
};

// Holds `input` to `most` characters; nothing (and no widget) for a bound of 0 or less.
std::optional<Bornage> borner(QLineEdit& input, int most, const Scale& s);

// The bound `borner` put on `input`, or nothing.
std::optional<int> borne_de(const QLineEdit& input);

// The note's texts: a change of `voulus` characters refused, and a kept text of `saisis` characters past `most`.
QString texte_refus(int voulus, int most);
QString texte_trop_long(int saisis, int most);

} // namespace velmora::ameli::ui
