#include "app/ModoPromocao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/SaidaLinhaComando.h"
#include "connection/DMConexao.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "rules/ArquivoRegra.h"
#include "rules/ConjuntoRegras.h"
#include "rules/ExportacaoRegras.h"
#include "rules/ImportacaoRegras.h"

namespace app {

namespace {

const char* const kModos[] = {"--exportar", "--comparar", "--importar"};
const QString kUso = QStringLiteral(
    "Uso: zorv-regras --exportar \"Conexão\" --pasta PASTA [--programa NOME] [--regra COD...]\n"
    "     zorv-regras --comparar \"Conexão A\" \"Conexão B\" [--programa NOME] [--formato texto|csv]\n"
    "     zorv-regras --importar \"Conexão\" (PASTA | ARQUIVO_RegraCab.ini)... [--simular] [--formato texto|csv]");
// Retries of a lost connection before the run gives up.
constexpr int kTentativasReconexao = 3;

enum class Modo { Exportar, Comparar, Importar };
enum class Formato { Texto, Csv };

struct Opcoes {
  Modo modo = Modo::Exportar;
  QStringList conexoes;
  QStringList caminhos;  // --importar: folders and header files
  QString pasta;         // --exportar
  QString programa;      // null: every program
  std::vector<int> codigos;
  Formato formato = Formato::Texto;
  bool simular = false;
};

// The options, or the reason they are not understood. A mode takes the values that follow it up
// to the next option.
std::optional<Opcoes> LerOpcoes(const QStringList& args, QString& erro) {
  Opcoes o;
  int modos = 0;
  auto ehOpcao = [](const QString& a) { return a.startsWith(QLatin1String("--")); };
  for (int i = 1; i < args.size(); ++i) {
    QString a = args[i];
    QStringList valores;
    if (const qsizetype igual = a.indexOf(QLatin1Char('=')); ehOpcao(a) && igual > 0) {
      valores << a.mid(igual + 1);
      a = a.left(igual);
    }
    while (i + 1 < args.size() && !ehOpcao(args[i + 1]) && (valores.isEmpty() || a != QLatin1String("--pasta")))
      valores << args[++i];
    auto um = [&](QString& destino) {
      if (valores.size() != 1) erro = QStringLiteral("%1 pede um valor.").arg(a);
      else destino = valores.first();
    };
    if (a == QLatin1String("--exportar") || a == QLatin1String("--comparar") || a == QLatin1String("--importar")) {
      ++modos;
      o.modo = a == QLatin1String("--exportar") ? Modo::Exportar
               : a == QLatin1String("--comparar") ? Modo::Comparar : Modo::Importar;
      const int conexoes = o.modo == Modo::Comparar ? 2 : 1;
      if (valores.size() < conexoes) {
        erro = o.modo == Modo::Comparar ? QStringLiteral("--comparar pede duas conexões.")
                                        : QStringLiteral("Falta o nome da conexão.");
      } else {
        o.conexoes = valores.mid(0, conexoes);
        o.caminhos = valores.mid(conexoes);
        if (o.modo != Modo::Importar && !o.caminhos.isEmpty())
          erro = QStringLiteral("Valor a mais: %1").arg(o.caminhos.first());
      }
    } else if (a == QLatin1String("--pasta")) {
      um(o.pasta);
    } else if (a == QLatin1String("--programa")) {
      um(o.programa);
      if (o.programa.isNull()) o.programa = QLatin1String("");
    } else if (a == QLatin1String("--regra")) {
      if (valores.isEmpty()) erro = QStringLiteral("--regra pede um código.");
      for (const QString& v : valores) {
        bool ok = false;
        const int codigo = v.toInt(&ok);
        if (!ok || codigo <= 0) erro = QStringLiteral("Código de regra inválido: %1").arg(v);
        o.codigos.push_back(codigo);
      }
    } else if (a == QLatin1String("--formato")) {
      QString f;
      um(f);
      if (f == QLatin1String("texto")) o.formato = Formato::Texto;
      else if (f == QLatin1String("csv")) o.formato = Formato::Csv;
      else if (erro.isEmpty()) erro = QStringLiteral("Formato desconhecido: %1 (use texto ou csv).").arg(f);
    } else if (a == QLatin1String("--simular") && valores.isEmpty()) {
      o.simular = true;
    } else {
      erro = QStringLiteral("Opção desconhecida: %1").arg(args[i]);
    }
    if (!erro.isEmpty()) return std::nullopt;
  }
  if (modos != 1) erro = QStringLiteral("Use um só modo: --exportar, --comparar ou --importar.");
  else if (o.modo == Modo::Exportar && o.pasta.isEmpty()) erro = QStringLiteral("--exportar pede --pasta.");
  else if (o.modo == Modo::Importar && o.caminhos.isEmpty()) erro = QStringLiteral("--importar pede uma pasta ou um arquivo.");
  else if (o.modo != Modo::Exportar && (!o.pasta.isNull() || !o.codigos.empty()))
    erro = QStringLiteral("--pasta e --regra servem só para --exportar.");
  else if (o.modo != Modo::Importar && o.simular) erro = QStringLiteral("--simular serve só para --importar.");
  else if (o.modo == Modo::Importar && !o.programa.isNull()) erro = QStringLiteral("--programa não serve para --importar.");
  if (!erro.isEmpty()) return std::nullopt;
  return o;
}

// A connection made as start-up makes it, by its name in the catalogue; none (the reason already
// shown) when it cannot be made.
std::unique_ptr<connection::TDMConexaoRegra> Conectar(const QString& nome) {
  connection::DMConexaoRegra = nullptr;
  if (!QFileInfo::exists(connection::CaminhoCatalogo())) {
    ui::ShowError(QStringLiteral("O Arquivo Zorv2003.mdb não existe no diretório atual!"));
    return nullptr;
  }
  connection::NomeConexaoSelecionada = nome;
  auto modulo = std::make_unique<connection::TDMConexaoRegra>(nullptr);
  connection::DMConexaoRegra = modulo.get();
  if (!modulo->Conectado()) return nullptr;
  return modulo;
}

class TSaidaComparacao {
 public:
  explicit TSaidaComparacao(Formato formato) : formato_(formato) {
    if (formato_ == Formato::Csv) EscreverLinha(stdout, QStringLiteral("Situacao,Programa,NomeRegra,Campo,A,B"));
  }
  void Linha(const QStringList& campos) {
    if (formato_ == Formato::Texto) {
      EscreverLinha(stdout, campos.join(QStringLiteral(" | ")));
      return;
    }
    QStringList linha;
    for (const QString& c : campos) linha << CampoCsv(c);
    EscreverLinha(stdout, linha.join(QLatin1Char(',')));
  }
  void Escrever(const rules::TComparacao& c, bool soEmB) {
    for (const rules::TRegra* r : c.soEmA) Linha({QStringLiteral("só em A"), r->programa, r->nomeRegra});
    if (soEmB)
      for (const rules::TRegra* r : c.soEmB) Linha({QStringLiteral("só em B"), r->programa, r->nomeRegra});
    for (const rules::TRegraDiferente& d : c.diferentes)
      for (const rules::TDiferenca& x : d.diferencas) {
        const QString campo = x.linha > 0 ? QStringLiteral("%1 (linha %2)").arg(x.campo).arg(x.linha) : x.campo;
        const QString ausente = QStringLiteral("(ausente)");
        Linha({QStringLiteral("diferente"), d.a->programa, d.a->nomeRegra, campo, x.ausenteA ? ausente : x.valorA,
               x.ausenteB ? ausente : x.valorB});
      }
  }
  // In CSV the summary would break the table: it goes to standard error.
  void Resumo(const QString& texto) { EscreverLinha(formato_ == Formato::Csv ? stderr : stdout, texto); }

 private:
  Formato formato_;
};

int Exportar(const Opcoes& o) {
  auto modulo = Conectar(o.conexoes.first());
  if (!modulo) return 2;
  TProgresso progresso(QStringLiteral("Exportando regras"));
  QObject dono;
  const rules::TResultadoExportacao r = rules::ExportarRegras(
      &dono, *modulo->SQLConnection, o.pasta, o.programa, o.codigos,
      [&](int feitas, int total) { progresso.Passo(feitas, total); });
  progresso.Fim();
  for (int codigo : r.naoEncontradas)
    EscreverLinha(stderr, QStringLiteral("A regra %1 não existe%2.")
                              .arg(codigo)
                              .arg(o.programa.isNull() ? QString() : QStringLiteral(" no programa %1").arg(o.programa)));
  EscreverLinha(stderr, QStringLiteral("Regras exportadas: %1, em %2.")
                            .arg(r.exportadas.size())
                            .arg(QDir::toNativeSeparators(QDir(o.pasta).absolutePath())));
  if (r.exportadas.empty() && o.codigos.empty()) {
    EscreverLinha(stderr, QStringLiteral("Nenhuma regra encontrada."));
    return 2;
  }
  return r.naoEncontradas.empty() ? 0 : 1;
}

int Comparar(const Opcoes& o) {
  const QStringList programas = o.programa.isNull() ? QStringList() : QStringList{o.programa};
  std::vector<rules::TRegra> conjuntos[2];
  // One database after the other: the start-up sequence keeps one connection at a time.
  for (int i = 0; i < 2; ++i) {
    auto modulo = Conectar(o.conexoes[i]);
    if (!modulo) return 2;
    conjuntos[i] = rules::LerRegrasDoBanco(*modulo->SQLConnection, programas);
  }
  if (!o.programa.isNull() && conjuntos[0].empty() && conjuntos[1].empty()) {
    EscreverLinha(stderr, QStringLiteral("Nenhuma regra do programa %1 encontrada.").arg(o.programa));
    return 2;
  }
  const rules::TComparacao c = rules::CompararConjuntos(conjuntos[0], conjuntos[1]);
  TSaidaComparacao saida(o.formato);
  saida.Escrever(c, true);
  saida.Resumo(QStringLiteral("Só em A: %1. Só em B: %2. Diferentes: %3. Iguais: %4.")
                   .arg(c.soEmA.size())
                   .arg(c.soEmB.size())
                   .arg(c.diferentes.size())
                   .arg(c.iguais));
  return c.Iguais() ? 0 : 1;
}

int Importar(const Opcoes& o) {
  // Every pair is read and checked before the database is even opened.
  std::vector<rules::TRegra> regras;
  QStringList origens;
  for (const QString& caminho : o.caminhos)
    for (const QString& arquivo : rules::ArquivosDeCabecalho(caminho)) {
      regras.push_back(rules::LerParExportado(arquivo));
      origens << QDir::toNativeSeparators(arquivo);
    }
  rules::ConferirConjunto(regras, origens);

  auto modulo = Conectar(o.conexoes.first());
  if (!modulo) return 2;
  TSaidaComparacao saida(o.formato);
  auto resumo = [&](const rules::TComparacao& c, bool simulado) {
    saida.Escrever(c, false);
    saida.Resumo(QStringLiteral("%1: %2. %3: %4. Sem alteração: %5.")
                     .arg(simulado ? QStringLiteral("Seriam incluídas") : QStringLiteral("Incluídas"))
                     .arg(c.soEmA.size())
                     .arg(simulado ? QStringLiteral("Seriam alteradas") : QStringLiteral("Alteradas"))
                     .arg(c.diferentes.size())
                     .arg(c.iguais));
  };
  if (o.simular) {
    const rules::TPlanoImportacao plano = rules::PlanejarImportacao(*modulo->SQLConnection, std::move(regras));
    resumo(plano.comparacao, true);
    return plano.NadaAFazer() ? 0 : 1;
  }
  TReconexaoTexto reconexao(kTentativasReconexao);
  TProgresso progresso(QStringLiteral("Importando regras"));
  const rules::TResultadoImportacao r = rules::ImportarRegras(
      nullptr, modulo->SQLConnection, std::move(regras), [&](int feitas, int total) { progresso.Passo(feitas, total); });
  progresso.Fim();
  if (r.fim != dataaccess::TFimUnidade::Concluida) {
    EscreverLinha(stderr, QStringLiteral("A importação não foi concluída. Rode o mesmo comando de novo: o que já "
                                         "estiver gravado não é gravado outra vez."));
    return 2;
  }
  resumo(r.plano.comparacao, false);
  return 0;
}

}  // namespace

bool PedePromocao(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    for (const char* modo : kModos)
      if (a == modo || a.startsWith(QByteArray(modo) + '=')) return true;
  }
  return false;
}

int ExecutarPromocao(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  QString erro;
  const std::optional<Opcoes> opcoes = LerOpcoes(QCoreApplication::arguments(), erro);
  if (!opcoes) {
    EscreverLinha(stderr, erro);
    EscreverLinha(stderr, kUso);
    return 2;
  }
  return ExecutarSemJanela(QStringLiteral("Erro"), [&opcoes] {
    switch (opcoes->modo) {
      case Modo::Exportar: return Exportar(*opcoes);
      case Modo::Comparar: return Comparar(*opcoes);
      case Modo::Importar: return Importar(*opcoes);
    }
    return 2;
  });
}

std::vector<TModoLinha> ModosPromocao() {
  const auto executar = [](const TChamada& chamada) { return ExecutarPromocao(chamada.argc, chamada.argv); };
  const TOpcaoLinha programa{QStringLiteral("--programa"), QStringLiteral("NOME"), {},
                             QStringLiteral("só as regras do programa NOME")};
  const TOpcaoLinha formato{QStringLiteral("--formato"), QString(), {QStringLiteral("texto"), QStringLiteral("csv")},
                            QStringLiteral("a forma da saída; texto quando ausente")};
  return {
      {QStringLiteral("--exportar"), QStringLiteral("\"Conexão\""),
       QStringLiteral("Grava um par de arquivos de exportação por regra, sem abrir janelas."),
       {{QStringLiteral("--pasta"), QStringLiteral("PASTA"), {}, QStringLiteral("a pasta dos arquivos")},
        programa,
        {QStringLiteral("--regra"), QStringLiteral("COD..."), {}, QStringLiteral("só as regras destes códigos")}},
       executar},
      {QStringLiteral("--comparar"), QStringLiteral("\"Conexão A\" \"Conexão B\""),
       QStringLiteral("Lista as regras só de um banco e as que diferem, casadas por programa e nome."),
       {programa, formato},
       executar},
      {QStringLiteral("--importar"), QStringLiteral("\"Conexão\" (PASTA | ARQUIVO_RegraCab.ini)..."),
       QStringLiteral("Grava um conjunto de regras exportadas, tudo ou nada, numa só transação."),
       {{QStringLiteral("--simular"), QString(), {}, QStringLiteral("mostra o que a importação faria e não grava")},
        formato},
       executar},
  };
}

}  // namespace app
