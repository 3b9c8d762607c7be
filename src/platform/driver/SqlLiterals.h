#pragma once
// Look-ups that differ only in the text they look for: "select ... where Nome = 'a'", then
// "... = 'b'". Each such text is a statement of its own, and preparing it again costs a round trip
// to the server every time. With the compared texts lifted out as '?' marks, all of them are one
// statement, prepared once and run with each text as its value.
#include <QString>
#include <optional>
#include <vector>

namespace driver {

struct LiftedText {
  QString text;                   // the statement with a '?' where each lifted literal was
  std::vector<QString> literals;  // the literals' values, in the order of the marks
};

// Lifts the string literals that a Firebird SELECT compares with a column in the plain form
// "<column> = '<text>'" right after WHERE, AND or OR, and followed by the end of the statement or
// by AND, OR, ORDER, GROUP, ROWS, UNION, PLAN or FOR. Such a comparison means the same with the
// literal as a parameter of the column's type, provided the text fits that type (the caller
// checks). Nothing is lifted (nullopt) from any other statement, from one that already has
// parameter marks, or from one without such a literal.
std::optional<LiftedText> LiftLiterals(const QString& sql);

}  // namespace driver
