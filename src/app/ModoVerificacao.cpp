#include "app/ModoVerificacao.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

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

const char* const kOpcao = "--verificar";
const QString kUso = QStringLiteral(
    "Uso: zorv-regras --verificar \"Nome da conexão\" [--programa NOME] [--formato texto|csv]");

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

// The options, or the reason they are not understood.
std::optional<Opcoes> LerOpcoes(const QStringList& args, QString& erro) {
  Opcoes o;
  bool temConexao = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto valor = [&](const QString& nome, QString& destino) {
      if (a.startsWith(nome + QLatin1Char('='))) {
        destino = a.mid(nome.size() + 1);
        return true;
      }
      if (a != nome) return false;
      if (i + 1 >= args.size()) {
        erro = QStringLiteral("Falta o valor de %1.").arg(nome);
        return true;
      }
      destino = args[++i];
      return true;
    };
    QString formato;
    if (valor(QString::fromLatin1(kOpcao), o.conexao)) {
      temConexao = erro.isEmpty();
    } else if (valor(QStringLiteral("--programa"), o.programa)) {
      if (o.programa.isNull()) o.programa = QLatin1String("");
    } else if (valor(QStringLiteral("--formato"), formato)) {
      if (formato == QLatin1String("texto")) o.formato = Formato::Texto;
      else if (formato == QLatin1String("csv")) o.formato = Formato::Csv;
      else if (erro.isEmpty()) erro = QStringLiteral("Formato desconhecido: %1 (use texto ou csv).").arg(formato);
    } else {
      erro = QStringLiteral("Opção desconhecida: %1").arg(a);
    }
    if (!erro.isEmpty()) return std::nullopt;
  }
  if (!temConexao) {
    erro = QStringLiteral("Falta o nome da conexão.");
    return std::nullopt;
  }
  return o;
}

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

}  // namespace

bool PedeVerificacao(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == kOpcao || a.startsWith(QByteArray(kOpcao) + '=')) return true;
  }
  return false;
}

int ExecutarVerificacao(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zorv-regras"));
  QString erro;
  const std::optional<Opcoes> opcoes = LerOpcoes(QCoreApplication::arguments(), erro);
  if (!opcoes) {
    EscreverLinha(stderr, erro);
    EscreverLinha(stderr, kUso);
    return 2;
  }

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
      connection::NomeConexaoSelecionada = opcoes->conexao;
      auto modulo = std::make_unique<connection::TDMConexaoRegra>(nullptr);
      connection::DMConexaoRegra = modulo.get();
      if (modulo->Conectado()) rc = Verificar(*modulo->SQLConnection, *opcoes);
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

}  // namespace app
