// Number/text conversions shared across the language.
#pragma once
#include <string>

namespace bas {

// The numeric scan of VAL: skips spaces, copies sign, digits, one point and
// an exponent, stops at the first character that does not fit. Nothing
// copied gives 0; a copied text that is no number raises
// "'%s' is not a valid floating point value".
double valText(const std::string& text);

// Standard decimal conversion of a whole text (point '.'); false when the
// text is not a number.
bool tryDecimal(const std::string& text, double& value);

// The general format with 9 significant digits (STR), point '.'.
std::string generalText9(double v);

// The general floating-point form with 15 significant digits, with the
// given decimal separator (variants, PAGEPRINT, STDOUT, data items).
std::string generalText15(double v, char sep = '.');

}  // namespace bas
