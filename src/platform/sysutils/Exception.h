#pragma once
// The exception classes the system raises. Every failure travels as an Exception carrying a
// message text, a class name (shown in the database-error details and crash reports) and a
// help-context number.
#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

namespace sysutils {

class Exception : public std::exception {
 public:
  explicit Exception(QString message, int helpContext = 0);
  ~Exception() override;

  const QString& Message() const { return message_; }
  void SetMessage(const QString& message);
  int HelpContext() const { return helpContext_; }
  virtual QString ClassName() const { return QStringLiteral("Exception"); }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  int helpContext_;
  QByteArray utf8_;
};

}  // namespace sysutils

// Declares an exception class that only differs from its base by its class name.
#define ZORV_DECLARE_EXCEPTION(Name, Base)                              \
  class Name : public Base {                                           \
   public:                                                             \
    using Base::Base;                                                  \
    QString ClassName() const override { return QStringLiteral(#Name); } \
  };

namespace sysutils {
// A text that cannot be converted to a number or date.
ZORV_DECLARE_EXCEPTION(EConvertError, Exception)
// What a database failure is, as the back end that raised it knows it from the codes of the
// server or the driver (not from the words of its message, which stay as the server gave them).
enum class TDatabaseFault {
  Unclassified,    // made from a text alone: a dataset's, the data access layer's, a text from elsewhere
  Other,           // a back end's failure that is neither of the two below
  ConnectionLost,  // the link to the server is gone: Firebird's network and shutdown codes, SQLSTATE class 08
  LockConflict,    // another transaction's lock: a deadlock, or a wait on a lock that timed out
};

// A failure reported by a database, a driver or a dataset. The back ends classify every failure
// of the server or the driver that they raise (Fault). A copy keeps the class; an error raised
// anew from the message alone is another error and carries none.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  EDatabaseError(QString message, TDatabaseFault fault) : Exception(std::move(message)), fault_(fault) {}
  QString ClassName() const override { return QStringLiteral("EDatabaseError"); }
  TDatabaseFault Fault() const { return fault_; }

 private:
  TDatabaseFault fault_ = TDatabaseFault::Unclassified;
};
// A failure of the client dataset engine (packets, fields, cursors).
ZORV_DECLARE_EXCEPTION(EDBClient, EDatabaseError)
// The masked-edit validation error: shown in a plain message box, never as a crash report.
ZORV_DECLARE_EXCEPTION(EDBEditError, Exception)
// A file that cannot be read, written or renamed.
ZORV_DECLARE_EXCEPTION(EInOutError, Exception)
// Ends the current operation without a message: the application's error display shows nothing
// and writes no report for it (the user asked for the end, for instance).
class EAbort : public Exception {
 public:
  EAbort() : Exception(QStringLiteral("Operação cancelada")) {}
  QString ClassName() const override { return QStringLiteral("EAbort"); }
};
}  // namespace sysutils
