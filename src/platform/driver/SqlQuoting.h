#pragma once
// The pieces of a statement text that a server does not read as code: comments, string literals
// and quoted names, delimited as each server's own reader delimits them. Whatever looks for
// something in a statement text (named parameters, the literals a look-up lifts, statements and
// keywords of a rule's command) reads them through here, so that no two readers disagree about
// where a literal or a comment ends.
#include <QChar>
#include <QString>
#include <QStringView>

namespace driver {

// The SQL a back end speaks: Firebird's (the "Interbase" driver) or Microsoft SQL Server's
// Transact-SQL (the "SQLServer" driver, through ODBC).
enum class SqlLanguage { Firebird, TransactSql };

// The language of a driver name: Firebird's for "Interbase", Transact-SQL for any other.
SqlLanguage LanguageOfDriver(const QString& driverName);

enum class SqlPiece { Code, Comment, String, QuotedName };

struct SqlSpan {
  SqlPiece piece = SqlPiece::Code;
  qsizetype end = 0;     // just past the piece (the end of the text when it is not closed)
  bool closed = true;    // false: the text ends inside the piece
  bool plain = true;     // opened by its quote alone, with no q or N before it
};

// Whether a piece may open at a character (a quick test that spares the look-up for most).
inline bool MayOpenPiece(QChar c) {
  switch (c.unicode()) {
    case '\'': case '"': case '[': case '-': case '/': case 'q': case 'Q': case 'n': case 'N': return true;
    default: return false;
  }
}

// The comment, string literal or quoted name of the language that opens at index `i` of the text;
// a span of kind Code that ends at i when none opens there.
//   Both languages: '...' with '' inside, "..." with "" inside, -- up to a carriage return or a
//   line feed, /* ... */.
//   Firebird: q'<c>...<c>'  (also Q), where <c> is any character and the brackets ( [ { < close
//   with ) ] } >; it ends at the first closing character that a quote follows, and has no escapes.
//   One that does not close is no q-literal (the q is a name, the quote opens an ordinary string),
//   as Firebird's own reader takes it. Neither [ nor N' means anything of its own ([ is an array
//   subscript).
//   Transact-SQL: [name] with ]] inside, N'...' (also n), /* ... */ nested. q' is a name and a
//   string.
// A q or N opens a literal only at the start of a word, not inside a name such as "xq".
SqlSpan QuotedPieceAt(QStringView sql, qsizetype i, SqlLanguage language);

}  // namespace driver
