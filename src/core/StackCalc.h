// The grid's "POLKA" stack calculator: eight registers (0 is X, 1 is Y) and
// a last-X register, driven by one instruction per line:
//   + - * /      X becomes Y op X, the stack drops (last-X keeps the old X);
//                "/" by |X| <= 0.001 gives 0
//   LASTX, ENTER the stack lifts and X takes last-X
//   SWAP(i,j)    registers i and j are exchanged
//   STORE(n)     register n takes X
//   RECAL(n)     the stack lifts and X takes register n
//   anything else: the stack lifts and X takes the named field's value, or
//                the line read as a number with stray characters dropped.
// An operator is recognised by the first character alone: "-5" subtracts.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

enum class StackField {
  NotField,  // the line names no field: read it as a number
  Value,     // the value was given
  Failed     // a field without a value: the program fails
};

class StackCalc {
 public:
  using FieldLookup = std::function<StackField(std::wstring_view name, double& value)>;

  // One line; false on an error (bad register, a field without a value).
  bool Step(std::wstring_view line, const FieldLookup& lookup);
  // The lines up to one that reads "FIN" (case ignored) or the end. X at
  // the end; nothing on an error or a result that is not finite.
  std::optional<double> Run(const std::vector<std::wstring>& lines, const FieldLookup& lookup);

  double X() const { return reg_[0]; }
  double Register(int n) const { return reg_[static_cast<std::size_t>(n)]; }
  double LastX() const { return lastX_; }

 private:
  void Lift();
  void Drop();
  std::array<double, 8> reg_{};
  double lastX_ = 0;
};

// A program line read as a number: every "e" and "%" becomes a blank, blanks
// are removed, then while the rest is not a number every occurrence of its
// first offending character is removed. Nothing left reads as 0.
double ReadStackNumber(std::wstring_view line);

}  // namespace vexa
