// The reading of a rule's command on any text, in either server's language: it finds exactly the
// references the driver layer binds, the prepared text keeps every position and holds no name any
// more, positions turn into lines and columns and back, and the whole check of a rule runs through
// on it (with a server that answers from the input: a description, or an error naming a line and
// column).
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "rules/ScannerComando.h"
#include "rules/URegraFormulario.h"
#include "rules/VerificaRegra.h"

#define CHECK(cond) \
  if (!(cond)) __builtin_trap()

namespace {

class ServidorDoFuzz : public rules::IDescritorComando {
 public:
  ServidorDoFuzz(uint8_t modo, driver::SqlLanguage linguagem) : modo_(modo), linguagem_(linguagem) {}
  driver::SqlLanguage Linguagem() const override { return linguagem_; }
  rules::TDescricaoComando Descrever(const QString& texto) override {
    if (modo_ % 3 == 0)
      throw sysutils::EDatabaseError(QStringLiteral("Dynamic SQL Error\nToken unknown - line %1, column %2")
                                         .arg(modo_ / 3 % 5)
                                         .arg(modo_ / 15 % 20));
    rules::TDescricaoComando d;
    if (modo_ % 3 == 1) d.colunas.push_back({QStringLiteral("Total"), driver::TFieldType::ftInteger, 0, 0});
    const int marcas = static_cast<int>(texto.count(QLatin1Char('?')));
    for (int i = 0; i < marcas; ++i) d.parametros.push_back(static_cast<driver::TFieldType>((modo_ + i) % 16));
    return d;
  }

 private:
  uint8_t modo_;
  driver::SqlLanguage linguagem_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t modo = data[0];
  const QString comando = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const int n = static_cast<int>(comando.size());
  const driver::SqlLanguage linguagem =
      (modo & 0x20) != 0 ? driver::SqlLanguage::TransactSql : driver::SqlLanguage::Firebird;

  const rules::TComandoAnalisado a = rules::AnalisarComando(comando, linguagem);
  const std::vector<driver::ParamRef> doDriver = driver::FindParams(comando, linguagem);
  CHECK(doDriver.size() == a.referencias.size());
  int fim = 0;
  for (size_t i = 0; i < doDriver.size(); ++i) {
    const rules::TReferenciaComando& r = a.referencias[i];
    CHECK(r.posicao == doDriver[i].position && r.tamanho == doDriver[i].length);
    CHECK((r.campoFixo ? QStringLiteral("@") : QString()) + r.nome == doDriver[i].name);
    CHECK(r.posicao >= fim && r.posicao + r.tamanho <= n);
    // Everything between two references is sent as written.
    CHECK(QStringView(a.textoPosicional).mid(fim, r.posicao - fim) == QStringView(comando).mid(fim, r.posicao - fim));
    CHECK(a.textoPosicional[r.posicao] == QLatin1Char('?'));
    const rules::TLinhaColuna lc = rules::LinhaColuna(comando, r.posicao);
    CHECK(rules::PosicaoDe(comando, lc.linha, lc.coluna) == r.posicao);
    fim = r.posicao + r.tamanho;
  }
  CHECK(a.textoPosicional.size() == comando.size());
  CHECK(QStringView(a.textoPosicional).mid(fim) == QStringView(comando).mid(fim));
  CHECK(driver::FindParams(a.textoPosicional, linguagem).empty());
  CHECK(a.instrucoes >= 0);
  CHECK((a.instrucoes >= 2) == (a.posicaoSegundaInstrucao >= 0));
  CHECK(a.posicaoSegundaInstrucao < n);
  CHECK(a.controleTransacao.isEmpty() == (a.posicaoControleTransacao < 0));
  CHECK(a.posicaoControleTransacao < n && a.posicaoSqlDinamico < n);

  // A client dataset's list, made before the server is known, holds every name the server asks for.
  driver::TParams lista;
  lista.ParseSQL(comando);
  for (const driver::ParamRef& r : doDriver) CHECK(lista.FindParam(r.name) != nullptr);

  // The check of a rule whose list holds a few of the names found, typed from the input.
  rules::TRegraVerificada regra;
  regra.comandoSQL = comando;
  regra.comandoExecucao = (modo & 0x80) != 0;
  for (size_t i = 0; i < a.referencias.size() && i < 4; ++i) {
    if ((modo >> i) & 1) continue;
    regra.parametros.push_back({a.referencias[i].nome, rules::TiposParametro()[static_cast<int>(i)], QString(), i % 2 == 1});
  }
  regra.parametros.push_back({QStringLiteral("Total"), QString(), QString(), (modo & 0x40) != 0});
  ServidorDoFuzz servidor(modo, linguagem);
  for (const rules::TAchado& achado : rules::VerificarRegra(regra, servidor)) {
    CHECK(!achado.texto.isEmpty());
    CHECK(achado.posicao >= -1 && achado.posicao <= n);
  }
  return 0;
}
