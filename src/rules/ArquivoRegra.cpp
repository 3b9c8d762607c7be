#include "rules/ArquivoRegra.h"

#include <QFileInfo>
#include <QSet>

#include "platform/dataset/DBClient.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SysUtils.h"
#include "rules/URegraFormulario.h"

namespace rules {

const QString kSufixoCabecalho = QStringLiteral("_RegraCab.ini");
const QString kSufixoParametros = QStringLiteral("_RegraParam.ini");

namespace {

constexpr int kTamanhoPrograma = 100;
constexpr int kTamanhoNomeRegra = 200;
constexpr int kTamanhoMensagem = 200;
constexpr int kTamanhoNomeObjeto = 150;

const QString kCampoNome = QStringLiteral("NomeParametro");
const QString kCampoTipo = QStringLiteral("TipoParametro");
const QString kCampoObjeto = QStringLiteral("NomeObjeto");
const QString kCampoRetorna = QStringLiteral("FlagRetornaValor");

// The program and rule name of a header file; false when it cannot be read as one.
bool RegraDoCabecalho(const QString& arquivo, QString& programa, QString& nomeRegra) {
  try {
    dataset::TClientDataSet dados;
    dados.LoadFromFile(arquivo);
    const dataset::TField* p = dados.FindField(QStringLiteral("Programa"));
    const dataset::TField* n = dados.FindField(QStringLiteral("NomeRegra"));
    if (!p || !n || dados.IsEmpty()) return false;
    dados.First();
    programa = p->AsString();
    nomeRegra = n->AsString();
    return true;
  } catch (const sysutils::Exception&) {
    return false;
  }
}

[[noreturn]] void Recusar(const QString& arquivo, const QString& motivo) {
  throw sysutils::Exception(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(arquivo), motivo));
}

}  // namespace

QString BaseDoNome(const QString& programa, const QString& nomeRegra) {
  QString nome = programa + QLatin1Char('_') + nomeRegra;
  static const QString proibidos = QStringLiteral("<>:\"/\\|?*");
  for (QChar& c : nome)
    if (c.unicode() < 32 || proibidos.contains(c)) c = QLatin1Char('_');
  // Windows drops a final blank or dot from a file name; the suffix follows it here, but a name
  // that ends so is still easy to mistype: they are replaced too.
  for (qsizetype i = nome.size() - 1; i >= 0 && (nome[i] == QLatin1Char(' ') || nome[i] == QLatin1Char('.')); --i)
    nome[i] = QLatin1Char('_');
  return nome;
}

QString EscolherBase(const QDir& pasta, const QString& nome, const QString& programa, const QString& nomeRegra,
                     const QStringList& tomadas) {
  for (int n = 1;; ++n) {
    const QString base = pasta.filePath(n == 1 ? nome : QStringLiteral("%1 (%2)").arg(nome).arg(n));
    if (tomadas.contains(base)) continue;
    const bool temCab = QFileInfo::exists(base + kSufixoCabecalho);
    const bool temPar = QFileInfo::exists(base + kSufixoParametros);
    if (!temCab && !temPar) return base;
    QString p, r;
    if (temCab && RegraDoCabecalho(base + kSufixoCabecalho, p, r) && p == programa && r == nomeRegra) return base;
  }
}

void MontarListaParametros(dataset::TClientDataSet& lista, const std::vector<TParametroGravado>& parametros) {
  using driver::TFieldType;
  lista.Close();
  lista.FieldDefs().Clear();
  lista.FieldDefs().Add(kCampoNome, TFieldType::ftString, 100);
  lista.FieldDefs().Add(kCampoTipo, TFieldType::ftString, 100);
  lista.FieldDefs().Add(kCampoObjeto, TFieldType::ftString, kTamanhoNomeObjeto);
  lista.FieldDefs().Add(kCampoRetorna, TFieldType::ftString, 20);
  lista.CreateDataSet();
  for (const TParametroGravado& p : parametros) {
    const DadosParametro dados = LerDadosParametro(p.dados);
    lista.Append();
    lista.FieldByName(kCampoNome)->SetAsString(p.nome);
    lista.FieldByName(kCampoTipo)->SetAsString(dados.TipoParametro);
    lista.FieldByName(kCampoObjeto)->SetAsString(dados.NomeObjeto);
    lista.FieldByName(kCampoRetorna)->SetAsString(dados.FlagRetornaValor);
    lista.Post();
  }
  lista.First();
}

QStringList ArquivosDeCabecalho(const QString& pastaOuArquivo) {
  const QFileInfo info(pastaOuArquivo);
  if (info.isDir()) {
    const QDir pasta(pastaOuArquivo);
    QStringList arquivos;
    for (const QString& nome : pasta.entryList({QStringLiteral("*") + kSufixoCabecalho}, QDir::Files | QDir::Hidden,
                                               QDir::SortFlags(QDir::Name)))
      if (nome.endsWith(kSufixoCabecalho, Qt::CaseSensitive)) arquivos << pasta.filePath(nome);
    if (arquivos.isEmpty())
      throw sysutils::Exception(QStringLiteral("A pasta %1 não tem nenhum arquivo *%2.")
                                    .arg(QDir::toNativeSeparators(pastaOuArquivo), kSufixoCabecalho));
    return arquivos;
  }
  if (!info.isFile()) Recusar(pastaOuArquivo, QStringLiteral("o arquivo ou a pasta não existe."));
  if (!pastaOuArquivo.endsWith(kSufixoCabecalho, Qt::CaseSensitive))
    Recusar(pastaOuArquivo, QStringLiteral("o nome de um cabeçalho de regra termina em %1.").arg(kSufixoCabecalho));
  return {pastaOuArquivo};
}

bool NomeObjetoValido(const QString& nome) {
  for (QChar c : nome)
    if (c.unicode() <= 32 || c == QLatin1Char('#')) return false;
  return true;
}

TRegra LerParExportado(const QString& arquivoCabecalho) {
  dataset::TClientDataSet cab;
  try {
    cab.LoadFromFile(arquivoCabecalho);
  } catch (const sysutils::Exception& e) {
    Recusar(arquivoCabecalho, e.Message());
  }
  for (const char* campo : {"Programa", "NomeRegra", "AcaoValidacao", "FlagResultadoObrigatorio", "FlagAtiva",
                            "FlagComandoExecucao", "MomentoValidacao"})
    if (!cab.FindField(QString::fromLatin1(campo)))
      Recusar(arquivoCabecalho, QStringLiteral("não é o cabeçalho de uma regra: falta o campo %1.").arg(QString::fromLatin1(campo)));
  if (cab.RecordCount() != 1)
    Recusar(arquivoCabecalho, QStringLiteral("o cabeçalho deve trazer uma regra e traz %1.").arg(cab.RecordCount()));
  cab.First();
  TRegra regra;
  try {
    regra = LerRegra(cab);
  } catch (const sysutils::Exception& e) {
    Recusar(arquivoCabecalho, e.Message());
  }
  regra.codRegra = 0;
  regra.statusTransacao = 1;
  if (sysutils::Trim(regra.programa).isEmpty()) Recusar(arquivoCabecalho, QStringLiteral("o Nome do Programa deve ser informado."));
  if (sysutils::Trim(regra.nomeRegra).isEmpty()) Recusar(arquivoCabecalho, QStringLiteral("o Nome da Regra deve ser informado."));
  if (regra.programa.size() > kTamanhoPrograma)
    Recusar(arquivoCabecalho, QStringLiteral("o Nome do Programa passa de %1 caracteres.").arg(kTamanhoPrograma));
  if (regra.nomeRegra.size() > kTamanhoNomeRegra)
    Recusar(arquivoCabecalho, QStringLiteral("o Nome da Regra passa de %1 caracteres.").arg(kTamanhoNomeRegra));
  if (regra.mensagemValidacao.size() > kTamanhoMensagem)
    Recusar(arquivoCabecalho, QStringLiteral("a Mensagem de Validação passa de %1 caracteres.").arg(kTamanhoMensagem));

  const QString arquivoParametros =
      arquivoCabecalho.left(arquivoCabecalho.size() - kSufixoCabecalho.size()) + kSufixoParametros;
  if (!QFileInfo::exists(arquivoParametros)) Recusar(arquivoParametros, QStringLiteral("o arquivo de parâmetros não existe."));
  dataset::TClientDataSet lista;
  try {
    lista.LoadFromFile(arquivoParametros);
  } catch (const sysutils::Exception& e) {
    Recusar(arquivoParametros, e.Message());
  }
  for (const QString& campo : {kCampoNome, kCampoTipo, kCampoObjeto, kCampoRetorna})
    if (!lista.FindField(campo))
      Recusar(arquivoParametros, QStringLiteral("não é uma lista de parâmetros: falta o campo %1.").arg(campo));
  QSet<QString> nomes;
  for (lista.First(); !lista.Eof(); lista.Next()) {
    const QString nome = lista.FieldByName(kCampoNome)->AsString();
    DadosParametro dados;
    dados.TipoParametro = lista.FieldByName(kCampoTipo)->AsString();
    dados.NomeObjeto = lista.FieldByName(kCampoObjeto)->AsString();
    dados.FlagRetornaValor = lista.FieldByName(kCampoRetorna)->AsString();
    const QString qual = QStringLiteral("parâmetro '%1': ").arg(nome);
    if (sysutils::Trim(nome).isEmpty() || nome.contains(QLatin1Char(':')) || !NomeObjetoValido(nome))
      Recusar(arquivoParametros, qual + QStringLiteral("nome inválido (vazio, com espaços, \":\" ou \"#\")."));
    if (nomes.contains(nome)) Recusar(arquivoParametros, qual + QStringLiteral("nome repetido."));
    nomes.insert(nome);
    if (!dados.TipoParametro.isEmpty() && !TiposParametro().contains(dados.TipoParametro))
      Recusar(arquivoParametros, qual + QStringLiteral("tipo desconhecido: %1.").arg(dados.TipoParametro));
    if (!NomeObjetoValido(dados.NomeObjeto))
      Recusar(arquivoParametros, qual + QStringLiteral("o Nome do Objeto não pode conter espaços nem o caractere #."));
    if (dados.NomeObjeto.size() > kTamanhoNomeObjeto)
      Recusar(arquivoParametros, qual + QStringLiteral("o Nome do Objeto passa de %1 caracteres.").arg(kTamanhoNomeObjeto));
    if (!dados.FlagRetornaValor.isEmpty() && dados.FlagRetornaValor != QLatin1String("Sim"))
      Recusar(arquivoParametros, qual + QStringLiteral("FlagRetornaValor deve ser \"Sim\" ou vazio."));
    regra.parametros.push_back({nome, EscreverDadosParametro(dados)});
  }
  return regra;
}

}  // namespace rules
