#include "app/ModoVerificacao.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "app/SaidaLinhaComando.h"
#include "connection/DMConexao.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "platform/ui/Ui.h"
#include "rules/VerificaRegra.h"
#include "rules/VerificacaoBanco.h"

namespace app {

namespace {

enum class Formato { Texto, Csv };

struct Opcoes {
  QString conexao;
  QString programa;  // null: every program
  Formato formato = Formato::Texto;
};

int Verificar(driver::TSQLConnection& conexao, const Opcoes& o) {
  bool cabecalho = false;
  auto Cabecalho = [&] {
    if (o.formato == Formato::Csv && !cabecalho)
      EscreverLinha(stdout, QStringLiteral("CodRegra,Programa,NomeRegra,Severidade,Texto"));
    cabecalho = true;
  };
  TProgresso progresso(QStringLiteral("Verificando regras"));
  const rules::TResumoVerificacao resumo = rules::VerificarBanco(
      conexao, o.programa,
      [&](const rules::TRegraVerificada& regra, const std::vector<rules::TAchado>& achados, int feitas, int total) {
        Cabecalho();
        for (const rules::TAchado& a : achados) {
          const QStringList campos = {QString::number(regra.codRegra), regra.programa, regra.nomeRegra,
                                      rules::TextoSeveridade(a.severidade), a.texto};
          if (o.formato == Formato::Csv) {
            QStringList linha;
            for (const QString& campo : campos) linha << CampoCsv(campo);
            EscreverLinha(stdout, linha.join(QLatin1Char(',')));
          } else {
            EscreverLinha(stdout, campos.join(QStringLiteral(" | ")));
          }
        }
        progresso.Passo(feitas, total);
      });
  progresso.Fim();
  // A program without any rule is most likely a mistyped name: nothing was checked, and a script
  // must not take that for a database without errors.
  if (resumo.regras == 0 && !o.programa.isNull()) {
    EscreverLinha(stderr, QStringLiteral("Nenhuma regra do programa %1 encontrada.").arg(o.programa));
    return 2;
  }
  Cabecalho();
  const QString texto = QStringLiteral("Regras verificadas: %1. Erros: %2. Avisos: %3.")
                            .arg(resumo.regras)
                            .arg(resumo.erros)
                            .arg(resumo.avisos);
  // In CSV the summary would break the table.
  EscreverLinha(o.formato == Formato::Csv ? stderr : stdout, texto);
  return resumo.erros > 0 ? 1 : 0;
}

int ExecutarVerificacao(const TChamada& chamada) {
  int argc = chamada.argc;  // the application object keeps a reference to it
  QCoreApplication app(argc, chamada.argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  Opcoes opcoes;
  opcoes.conexao = chamada.valor;
  opcoes.programa = chamada.Valor(QStringLiteral("--programa"));
  if (chamada.Valor(QStringLiteral("--formato")) == QLatin1String("csv")) opcoes.formato = Formato::Csv;

  return ExecutarSemJanela(QStringLiteral("Não foi possível verificar"), [&opcoes] {
    // The bootstrap as the chooser's confirmation runs it.
    if (!QFileInfo::exists(connection::CaminhoCatalogo())) {
      ui::ShowError(QStringLiteral("O Arquivo Zorv2003.mdb não existe no diretório atual!"));
      return 2;
    }
    connection::NomeConexaoSelecionada = opcoes.conexao;
    auto modulo = std::make_unique<connection::TDMConexaoRegra>(nullptr);
    connection::DMConexaoRegra = modulo.get();
    return modulo->Conectado() ? Verificar(*modulo->SQLConnection, opcoes) : 2;
  });
}

}  // namespace

TModoLinha ModoVerificacao() {
  return {QStringLiteral("--verificar"),
          QStringLiteral("\"Nome da conexão\""),
          QStringLiteral("Verifica os comandos das regras gravadas no banco da conexão, sem abrir janelas."),
          {{QStringLiteral("--programa"), QStringLiteral("NOME"), {}, QStringLiteral("só as regras do programa NOME")},
           {QStringLiteral("--formato"), QString(), {QStringLiteral("texto"), QStringLiteral("csv")},
            QStringLiteral("a forma da saída; texto quando ausente")}},
          ExecutarVerificacao};
}

}  // namespace app
