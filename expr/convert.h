// Number/text conversions shared across the language.
//
// Every conversion here is our own and never consults the process locale:
// the decimal separator is either fixed to '.' or passed in (the program's
// current separator, `Engine::decimalSep`). Digits are the exact decimal
// expansion of the binary value, rounded half away from zero. A minus sign
// is written only when a non-zero digit is written (-0 and -1E-300 in fixed
// notation print as zeros). Infinities and NaN, which only reach a
// conversion from a damaged image, are written "INF", "-INF" and "NAN".
// docs/numbers.md describes every format with examples.
#pragma once
#include <string>
#include <string_view>

namespace bas {

// The numeric scan of VAL: skips spaces, copies sign, digits, one point and
// an exponent, stops at the first character that does not fit. Nothing
// copied gives 0; a copied text that is no number (or overflows) raises
// "'%s' is not a valid floating point value".
double valText(std::string_view text);
// The same scan without the error: false when the copied text is no number
// (LINEINPUT ignores such a failure).
bool tryValText(std::string_view text, double& value);

// Standard decimal conversion of a whole text (point '.'); false when the
// text is not a number. Leading and trailing spaces are allowed.
bool tryDecimal(std::string_view text, double& value);

// The general format with 9 significant digits (STR), point '.'.
std::string generalText9(double v);

// The general floating-point form with 15 significant digits, with the
// given decimal separator (variants, PAGEPRINT, STDOUT, data items).
std::string generalText15(double v, char sep = '.');

// --- Building blocks, also used by FORMAT, FORMATNUM and PRINT ---

// General format with `precision` significant digits: fixed notation when
// the decimal exponent (digits before the point) is from -3 to precision,
// otherwise d.dddE-x with at least `expDigits` exponent digits; no trailing
// zeros.
std::string generalText(double v, int precision, char sep, int expDigits = 0);
// Fixed notation with exactly `decimals` decimals (exact digits), with
// the thousands separator when it is not 0 and `prefix` after the sign.
std::string fixedText(double v, int decimals, char sep, char thousands = 0, const char* prefix = "");
// Fixed notation rounded to at most `precision` significant digits, with
// `decimals` decimals and, when `thousands` is not 0, that thousands
// separator. Falls back to the general format when the integer part has
// more than `precision` digits.
std::string fixedTextPrec(double v, int precision, int decimals, char sep, char thousands);
// Scientific notation d.ddd...E+xx with `precision` digits in all and at
// least `expDigits` exponent digits, the exponent always signed.
std::string scientificText(double v, int precision, int expDigits, char sep);
// Currency: "$" before the fixed form with thousands separators; negative
// amounts "-$1,234.50".
std::string currencyText(double v, int precision, int decimals, char sep, char thousands);
// "INF", "-INF", "NAN" for a value that is not finite.
std::string specialText(double v);

// FORMATNUM: format code 0 general, 1 scientific, 2 fixed, 3 number (with
// thousands separators), 4 currency; other codes give the general format.
std::string formatNumText(double v, int format, int precision, int digits);

// PRINT's (and LPRINT's) form of a number: integral values that fit 32
// bits in decimal; other values with 9 decimals (minimum width 9); integral
// values beyond 32 bits with 1 decimal, right-aligned in 16 characters.
std::string printNumberText(double v, char sep);
// The short form of STDOUT and PAGEPRINT pages: integral values that fit 32
// bits in decimal, others in the 15-digit general form.
std::string shortNumberText(double v, char sep);

// The thousands separator that goes with a decimal separator: ',' unless
// the decimal separator is itself ',', then '.'.
inline char thousandsFor(char sep) { return sep == ',' ? '.' : ','; }

}  // namespace bas
