#include "platform/driver/SqlLiterals.h"

#include "platform/driver/SqlQuoting.h"

namespace driver {

namespace {

enum class Kind { Word, QuotedName, String, Symbol };

struct Token {
  Kind kind;
  int start;
  int end;  // one past the last character
};

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The tokens of the text without blanks and comments, read as Firebird reads them; false when the
// text has something this reader does not take apart with certainty (an unclosed quote or comment,
// a literal in another form than plain quotes).
bool Tokens(const QString& sql, std::vector<Token>& out) {
  const int n = static_cast<int>(sql.size());
  int i = 0;
  while (i < n) {
    const QChar c = sql[i];
    const SqlSpan span = MayOpenPiece(c) ? QuotedPieceAt(sql, i, SqlLanguage::Firebird) : SqlSpan{};
    if (span.piece != SqlPiece::Code) {
      if (!span.closed) return false;
      if (span.piece == SqlPiece::String && !span.plain) return false;  // a q'...' literal
      const int end = static_cast<int>(span.end);
      if (span.piece != SqlPiece::Comment)
        out.push_back({span.piece == SqlPiece::String ? Kind::String : Kind::QuotedName, i, end});
      i = end;
    } else if (c.isSpace()) {
      ++i;
    } else if (IsWordChar(c)) {
      const int start = i;
      while (i < n && IsWordChar(sql[i])) ++i;
      // A word glued to a quote is an introducer or a hexadecimal literal: their contents are not
      // read here.
      if (i < n && sql[i] == QLatin1Char('\'')) return false;
      out.push_back({Kind::Word, start, i});
    } else {
      out.push_back({Kind::Symbol, i, i + 1});
      ++i;
    }
  }
  return true;
}

}  // namespace

std::optional<LiftedText> LiftLiterals(const QString& sql) {
  std::vector<Token> t;
  t.reserve(32);
  if (!Tokens(sql, t) || t.empty()) return std::nullopt;
  auto text = [&sql](const Token& k) { return QStringView(sql).mid(k.start, k.end - k.start); };
  auto word = [&](size_t i, QLatin1String w) {
    return i < t.size() && t[i].kind == Kind::Word && text(t[i]).compare(w, Qt::CaseInsensitive) == 0;
  };
  auto symbol = [&](size_t i, char s) {
    return i < t.size() && t[i].kind == Kind::Symbol && sql[t[i].start] == QLatin1Char(s);
  };
  if (!word(0, QLatin1String("select"))) return std::nullopt;
  for (size_t i = 0; i < t.size(); ++i)
    if (symbol(i, '?') || symbol(i, ':')) return std::nullopt;

  std::vector<size_t> lifted;
  for (size_t k = 4; k < t.size(); ++k) {
    if (t[k].kind != Kind::String || !symbol(k - 1, '=')) continue;
    // "=" itself, not the end of "<=", ">=", "!=", "^=" or "~=".
    if (t[k - 2].kind == Kind::Symbol) continue;
    if (t[k - 2].kind != Kind::Word && t[k - 2].kind != Kind::QuotedName) continue;
    size_t before = k - 3;  // the token before the column
    if (symbol(before, '.') && before >= 2 &&
        (t[before - 1].kind == Kind::Word || t[before - 1].kind == Kind::QuotedName))
      before -= 2;
    if (!(word(before, QLatin1String("where")) || word(before, QLatin1String("and")) ||
          word(before, QLatin1String("or"))))
      continue;
    const size_t next = k + 1;
    const bool ends = next == t.size() || word(next, QLatin1String("and")) || word(next, QLatin1String("or")) ||
                      word(next, QLatin1String("order")) || word(next, QLatin1String("group")) ||
                      word(next, QLatin1String("rows")) || word(next, QLatin1String("union")) ||
                      word(next, QLatin1String("plan")) || word(next, QLatin1String("for"));
    if (ends) lifted.push_back(k);
  }
  if (lifted.empty()) return std::nullopt;

  LiftedText out;
  int from = 0;
  for (size_t k : lifted) {
    const Token& s = t[k];
    out.text += QStringView(sql).mid(from, s.start - from);
    out.text += QLatin1Char('?');
    out.literals.push_back(sql.mid(s.start + 1, s.end - s.start - 2).replace(QStringLiteral("''"), QStringLiteral("'")));
    from = s.end;
  }
  out.text += QStringView(sql).mid(from);
  return out;
}

}  // namespace driver
