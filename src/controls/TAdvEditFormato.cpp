// TAdvEdit: normalisation of the text, formatting by kind and mask, and the date check.
#include <cstdint>

#include "controls/TAdvEditP.h"
#include "platform/sysutils/FormatSettings.h"
#include "platform/sysutils/SysUtils.h"

namespace {

bool EhLetraMaiuscula(QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }

// Places of the parts in the pattern dd/mm/yyyy.
constexpr int kLugarDia = 2;
constexpr int kLugarMes = 2;
constexpr int kLugarAno = 4;

// A part of a date: blanks in front, then only digits, read as a number above 0. A part longer
// than its place in the pattern is no date either ("02024" as a year): the date reading
// (advGetData) refuses it, and the check must never let through what the reading refuses.
bool ParteDataValida(const QString& parte, int lugar, int& valor) {
  int i = 0;
  const int n = static_cast<int>(parte.size());
  if (n > lugar) return false;
  while (i < n && parte[i] == QLatin1Char(' ')) ++i;
  if (i == n) return false;
  int acumulado = 0;
  for (; i < n; ++i) {
    const char16_t c = parte[i].unicode();
    if (c < u'0' || c > u'9') return false;
    acumulado = acumulado * 10 + (c - u'0');
  }
  valor = acumulado;
  return valor > 0;
}

// Position of the first date separator (-1 when there is none).
int PrimeiroSeparador(const QString& texto) { return static_cast<int>(texto.indexOf(sysutils::FormatSettings().DateSeparator)); }

}  // namespace

void TAdvEdit::advFormatar() {
  const QString texto = text();
  if (sysutils::Trim(texto).isEmpty()) {
    if (tratamento_ == Data && sysutils::SameText(valorPadrao_, QStringLiteral("$date")))
      setText(sysutils::DateToStr(sysutils::Date()));
    else if (tratamento_ == CodigoBanco && texto.isEmpty() && valorPadrao_ == QStringLiteral("00.000"))
      setText(QStringLiteral("0"));
    else
      setText(valorPadrao_);
  } else if (!mask_.isEmpty()) {
    if (EhTratamentoValor(tratamento_))
      setText(advAplicarMascara(advRemoveCaractere(sysutils::FormatSettings().ThousandSeparator, texto)));
    else
      setText(advAplicarMascara(texto));
  }

  if (tratamento_ == CodigoEntidade) {
    const QString codigo = text();
    if (!codigo.isEmpty() && EhLetraMaiuscula(codigo[0])) {
      const QString digitos = sysutils::Trim(codigo.mid(1, 6));
      setText(codigo.left(1) + QString(std::max<qsizetype>(0, 6 - digitos.size()), QLatin1Char('0')) + digitos);
      // After a change the caret stood at 0: this selects the first digit.
      SetSelStart(SelStart() + 1);
      SetSelLength(1);
    }
  }
}

QString TAdvEdit::advAplicarMascara(const QString& texto) {
  switch (tratamento_) {
    case Valor:
    case ValorSinal: {
      const double valor = sysutils::StrToFloat(texto);
      QString resultado = sysutils::FormatFloat(mask_, valor);
      // A value wider than the picture keeps its last digits.
      if (resultado.size() > mask_.size()) {
        resultado = resultado.right(mask_.size());
        if (tratamento_ == ValorSinal && texto.startsWith(QLatin1Char('-'))) resultado.prepend(QLatin1Char('-'));
      }
      return resultado;
    }
    case Geral:
    case CodigoEntidade:
      if (mask_.isEmpty()) mask_ = QStringLiteral("%s");
      return sysutils::FormatString(mask_, texto);
    case Numero:
      return sysutils::IntToStr(sysutils::StrToInt(texto));
    case CodigoGrupo: {
      const QString digitos = advRemoveCaractere(QLatin1Char('.'), texto).rightJustified(8, QLatin1Char('0'));
      return digitos.mid(0, 1) + QLatin1Char('.') + digitos.mid(1, 3) + QLatin1Char('.') + digitos.mid(4, 2) +
             QLatin1Char('.') + digitos.mid(6, 2);
    }
    case CEP: {
      const QString digitos = advRemoveCaractere(QLatin1Char('-'), texto);
      return digitos.left(5) + QLatin1Char('-') + digitos.mid(5, 3);
    }
    case CodigoBanco: {
      if (texto.size() <= 3) return texto;
      const QString digitos = advRemoveCaractere(QLatin1Char('.'), texto);
      const int32_t numero = sysutils::StrToInt(digitos);
      if (numero > 999) return digitos.left(digitos.size() - 3) + QLatin1Char('.') + digitos.right(3);
      return sysutils::IntToStr(numero);
    }
    case Data:
    case DiaMes:
    case MesAno:
      break;
  }
  return texto;
}

bool TAdvEdit::advDataValida() const {
  const QString texto = text();
  const QChar separador = sysutils::FormatSettings().DateSeparator;
  switch (tratamento_) {
    case Data: {
      const int primeiro = PrimeiroSeparador(texto);
      if (primeiro < 0) return false;
      const int segundo = static_cast<int>(texto.indexOf(separador, primeiro + 1));
      if (segundo < 0) return false;
      int dia = 0, mes = 0, ano = 0;
      if (!ParteDataValida(texto.left(primeiro), kLugarDia, dia) ||
          !ParteDataValida(texto.mid(primeiro + 1, segundo - primeiro - 1), kLugarMes, mes) ||
          !ParteDataValida(texto.mid(segundo + 1), kLugarAno, ano))
        return false;
      if (dia > sysutils::DaysInMonth(ano, mes)) return false;
      const int64_t data = int64_t{ano} * 10000 + mes * 100 + dia;
      return data >= 17530101 && data <= 99991231;
    }
    case DiaMes: {
      const int primeiro = PrimeiroSeparador(texto);
      if (primeiro < 0) return false;
      int dia = 0, mes = 0;
      if (!ParteDataValida(texto.left(primeiro), kLugarDia, dia) || !ParteDataValida(texto.mid(primeiro + 1), kLugarMes, mes))
        return false;
      // No year is known: February may have its 29th.
      return dia <= sysutils::DaysInMonth(2000, mes);
    }
    case MesAno: {
      const int primeiro = PrimeiroSeparador(texto);
      if (primeiro < 0) return false;
      int mes = 0, ano = 0;
      if (!ParteDataValida(texto.left(primeiro), kLugarMes, mes) || !ParteDataValida(texto.mid(primeiro + 1), kLugarAno, ano))
        return false;
      return mes <= 12 && ano >= 1753 && ano <= 9999;
    }
    default:
      return true;
  }
}
