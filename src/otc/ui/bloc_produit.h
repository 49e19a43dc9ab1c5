#pragma once

// The product block of one choice of the advice sheet: the proposal shown now, with the box that marks it as
// retained for the customer ticket (ticked at start), its name, price, information line, posology and cautions,
// a "↻" button that passes to the next proposal (after the last, the first again) and a button with a drawn
// information sign that unfolds why this product and how to use it. GUI thread only.

#include <functional>

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "otc/otc_palette.h"

namespace velmora::otc {

// The style sheet of the advice ticket dialog's check boxes for a palette and a scale. It may throw; the block
// then falls back to its own style.
using StyleCases = std::function<QString(const Palette& pal, const Scale& s)>;

namespace detail {

// The style sheet of the retained box: the advice ticket dialog's check-box style made by `style_cases`, or,
// without it or when it fails, rounded indicators filled with the accent colour when ticked.
QString _style_case(const Palette& pal, const Scale& s, const StyleCases& style_cases = {});

// What the block shows of one proposal, every text computed before any is shown: whole and plain (the block cuts
// each as it shows it); `bulle` is the name's tooltip, `prudences` and `detail` hold several lines.
struct TextesProposition {
    QString nom{};
    QString bulle{};
    QString prix{};
    QString infos{};
    QString poso{};
    QString prudences{};
    // The detail: the product type, its heading, then the reasons and the use, one a line.
    QString type{};
    QString detail{};
};

} // namespace detail

class BlocProduit : public QWidget {
    Q_OBJECT

public:
    // `choix` holds a non-empty `propositions` array, the server's preferred first.
    BlocProduit(const nlohmann::ordered_json& choix, const Palette& pal, const Scale& s,
                const StyleCases& style_cases = {});

    // The proposal shown now.
    const nlohmann::ordered_json& proposition() const;
    // The `code` of the product shown now (null when the record has none).
    nlohmann::ordered_json code() const;
    // Whether the box is ticked.
    bool retenu() const;
    // Shows the next proposal and emits `changed`; does nothing with fewer than two proposals.
    void suivant();

    QCheckBox* case_retenu() const;

Q_SIGNALS:
    // The box was ticked or unticked, or another proposal is shown.
    void changed();

private:
    void _basculer_detail();
    void _afficher();
    void _montrer(const detail::TextesProposition& textes);
    QToolButton* _mini(const QString& texte, const QString& aide, const std::function<void()>& action);

    nlohmann::ordered_json _props;
    std::size_t _index = 0;
    Palette _pal;
    Scale _s;
    QCheckBox* _case = nullptr;
    QLabel* _nom = nullptr;
    QLabel* _prix = nullptr;
    QLabel* _infos = nullptr;
    QToolButton* _autre = nullptr;
    QToolButton* _detail = nullptr;
    QLabel* _poso = nullptr;
    QLabel* _prudences = nullptr;
    QLabel* _type_detail = nullptr;
    QLabel* _texte_detail = nullptr;
};

} // namespace velmora::otc
