// A small program for the tests of how the program ends: it holds an embedded database with an
// open transaction (an uncommitted rule, code 999999) and then, by mode,
//   calculadora, erro-conexao, mensagem: shows the date calculator, the database-error dialog or a
//     Yes/No message box modally, as the program does, and waits for a signal to end it;
//   caixa-fechar, caixa-reiniciar: lets an exception reach the crash box, whose "close
//     application" or "restart application" is pressed.
// It prints "pronto" once the dialog is on screen, "resultado=<answer>" when the dialog returns
// and "fim" when main ends in order. A restarted run attaches the database and writes
// reinicio.txt beside it: "ok <rules with code 999999>" or the error.
//
// Mode abrir only opens the database, with a connection timeout of 2 seconds, and prints
// "erro=<message>" or "aberto", then "ms=<milliseconds the open took>", and ends.
//
//   ending_probe <mode> <database>        (QT_QPA_PLATFORM=offscreen)
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/SignalEnding.h"
#include "controls/advVencimento.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/crash/Crash.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"
#include "support/EditorStartup.h"
#include "support/FirebirdSetup.h"
#include "support/ScriptedUi.h"

namespace {

void Say(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

std::unique_ptr<driver::TSQLConnection> Connect(const QString& database) {
  auto connection = std::make_unique<driver::TSQLConnection>();
  testsupport::ConfigureInterbase(*connection, QString(), database, QStringLiteral("SYSDBA"), QString());
  connection->Open();
  return connection;
}

// Whole or not at all: the test reads a file as soon as its name is there.
void WriteFile(const QString& path, const QString& text) {
  QSaveFile f(path);
  if (f.open(QIODevice::WriteOnly)) {
    f.write(text.toUtf8());
    f.commit();
  }
}

// The restarted run: is the database free, and was the uncommitted rule rolled back?
int CheckAfterRestart(const QString& database, const QString& report) {
  QString text;
  try {
    auto connection = Connect(database);
    const QString select = QStringLiteral("select count(*) from RegraFormulario where CodRegra = 999999");
    text = QStringLiteral("ok ") + testsupport::Rows(*connection, select).join(QLatin1Char(','));
  } catch (const sysutils::Exception& e) {
    text = e.Message();
  }
  // Written once the database is closed again: the test opens it next.
  WriteFile(report, text);
  return 0;
}

int OpenOnly(const QString& database) {
  driver::TSQLConnection connection;
  testsupport::ConfigureInterbase(connection, QString(), database, QStringLiteral("SYSDBA"), QString());
  connection.Params() << QStringLiteral("Connection Timeout=2");
  QElapsedTimer timer;
  timer.start();
  try {
    connection.Open();
    Say(QStringLiteral("aberto"));
  } catch (const sysutils::Exception& e) {
    Say(QStringLiteral("erro=") + QString(e.Message()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  }
  Say(QStringLiteral("ms=%1").arg(timer.elapsed()));
  // The attempt that was given up may still wait inside the client: the end is bounded.
  app::ProgramEnding(0);
  connection.Close();
  return 0;
}

int ShowDialog(const QString& mode) {
  // Said once the dialog is on screen and waiting in its own event loop.
  auto* ready = new QTimer(QCoreApplication::instance());
  QObject::connect(ready, &QTimer::timeout, ready, [ready] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    Say(QStringLiteral("pronto"));
    ready->deleteLater();
  });
  ready->start(20);
  if (mode == QLatin1String("calculadora")) {
    TFormAdvVencimento calculadora;
    return calculadora.ShowModal();
  }
  if (mode == QLatin1String("erro-conexao")) {
    const auto resposta = dataaccess::ExibeErroConexao(nullptr, QStringLiteral("Communication link failure"));
    return resposta == dataaccess::TRespostaErroConexao::FecharSistema ? 100 : 101;
  }
  return ui::MessageDlg(QStringLiteral("Deseja realmente excluir essa Regra de Validação?"), QStringLiteral("Atenção"),
                        ui::TMsgDlgType::mtWarning, ui::mbYes | ui::mbNo);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString database = QString::fromLocal8Bit(argv[2]);
  const QString folder = QFileInfo(database).absolutePath();
  const QString started = folder + QStringLiteral("/iniciado");
  if (crash::IsFatalBoxRun(argc, argv)) return crash::GuardedMain(argc, argv, [] { return 0; });
  if (QFile::exists(started)) return CheckAfterRestart(database, folder + QStringLiteral("/reinicio.txt"));

  return crash::GuardedMain(argc, argv, [&] {
    app::InstallSignalEnding();
    if (mode == QLatin1String("abrir")) return OpenOnly(database);
    crash::TApplicationComCrash application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ending-probe"));
    app::ConnectSignalEnding();
    auto connection = Connect(database);
    app::AfterDatabaseOpen();
    connection->StartTransaction();
    driver::TSQLQuery insert;
    insert.SetSQLConnection(connection.get());
    insert.SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra, Programa, NomeRegra) values (999999, 'Sonda', "
                                 "'Regra nunca confirmada')"));
    insert.ExecSQL();

    int rc = 0;
    if (mode.startsWith(QLatin1String("caixa-"))) {
      WriteFile(started, QString());
      const QString button =
          mode == QLatin1String("caixa-fechar") ? QStringLiteral("ButtonClose") : QStringLiteral("ButtonRestart");
      ui::SetUi(&testsupport::ScriptedUi());
      testsupport::ScriptedUi().modalHandlers.push_back([button](QDialog* box) {
        if (auto* b = box->findChild<QAbstractButton*>(button)) b->click();
        return 0;
      });
      QTimer::singleShot(0, [] { throw sysutils::EDatabaseError(QStringLiteral("falha de propósito")); });
    } else {
      Say(QStringLiteral("resultado=%1").arg(ShowDialog(mode)));
    }
    rc = ui::Application().Run();
    app::ProgramEnding(rc);
    connection.reset();
    Say(QStringLiteral("fim"));
    return app::ExitStatus(rc);
  });
}
