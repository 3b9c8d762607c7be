#include "app/ModoVerificacao.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <memory>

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

void Escrever(FILE* saida, const QString& texto) {
  const QByteArray bytes = texto.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), saida);
}

void EscreverLinha(FILE* saida, const QString& texto) { Escrever(saida, texto + QLatin1Char('\n')); }

// Start-up's message boxes as text on standard error: no window is ever opened.
class UiTexto final : public ui::IUiService {
 public:
  int MessageBox(const ui::MessageRequest& r) override {
    QString texto = r.text;
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EscreverLinha(stderr, texto);
    if (r.buttons & ui::mbOK) return ui::mrOk;
    if (r.buttons & ui::mbYes) return ui::mrYes;
    return ui::mrCancel;
  }
  int ExecModal(QDialog*) override {
    EscreverLinha(stderr, QStringLiteral("Uma janela seria mostrada; a verificação não abre janelas."));
    return ui::mrCancel;
  }
  QString SaveFileName(QWidget*, const ui::FileDialogRequest&) override { return QString(); }
  QString OpenFileName(QWidget*, const ui::FileDialogRequest&) override { return QString(); }
};

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
QString Csv(const QString& campo) {
  if (!campo.contains(QLatin1Char(',')) && !campo.contains(QLatin1Char('"')) && !campo.contains(QLatin1Char('\n')) &&
      !campo.contains(QLatin1Char('\r')))
    return campo;
  QString c = campo;
  c.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + c + QLatin1Char('"');
}

// Progress on standard error once a run takes longer than a second, at most once a second.
class Progresso {
 public:
  Progresso() : terminal_(::isatty(STDERR_FILENO) == 1) { relogio_.start(); }
  void Passo(int feitas, int total) {
    const qint64 agora = relogio_.elapsed();
    if (agora < 1000 || agora - ultimo_ < 1000) return;
    ultimo_ = agora;
    mostrado_ = true;
    const QString texto = QStringLiteral("Verificando regras: %1 de %2").arg(feitas).arg(total);
    Escrever(stderr, terminal_ ? QLatin1Char('\r') + texto : texto + QLatin1Char('\n'));
    std::fflush(stderr);
  }
  void Fim() {
    if (mostrado_ && terminal_) Escrever(stderr, QStringLiteral("\n"));
  }

 private:
  QElapsedTimer relogio_;
  qint64 ultimo_ = 0;
  bool terminal_;
  bool mostrado_ = false;
};

int Verificar(driver::TSQLConnection& conexao, const Opcoes& o) {
  bool cabecalho = false;
  auto Cabecalho = [&] {
    if (o.formato == Formato::Csv && !cabecalho)
      EscreverLinha(stdout, QStringLiteral("CodRegra,Programa,NomeRegra,Severidade,Texto"));
    cabecalho = true;
  };
  Progresso progresso;
  const rules::TResumoVerificacao resumo = rules::VerificarBanco(
      conexao, o.programa,
      [&](const rules::TRegraVerificada& regra, const std::vector<rules::TAchado>& achados, int feitas, int total) {
        Cabecalho();
        for (const rules::TAchado& a : achados) {
          const QStringList campos = {QString::number(regra.codRegra), regra.programa, regra.nomeRegra,
                                      rules::TextoSeveridade(a.severidade), a.texto};
          if (o.formato == Formato::Csv) {
            QStringList linha;
            for (const QString& campo : campos) linha << Csv(campo);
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

  UiTexto uiTexto;
  ui::IUiService* anterior = ui::SetUi(&uiTexto);
  int rc = 2;
  try {
    // The unit start-up of the program, then the bootstrap as the chooser's confirmation runs it.
    dataaccess::IniciaRegistroConexoes();
    connection::NomeConexaoSelecionada.clear();
    CarregarChaveCriptografia();
    if (!QFileInfo::exists(connection::CaminhoCatalogo())) {
      ui::ShowError(QStringLiteral("O Arquivo Zorv2003.mdb não existe no diretório atual!"));
    } else {
      connection::NomeConexaoSelecionada = opcoes.conexao;
      auto modulo = std::make_unique<connection::TDMConexaoRegra>(nullptr);
      connection::DMConexaoRegra = modulo.get();
      if (modulo->Conectado()) rc = Verificar(*modulo->SQLConnection, opcoes);
    }
  } catch (const sysutils::Exception& e) {
    EscreverLinha(stderr, QStringLiteral("Não foi possível verificar: %1").arg(e.Message()));
    rc = 2;
  } catch (const std::exception& e) {
    EscreverLinha(stderr, QStringLiteral("Não foi possível verificar: %1").arg(QString::fromUtf8(e.what())));
    rc = 2;
  }
  std::fflush(stdout);
  connection::DMConexaoRegra = nullptr;
  dataaccess::EncerraRegistroConexoes();
  ui::SetUi(anterior);
  return rc;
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
