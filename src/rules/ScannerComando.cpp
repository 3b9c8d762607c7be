#include "rules/ScannerComando.h"

#include <QStringList>

namespace rules {

namespace {

// The characters of a parameter name, as the driver layer reads them.
bool CaractereDeNome(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@');
}

bool CaractereDePalavra(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// A pass over the command that knows quotes and comments.
class Leitor {
 public:
  explicit Leitor(const QString& texto) : t_(texto), n_(static_cast<int>(texto.size())) {}

  TComandoAnalisado Ler() {
    TComandoAnalisado a;
    a.textoPosicional = t_;
    int inicioInstrucao = -1;  // first character of the current statement that is neither blank nor comment
    bool bloco = false;        // the first statement is an EXECUTE BLOCK
    int palavras = 0;
    int i = 0;
    while (i < n_) {
      const QChar c = t_[i];
      if (c == QLatin1Char('-') && Proximo(i) == QLatin1Char('-')) {
        while (i < n_ && t_[i] != QLatin1Char('\n') && t_[i] != QLatin1Char('\r')) ++i;
        continue;
      }
      if (c == QLatin1Char('/') && Proximo(i) == QLatin1Char('*')) {
        const int fim = static_cast<int>(t_.indexOf(QLatin1String("*/"), i + 2));
        i = fim < 0 ? n_ : fim + 2;
        continue;
      }
      if (c.isSpace()) {
        ++i;
        continue;
      }
      if (c == QLatin1Char(';') && !bloco) {
        inicioInstrucao = -1;
        ++i;
        continue;
      }
      if (inicioInstrucao < 0) {
        inicioInstrucao = i;
        ++a.instrucoes;
        if (a.instrucoes == 2) a.posicaoSegundaInstrucao = i;
      }
      if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        if (a.instrucoes == 1) palavras = 2;
        i = FimDaCitacao(i);
        continue;
      }
      if (c == QLatin1Char(':')) {
        if (a.instrucoes == 1) palavras = 2;
        if (Proximo(i) == QLatin1Char(':')) {
          i += 2;
          continue;
        }
        int j = i + 1;
        while (j < n_ && CaractereDeNome(t_[j])) ++j;
        if (j > i + 1) {
          TReferenciaComando r;
          r.posicao = i;
          r.tamanho = j - i;
          r.campoFixo = t_[i + 1] == QLatin1Char('@');
          r.nome = t_.mid(r.campoFixo ? i + 2 : i + 1, j - i - (r.campoFixo ? 2 : 1));
          a.referencias.push_back(r);
          a.textoPosicional[i] = QLatin1Char('?');
          for (int k = i + 1; k < j; ++k) a.textoPosicional[k] = QLatin1Char(' ');
        }
        i = j;
        continue;
      }
      if (CaractereDePalavra(c)) {
        int j = i + 1;
        while (j < n_ && CaractereDePalavra(t_[j])) ++j;
        if (a.instrucoes == 1 && palavras < 2) {
          const QString palavra = t_.mid(i, j - i).toUpper();
          (palavras == 0 ? a.primeiraPalavra : a.segundaPalavra) = palavra;
          ++palavras;
          if (palavras == 2 && a.primeiraPalavra == QLatin1String("EXECUTE") && palavra == QLatin1String("BLOCK"))
            bloco = true;
        }
        i = j;
        continue;
      }
      // Any other character ends the first words of the statement.
      if (a.instrucoes == 1) palavras = 2;
      ++i;
    }
    return a;
  }

 private:
  QChar Proximo(int i) const { return i + 1 < n_ ? t_[i + 1] : QChar(); }

  // Past the closing quote of a literal or quoted name; a doubled quote stays inside.
  int FimDaCitacao(int i) const {
    const QChar aspa = t_[i];
    ++i;
    while (i < n_) {
      if (t_[i] == aspa) {
        if (i + 1 < n_ && t_[i + 1] == aspa) {
          i += 2;
          continue;
        }
        return i + 1;
      }
      ++i;
    }
    return n_;
  }

  const QString& t_;
  const int n_;
};

}  // namespace

TComandoAnalisado AnalisarComando(const QString& comando) { return Leitor(comando).Ler(); }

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
