#include "platform/driver/SqlQuoting.h"

namespace driver {

namespace {

enum class Closing {
  Doubled,      // at the closing character, unless it comes twice: then it is one inside
  LineEnd,      // before a carriage return or a line feed
  Block,        // after the first */
  NestedBlock,  // after the */ that matches the opening one, /* ... */ nesting inside
  Alternative,  // Firebird's q'<c>...<c>'
};

enum Languages : unsigned { kFirebird = 1, kTransactSql = 2, kBoth = kFirebird | kTransactSql };

// One way of writing something the server does not read as code.
struct Quoting {
  char open[3];  // the characters that open it
  SqlPiece piece;
  Closing closing;
  char close;  // Doubled: the closing character
  unsigned languages;
  bool wordStart;  // opens only where no name runs on into it
};

// The only description of quoting and comments: every reader of statement texts goes by it.
constexpr Quoting kQuotings[] = {
    {"'", SqlPiece::String, Closing::Doubled, '\'', kBoth, false},
    {"\"", SqlPiece::QuotedName, Closing::Doubled, '"', kBoth, false},
    {"[", SqlPiece::QuotedName, Closing::Doubled, ']', kTransactSql, false},
    {"N'", SqlPiece::String, Closing::Doubled, '\'', kTransactSql, true},
    {"n'", SqlPiece::String, Closing::Doubled, '\'', kTransactSql, true},
    {"q'", SqlPiece::String, Closing::Alternative, 0, kFirebird, true},
    {"Q'", SqlPiece::String, Closing::Alternative, 0, kFirebird, true},
    {"--", SqlPiece::Comment, Closing::LineEnd, 0, kBoth, false},
    {"/*", SqlPiece::Comment, Closing::Block, 0, kFirebird, false},
    {"/*", SqlPiece::Comment, Closing::NestedBlock, 0, kTransactSql, false},
};

// A character that a name or number is made of, in either language.
bool NameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@') ||
         c == QLatin1Char('#');
}

SqlSpan Closed(qsizetype end) { return {SqlPiece::Code, end, true, true}; }
SqlSpan Open(qsizetype n) { return {SqlPiece::Code, n, false, true}; }

SqlSpan Doubled(QStringView s, qsizetype j, QChar close) {
  const qsizetype n = s.size();
  while (j < n) {
    if (s[j] == close) {
      if (j + 1 < n && s[j + 1] == close) {
        j += 2;
        continue;
      }
      return Closed(j + 1);
    }
    ++j;
  }
  return Open(n);
}

SqlSpan LineEnd(QStringView s, qsizetype j) {
  const qsizetype n = s.size();
  while (j < n && s[j] != QLatin1Char('\n') && s[j] != QLatin1Char('\r')) ++j;
  return Closed(j);
}

SqlSpan Block(QStringView s, qsizetype j, bool nests) {
  const qsizetype n = s.size();
  int depth = 1;
  while (j + 1 < n) {
    if (s[j] == QLatin1Char('*') && s[j + 1] == QLatin1Char('/')) {
      j += 2;
      if (--depth == 0) return Closed(j);
    } else if (nests && s[j] == QLatin1Char('/') && s[j + 1] == QLatin1Char('*')) {
      j += 2;
      ++depth;
    } else {
      ++j;
    }
  }
  return Open(n);
}

// Firebird's reader: the character after q' chooses the closing one (a bracket closes with its
// pair), and the first closing character that a quote follows ends the literal.
SqlSpan Alternative(QStringView s, qsizetype q) {
  const qsizetype n = s.size();
  if (q + 4 >= n) return Open(n);
  QChar close = s[q + 2];
  switch (close.unicode()) {
    case '(': close = QLatin1Char(')'); break;
    case '[': close = QLatin1Char(']'); break;
    case '{': close = QLatin1Char('}'); break;
    case '<': close = QLatin1Char('>'); break;
    default: break;
  }
  for (qsizetype p = q + 3; p + 1 < n; ++p)
    if (s[p] == close && s[p + 1] == QLatin1Char('\'')) return Closed(p + 2);
  return Open(n);
}

}  // namespace

SqlLanguage LanguageOfDriver(const QString& driverName) {
  return driverName.compare(QLatin1String("Interbase"), Qt::CaseInsensitive) == 0 ? SqlLanguage::Firebird
                                                                                  : SqlLanguage::TransactSql;
}

SqlSpan QuotedPieceAt(QStringView sql, qsizetype i, SqlLanguage language) {
  const unsigned mine = language == SqlLanguage::Firebird ? kFirebird : kTransactSql;
  const qsizetype n = sql.size();
  if (i >= n || !MayOpenPiece(sql[i])) return Closed(i);
  for (const Quoting& q : kQuotings) {
    if (!(q.languages & mine) || sql[i] != QLatin1Char(q.open[0])) continue;
    const qsizetype length = q.open[1] == 0 ? 1 : 2;
    if (length == 2 && (i + 1 >= n || sql[i + 1] != QLatin1Char(q.open[1]))) continue;
    if (q.wordStart && i > 0 && NameChar(sql[i - 1])) continue;
    SqlSpan span;
    switch (q.closing) {
      case Closing::Doubled: span = Doubled(sql, i + length, QLatin1Char(q.close)); break;
      case Closing::LineEnd: span = LineEnd(sql, i + length); break;
      case Closing::Block: span = Block(sql, i + length, false); break;
      case Closing::NestedBlock: span = Block(sql, i + length, true); break;
      case Closing::Alternative:
        span = Alternative(sql, i);
        // Not a q-literal: the q is read as a name, its quote as an ordinary string.
        if (!span.closed) return Closed(i);
        break;
    }
    span.piece = q.piece;
    span.plain = length == 1;
    return span;
  }
  return Closed(i);
}

}  // namespace driver
