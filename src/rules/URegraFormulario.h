#pragma once
// How a rule and its parameters are kept in the company database: the bit sets of the action and
// moment check boxes, the flags, the parameter type texts and the parameter settings text
// `DadosParametro`.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace rules {

// Bits of `AcaoValidacao` (one byte; bit 0 is never set).
constexpr uint8_t kAcaoInclusao = 2;
constexpr uint8_t kAcaoAlteracao = 4;
constexpr uint8_t kAcaoExclusao = 8;
// Bits of `MomentoValidacao`.
constexpr uint8_t kMomentoAntesGravar = 2;
constexpr uint8_t kMomentoAposGravar = 4;

uint8_t MontarAcao(bool inclusao, bool alteracao, bool exclusao);
uint8_t MontarMomento(bool antesGravar, bool aposGravar);
// A stored bit set read as its low byte.
inline uint8_t ByteDoValor(int64_t stored) { return static_cast<uint8_t>(stored & 0xFF); }
inline bool TemBit(uint8_t set, uint8_t bit) { return (set & bit) != 0; }
// Flags: written 1 or 0; only exactly 1 reads as checked.
inline int EscreverFlag(bool checked) { return checked ? 1 : 0; }
inline bool LerFlag(int64_t stored) { return stored == 1; }

// The four type texts offered by the editor, "1 - String" ... "4 - DateTime".
const QStringList& TiposParametro();
// The type text of a stored digit 1..4; empty for any other value.
QString TextoDoTipo(int digit);

// The settings of one parameter as the editor's list keeps them.
struct DadosParametro {
  QString TipoParametro;     // "1 - String" ... or empty
  QString NomeObjeto;
  QString FlagRetornaValor;  // "Sim" or empty
};

// "TipoParametro=<digit>#NomeObjeto=<name>#FlagRetornaValor=<Sim or empty>#ValorFixo=#", the digit
// being the first character of the type text.
QString EscreverDadosParametro(const DadosParametro& dados);

// Splits a settings text into items: an item ends at "#" and at any character of code 32 or
// less; blanks around items are skipped; "##" gives an empty item and a final "#" a final empty
// item; an item that starts with '"' runs to the matching quote, '""' standing for one quote.
QStringList DividirItens(const QString& text);

// Reads a stored settings text. Keys are compared without regard to case; the first item of a key
// counts. A type value that is not an integer raises EConvertError.
DadosParametro LerDadosParametro(const QString& text);

// A parameter name as stored: every ':' removed.
QString NomeParametroSemDoisPontos(const QString& name);

// The fixed context fields a command may refer to as ":@" + name.
const QStringList& CamposFixos();

}  // namespace rules
