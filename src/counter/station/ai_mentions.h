#pragma once
// The fixed wordings that accompany every answer an AI gives on the counter, shown as they stand.
namespace velmora::counter {

// Under the assistant panel's header.
inline constexpr const char* MENTION_IA_USAGE
    = "Ce service utilise une technologie d\u2019intelligence artificielle pour vous r\u00e9pondre.";
inline constexpr const char* MENTION_IA_ERREURS
    = "Ce service repose sur un syst\u00e8me d\u2019intelligence artificielle dont les r\u00e9sultats g\u00e9n\u00e9r\u00e9s "
      "peuvent comporter des erreurs ou approximations. Nous vous recommandons de les v\u00e9rifier avant toute "
      "utilisation ou d\u00e9cision.";
// The footer of the assistant and advice chat panels.
inline constexpr const char* MENTION_IA_PIED
    = "R\u00e9ponse g\u00e9n\u00e9r\u00e9e par une IA, \u00e0 v\u00e9rifier. Les r\u00e9ponses donn\u00e9es au patient sont sous la "
      "responsabilit\u00e9 du pharmacien";

} // namespace velmora::counter
