/*
 * Converts between the rule editor's choices and their stored forms: check marks become bit sets,
 * and a parameter's settings become one text of key=value items separated by "#".
 * EscreverDadosParametro writes that text; LerDadosParametro reads it back by splitting it with
 * DividirItens and looking each key up. The type is stored as its digit alone and turned back into
 * its label by TextoDoTipo.
 */
#include "rules/URegraFormulario.h"

#include "platform/sysutils/SysUtils.h"

namespace rules {

uint8_t MontarAcao(bool inclusao, bool alteracao, bool exclusao) {
  uint8_t set = 0;
  if (inclusao) set |= kAcaoInclusao;
  if (exclusao) set |= kAcaoExclusao;
  if (alteracao) set |= kAcaoAlteracao;
  return set;
}

uint8_t MontarMomento(bool antesGravar, bool aposGravar) {
  uint8_t set = 0;
  if (antesGravar) set |= kMomentoAntesGravar;
  if (aposGravar) set |= kMomentoAposGravar;
  return set;
}

// Position matters: TextoDoTipo takes entry digit - 1, and the writer stores a label's first
// character, so "2 - Integer" must stay second.
const QStringList& TiposParametro() {
  static const QStringList tipos = {QStringLiteral("1 - String"), QStringLiteral("2 - Integer"),
                                    QStringLiteral("3 - Float"), QStringLiteral("4 - DateTime")};
  return tipos;
}

QString TextoDoTipo(int digit) { return digit >= 1 && digit <= 4 ? TiposParametro()[digit - 1] : QString(); }

QString EscreverDadosParametro(const DadosParametro& dados) {
  return QStringLiteral("TipoParametro=") + dados.TipoParametro.left(1) + QStringLiteral("#NomeObjeto=") +
         dados.NomeObjeto + QStringLiteral("#FlagRetornaValor=") + dados.FlagRetornaValor +
         QStringLiteral("#ValorFixo=#");
}

namespace {
bool IsBlank(QChar c) { return c.unicode() <= 32; }
constexpr QChar kDelimiter = QLatin1Char('#');
constexpr QChar kQuote = QLatin1Char('"');
}  // namespace

// Blanks separate items as "#" does, and an empty item between delimiters is kept: "a##b" gives a,
// empty, b. Quotes count only at the start of an item; a quote left open runs to the end of the
// text.
QStringList DividirItens(const QString& text) {
  QStringList items;
  // A character 0 ends the text, as it ends a C string.
  const int n = text.indexOf(QChar(0)) >= 0 ? text.indexOf(QChar(0)) : text.size();
  int p = 0;
  auto skipBlanks = [&] {
    while (p < n && IsBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    QString item;
    if (text[p] == kQuote) {
      ++p;
      while (p < n) {
        if (text[p] == kQuote) {
          // A doubled quote inside quotes stands for one.
          if (p + 1 < n && text[p + 1] == kQuote) {
            item += kQuote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      int start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != kDelimiter) ++p;
      item = text.mid(start, p - start);
    }
    items << item;
    skipBlanks();
    if (p < n && text[p] == kDelimiter) {
      // A "#" as the last character still opens an item, so "a#" gives a and an empty one.
      if (p + 1 >= n) items << QString();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

DadosParametro LerDadosParametro(const QString& text) {
  const QStringList items = DividirItens(text);
  auto value = [&items](const QString& key, bool* found) {
    for (const QString& item : items) {
      int eq = item.indexOf(QLatin1Char('='));
      // The first match wins, whatever its case; an item with no "=" or nothing before it is
      // passed over.
      if (eq > 0 && item.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
        *found = true;
        // Cuts at the first "=" only, so "K=a=b" gives "a=b".
        return item.mid(eq + 1);
      }
    }
    *found = false;
    return QString();
  };
  DadosParametro dados;
  bool found = false;
  const QString tipo = sysutils::Trim(value(QStringLiteral("TipoParametro"), &found));
  if (!tipo.isEmpty()) dados.TipoParametro = TextoDoTipo(sysutils::StrToInt(tipo));
  dados.NomeObjeto = value(QStringLiteral("NomeObjeto"), &found);
  dados.FlagRetornaValor = value(QStringLiteral("FlagRetornaValor"), &found);
  return dados;
}

// Drops colons anywhere in the name, not just a leading one.
QString NomeParametroSemDoisPontos(const QString& name) {
  QString out = name;
  out.remove(QLatin1Char(':'));
  return out;
}

const QStringList& CamposFixos() {
  static const QStringList campos = {QStringLiteral("Empresa"), QStringLiteral("EmpresaEstoque"),
                                     QStringLiteral("Usuario")};
  return campos;
}

}  // namespace rules
