#pragma once
// A look-up whose compared texts are lifted out as parameters (see SqlLiterals.h), run on the
// connection's shared statement of the lifted text: inside the explicit transaction, look-ups that
// differ only in the texts they look for are prepared once. The statement is lent for one run and
// given back when the run ends, with what the cursor described of it.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/driver/Backend.h"
#include "platform/driver/firebird/FirebirdApi.h"
#include "platform/driver/firebird/FirebirdRunDescription.h"

namespace driver::fb {

class FirebirdConnection;
class FirebirdInput;

class SharedLookUp {
 public:
  explicit SharedLookUp(FirebirdConnection& conn) : conn_(conn) {}
  SharedLookUp(const SharedLookUp&) = delete;
  SharedLookUp& operator=(const SharedLookUp&) = delete;

  // The shared statement of the lifted form of `text`, lent for one run; null (nothing lent) when
  // the text runs as it is: it has no lifted form, or the server does not take that form. The
  // description given back with the statement comes with it (null when it was just prepared).
  Ref<Firebird::IStatement> Borrow(const PositionalText& text, std::unique_ptr<RunDescription>& description);
  // Whether the parameters described for the lent statement take the lifted texts. When they do
  // not (a text longer than its column, a column that is no text) the comparison is left to the
  // server as written: the text runs as it is from now on, and the caller ends the loan.
  bool Fits(const FirebirdInput& input);
  // Ends the loan: the statement is given back after a run with its description (null: it is
  // described again by the next borrower), released after a failure.
  void GiveBack(Ref<Firebird::IStatement> statement, std::unique_ptr<RunDescription> description,
                bool failed) noexcept;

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
