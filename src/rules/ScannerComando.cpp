#include "rules/ScannerComando.h"

#include <QStringList>

#include "rules/ScannerComandoTokens.h"

namespace rules {

using driver::SqlLanguage;
using scanner::TTipoToken;
using scanner::TToken;
using scanner::TTokens;

namespace {

// The characters of a parameter name, as the driver layer reads them.
bool CaractereDeNome(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@');
}

// The characters of a word: a keyword, a name (Transact-SQL's @variable and #table among them) or
// a number.
bool CaractereDePalavra(QChar c) {
  const char16_t u = c.unicode();
  if (u >= 128) return c.isLetterOrNumber();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
         u == '@' || u == '#';
}

// The tokens of the command, its references and the text to prepare, in one pass.
std::vector<TToken> Ler(const QString& t, SqlLanguage linguagem, TComandoAnalisado& a) {
  std::vector<TToken> tokens;
  const int n = static_cast<int>(t.size());
  tokens.reserve(static_cast<size_t>(n / 4 + 4));
  int i = 0;
  while (i < n) {
    const QChar c = t[i];
    if (driver::MayOpenPiece(c)) {
      const driver::SqlSpan p = driver::QuotedPieceAt(t, i, linguagem);
      if (p.piece != driver::SqlPiece::Code) {
        if (p.piece != driver::SqlPiece::Comment) tokens.push_back({TTipoToken::Citado, i, static_cast<int>(p.end)});
        i = static_cast<int>(p.end);
        continue;
      }
    }
    if (c.isSpace()) {
      ++i;
    } else if (c == QLatin1Char(':')) {
      if (i + 1 < n && t[i + 1] == QLatin1Char(':')) {
        tokens.push_back({TTipoToken::Simbolo, i, i + 2});
        i += 2;
        continue;
      }
      int j = i + 1;
      while (j < n && CaractereDeNome(t[j])) ++j;
      if (j > i + 1) {
        TReferenciaComando r;
        r.posicao = i;
        r.tamanho = j - i;
        r.campoFixo = t[i + 1] == QLatin1Char('@');
        r.nome = t.mid(r.campoFixo ? i + 2 : i + 1, j - i - (r.campoFixo ? 2 : 1));
        a.referencias.push_back(r);
        a.textoPosicional[i] = QLatin1Char('?');
        for (int k = i + 1; k < j; ++k) a.textoPosicional[k] = QLatin1Char(' ');
        tokens.push_back({TTipoToken::Referencia, i, j});
      } else {
        tokens.push_back({TTipoToken::Simbolo, i, j});
      }
      i = j;
    } else if (CaractereDePalavra(c)) {
      int j = i + 1;
      while (j < n && CaractereDePalavra(t[j])) ++j;
      tokens.push_back({TTipoToken::Palavra, i, j});
      i = j;
    } else {
      tokens.push_back({TTipoToken::Simbolo, i, i + 1});
      ++i;
    }
  }
  return tokens;
}

// Firebird: statements end at ";", except inside an EXECUTE BLOCK, which is one statement whatever
// its body holds. Each statement's first token.
std::vector<int> InstrucoesFirebird(const TTokens& t) {
  std::vector<int> inicios;
  bool novo = true;
  bool bloco = false;
  for (int k = 0; k < t.Tamanho(); ++k) {
    if (t.EhSimbolo(k, ';')) {
      if (!bloco) novo = true;
    } else if (novo) {
      inicios.push_back(k);
      novo = false;
      bloco = inicios.size() == 1 && t.Eh(k, "EXECUTE") && t.Eh(k + 1, "BLOCK");
    }
  }
  return inicios;
}

// The words of a statement that controls the transaction, beginning at k; empty when it does not.
QString ControleTransacao(const TTokens& t, int k, SqlLanguage linguagem) {
  auto transacao = [&t](int i) { return t.Eh(i, "TRAN") || t.Eh(i, "TRANSACTION"); };
  if (t.Qualificado(k)) return QString();
  if (linguagem == SqlLanguage::Firebird) {
    if (t.Eh(k, "COMMIT") || t.Eh(k, "ROLLBACK") || t.Eh(k, "SAVEPOINT")) return t.Palavras(k, 1);
    if ((t.Eh(k, "RELEASE") && t.Eh(k + 1, "SAVEPOINT")) || (t.Eh(k, "SET") && t.Eh(k + 1, "TRANSACTION")))
      return t.Palavras(k, 2);
    return QString();
  }
  if (t.Eh(k, "COMMIT") || t.Eh(k, "ROLLBACK"))
    return t.Palavras(k, transacao(k + 1) || t.Eh(k + 1, "WORK") ? 2 : 1);
  if ((t.Eh(k, "SAVE") || t.Eh(k, "BEGIN")) && transacao(k + 1)) return t.Palavras(k, 2);
  if (t.Eh(k, "BEGIN") && t.Eh(k + 1, "DISTRIBUTED") && transacao(k + 2)) return t.Palavras(k, 3);
  if (t.Eh(k, "SET") && t.Eh(k + 1, "TRANSACTION")) return t.Palavras(k, 2);
  return QString();
}

// Whether SQL is run from a text at k: Firebird's EXECUTE STATEMENT; on SQL Server EXEC(...) or
// EXECUTE(...), and the procedure sp_executesql (under any schema, in brackets or not).
bool SqlDinamico(const TTokens& t, int k, SqlLanguage linguagem) {
  if (linguagem == SqlLanguage::Firebird) return t.Eh(k, "EXECUTE") && !t.Qualificado(k) && t.Eh(k + 1, "STATEMENT");
  if ((t.Eh(k, "EXEC") || t.Eh(k, "EXECUTE")) && !t.Qualificado(k)) return t.EhSimbolo(k + 1, '(');
  if (t.EhSimbolo(k + 1, '.')) return false;  // a schema or database of that name
  if (t.Eh(k, "SP_EXECUTESQL")) return true;
  // [sp_executesql] or "sp_executesql" names the same procedure.
  const QStringView nome = t.Texto(k);
  const bool nomeCitado =
      t[k].tipo == TTipoToken::Citado && (nome.front() == QLatin1Char('[') || nome.front() == QLatin1Char('"'));
  return nomeCitado && nome.size() == 15 &&
         nome.mid(1, 13).compare(QLatin1StringView("sp_executesql"), Qt::CaseInsensitive) == 0;
}

}  // namespace

TComandoAnalisado AnalisarComando(const QString& comando, SqlLanguage linguagem) {
  TComandoAnalisado a;
  a.textoPosicional = comando;
  const std::vector<TToken> lidos = Ler(comando, linguagem, a);
  const TTokens t(comando, lidos);

  std::vector<int> inicios;
  if (linguagem == SqlLanguage::Firebird) {
    inicios = InstrucoesFirebird(t);
    a.instrucoes = static_cast<int>(inicios.size());
    if (inicios.size() > 1) a.posicaoSegundaInstrucao = t[inicios[1]].inicio;
  } else {
    scanner::TInstrucoesTsql lote = scanner::LerInstrucoesTsql(t);
    a.instrucoes = lote.instrucoes;
    if (lote.segunda >= 0) a.posicaoSegundaInstrucao = t[lote.segunda].inicio;
    inicios = std::move(lote.inicios);
  }
  // The first words of the first statement: a word, then a word right after it.
  if (!inicios.empty() && t[inicios[0]].tipo == TTipoToken::Palavra) {
    a.primeiraPalavra = t.Palavras(inicios[0], 1);
    if (inicios[0] + 1 < t.Tamanho() && t[inicios[0] + 1].tipo == TTipoToken::Palavra)
      a.segundaPalavra = t.Palavras(inicios[0] + 1, 1);
  }
  for (int k : inicios) {
    a.controleTransacao = ControleTransacao(t, k, linguagem);
    if (!a.controleTransacao.isEmpty()) {
      a.posicaoControleTransacao = t[k].inicio;
      break;
    }
  }
  for (int k = 0; k < t.Tamanho(); ++k) {
    if (SqlDinamico(t, k, linguagem)) {
      a.posicaoSqlDinamico = t[k].inicio;
      break;
    }
  }
  return a;
}

bool AlteraEstrutura(const TComandoAnalisado& analise) {
  static const QStringList kEstrutura = {QStringLiteral("CREATE"), QStringLiteral("ALTER"),
                                         QStringLiteral("DROP"),   QStringLiteral("RECREATE"),
                                         QStringLiteral("TRUNCATE"), QStringLiteral("GRANT"),
                                         QStringLiteral("REVOKE")};
  const QString& p = analise.primeiraPalavra;
  const QString& s = analise.segundaPalavra;
  if (kEstrutura.contains(p)) return true;
  if (p == QLatin1String("COMMENT") && s == QLatin1String("ON")) return true;
  if (p == QLatin1String("SET") && (s == QLatin1String("GENERATOR") || s == QLatin1String("STATISTICS"))) return true;
  return false;
}

TLinhaColuna LinhaColuna(const QString& texto, int posicao) {
  TLinhaColuna lc;
  const int fim = posicao < static_cast<int>(texto.size()) ? posicao : static_cast<int>(texto.size());
  for (int i = 0; i < fim; ++i) {
    const QChar c = texto[i];
    // In a CR LF pair the LF ends the line.
    if (c == QLatin1Char('\r') && i + 1 < static_cast<int>(texto.size()) && texto[i + 1] == QLatin1Char('\n')) continue;
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      ++lc.linha;
      lc.coluna = 1;
    } else {
      ++lc.coluna;
    }
  }
  return lc;
}

int PosicaoDe(const QString& texto, int linha, int coluna) {
  const int n = static_cast<int>(texto.size());
  int i = 0;
  for (int l = 1; l < linha && i < n; ++i) {
    const QChar c = texto[i];
    if (c == QLatin1Char('\r') && i + 1 < n && texto[i + 1] == QLatin1Char('\n')) continue;
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) ++l;
  }
  for (int col = 1; col < coluna && i < n; ++col, ++i) {
    if (texto[i] == QLatin1Char('\n') || texto[i] == QLatin1Char('\r')) break;
  }
  return i;
}

}  // namespace rules
