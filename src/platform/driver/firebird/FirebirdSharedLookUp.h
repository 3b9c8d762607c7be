#pragma once
// A look-up whose compared texts are lifted out as parameters (see SqlLiterals.h), run on the
// connection's shared statement of the lifted text: inside the explicit transaction, look-ups that
// differ only in the texts they look for are prepared once. The statement is lent for one run and
// given back when the run ends.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/driver/Backend.h"
#include "platform/driver/firebird/FirebirdApi.h"

namespace driver::fb {

class FirebirdConnection;
class FirebirdInput;

class SharedLookUp {
 public:
  explicit SharedLookUp(FirebirdConnection& conn) : conn_(conn) {}
  SharedLookUp(const SharedLookUp&) = delete;
  SharedLookUp& operator=(const SharedLookUp&) = delete;

  // The shared statement of the lifted form of `text`, lent for one run; null (nothing lent) when
  // the text runs as it is: it has no lifted form, or the server does not take that form.
  Ref<Firebird::IStatement> Borrow(const PositionalText& text);
  // Whether the parameters described for the lent statement take the lifted texts. When they do
  // not (a text longer than its column, a column that is no text) the comparison is left to the
  // server as written: the text runs as it is from now on, and the caller ends the loan.
  bool Fits(const FirebirdInput& input);
  // Ends the loan: the statement is given back after a run, released after a failure.
  void GiveBack(Ref<Firebird::IStatement> statement, bool failed) noexcept;

  // A statement is lent out now.
  bool Lent() const { return lent_; }
  // The lifted texts as the values and names of the run's parameters.
  const std::vector<const TParam*>& Values() const { return values_; }
  const std::vector<QString>& Names() const { return names_; }

 private:
  // Lifts the literals once; false when the text runs as it is.
  bool Lift(const PositionalText& text);

  FirebirdConnection& conn_;
  // The lifted text in the connection's character set; refused_ once the text is known to run
  // only as it is.
  bool refused_ = false;
  QByteArray sql_;
  std::vector<TParam> literals_;
  std::vector<qsizetype> bytes_, chars_;
  std::vector<const TParam*> values_;
  std::vector<QString> names_;
  bool lent_ = false;
  uint64_t generation_ = 0;
};

}  // namespace driver::fb
