// Display formats of the grid's numbers (footers, group sums, formula
// results), in the classic picture syntax: "0" and "#" digit places, "."
// the decimal point, "," anywhere for thousands grouping, "E+0"/"e-0"
// exponents, quoted text, up to three sections "positive;negative;zero",
// other characters kept as they are (" #0 Préfixes").
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vexa::grid {

// The program's separators: "." and the no-break space.
struct NumberSeparators {
  wchar_t thousands = L'\u00A0';  // L'\0': no grouping even when asked
  wchar_t decimal = L'.';
};

// A picture compiled once, formatted many times.
class NumberPicture {
 public:
  NumberPicture() = default;  // empty picture: shortest general form
  explicit NumberPicture(std::wstring_view picture);

  std::wstring Format(double value, const NumberSeparators& seps = {}) const;
  // Appends to `out` (cleared first), for painting without allocation.
  void FormatTo(double value, std::wstring& out, const NumberSeparators& seps = {}) const;

  // Decimal places of the first section's fraction part.
  int MaxDecimals() const;

 private:
  struct Item {
    enum Kind : unsigned char { Literal, Digit, Point, Exponent } kind;
    wchar_t ch;  // Literal: the character; Digit: '0' or '#'; Exponent: '+' or '-'
    int count;   // Exponent: digits at least
    bool upper;  // Exponent: 'E' rather than 'e'
  };
  struct Section {
    std::vector<Item> items;
    bool grouping = false;
    bool scientific = false;
    int intPlaces = 0;   // digit places before the point
    int intMin = 0;      // from the first "0" before the point
    int fracPlaces = 0;  // digit places after the point
    int fracMin = 0;     // up to the last "0" after the point
    bool empty = true;   // nothing written between the separators
  };
  static Section Compile(std::wstring_view text);
  void FormatSection(const Section& s, double magnitude, bool minus, std::wstring& out,
                     const NumberSeparators& seps) const;

  std::vector<Section> sections_;
};

// One-off formatting.
std::wstring FormatFloat(std::wstring_view picture, double value, const NumberSeparators& seps = {});

// Rounded to `decimals` places, half away from zero: trunc(|x| x 10^p + 0.5)
// / 10^p with the sign put back.
double RoundHalfAway(double x, int decimals);

}  // namespace vexa::grid
