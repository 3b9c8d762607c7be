#include "platform/catalog/CatalogStatement.h"

#include "platform/sysutils/Exception.h"

namespace catalog {

namespace {

class TParser {
 public:
  explicit TParser(const QString& sql) : sql_(sql) {}

  TCatalogStatement Parse() {
    TCatalogStatement s;
    Keyword(u"Select");
    Symbol(u'*', QStringLiteral("\"*\""));
    Keyword(u"From");
    s.table = Name();
    if (NextIsKeyword(u"Where")) {
      Keyword(u"Where");
      s.whereColumn = Name();
      Symbol(u'=', QStringLiteral("\"=\""));
      s.whereText = Literal();
    }
    if (NextIsKeyword(u"Order")) {
      Keyword(u"Order");
      Keyword(u"By");
      s.orderColumn = Name();
    }
    SkipBlanks();
    if (pos_ < sql_.size()) Fail(QStringLiteral("o comando deveria terminar antes de \"%1\"").arg(Excerpt()));
    return s;
  }

 private:
  const QString& sql_;
  qsizetype pos_ = 0;

  [[noreturn]] void Fail(const QString& reason) const {
    throw sysutils::EDatabaseError(
        QStringLiteral("Comando não suportado pela consulta ao catálogo: \"%1\" (%2).").arg(sql_, reason));
  }

  QString Excerpt() const { return sql_.mid(pos_, 20).simplified(); }

  [[noreturn]] void Expected(const QString& what) {
    SkipBlanks();
    if (pos_ >= sql_.size()) Fail(QStringLiteral("faltou %1 no fim").arg(what));
    Fail(QStringLiteral("esperava-se %1 em \"%2\"").arg(what, Excerpt()));
  }

  static bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
  static bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

  void SkipBlanks() {
    while (pos_ < sql_.size() && IsBlank(sql_[pos_])) ++pos_;
  }

  // The word at the current place, without consuming it.
  QStringView PeekWord() {
    SkipBlanks();
    qsizetype end = pos_;
    while (end < sql_.size() && IsWordChar(sql_[end])) ++end;
    return QStringView(sql_).mid(pos_, end - pos_);
  }

  bool NextIsKeyword(QStringView keyword) { return PeekWord().compare(keyword, Qt::CaseInsensitive) == 0; }

  void Keyword(QStringView keyword) {
    QStringView word = PeekWord();
    if (word.compare(keyword, Qt::CaseInsensitive) != 0) Expected(QStringLiteral("\"%1\"").arg(keyword));
    pos_ += word.size();
  }

  void Symbol(char16_t symbol, const QString& what) {
    SkipBlanks();
    if (pos_ >= sql_.size() || sql_[pos_] != symbol) Expected(what);
    ++pos_;
  }

  QString Name() {
    SkipBlanks();
    if (pos_ < sql_.size() && sql_[pos_] == u'[') {
      const qsizetype close = sql_.indexOf(u']', pos_ + 1);
      if (close < 0 || close == pos_ + 1) Fail(QStringLiteral("nome entre colchetes incompleto"));
      QString name = sql_.mid(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return name;
    }
    QStringView word = PeekWord();
    if (word.isEmpty() || word.front().isDigit()) Expected(QStringLiteral("um nome"));
    pos_ += word.size();
    return word.toString();
  }

  QString Literal() {
    SkipBlanks();
    if (pos_ >= sql_.size() || sql_[pos_] != u'\'') Expected(QStringLiteral("um texto entre apóstrofos"));
    QString text;
    for (qsizetype i = pos_ + 1; i < sql_.size(); ++i) {
      if (sql_[i] != u'\'') {
        text.append(sql_[i]);
      } else if (i + 1 < sql_.size() && sql_[i + 1] == u'\'') {
        text.append(u'\'');
        ++i;
      } else {
        pos_ = i + 1;
        return text;
      }
    }
    Fail(QStringLiteral("falta o apóstrofo que fecha o texto"));
  }
};

}  // namespace

TCatalogStatement ParseCatalogStatement(const QString& sql) { return TParser(sql).Parse(); }

}  // namespace catalog
