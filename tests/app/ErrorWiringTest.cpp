// Errors that no window catches, raised by the system's own parts under the program's application
// object: a conversion error of a formatted edit and a database error of the data access layer
// reach the crash box, and the program goes on after "continue application"; a read that the user
// ended by closing the system in the database-error dialog shows nothing and writes no report.
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "../platform/crash/CrashFixture.h"
#include "controls/TAdvEditP.h"
#include "dataaccess/UClassConexoes.h"
#include "dataaccess/UClassDataAccess.h"
#include "dataaccess/UFormTrataErroConexao.h"
#include "dataaccess/UTrataErroBanco.h"
#include "platform/ui/Application.h"
#include "support/DatabaseTroubles.h"
#include "support/EmbeddedDatabase.h"
#include "support/ScriptedUi.h"

using crashtest::BoxSeen;
using testsupport::ScriptedUi;

namespace {

class ErrorWiring : public crashtest::CrashTest {};

TEST_F(ErrorWiring, AConversionErrorOnExitReachesTheBoxAndTheLoopGoesOn) {
  QWidget window;
  auto* numero = new TAdvEdit(&window);
  numero->setObjectName(QStringLiteral("EditCodigo"));
  numero->setAdvTratamento(TAdvEdit::Numero);
  auto* outro = new TAdvEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(numero);
  layout->addWidget(outro);
  window.show();
  window.activateWindow();
  numero->setFocus();
  ASSERT_TRUE(testsupport::WaitFor([&] { return numero->hasFocus(); }));
  numero->setText(QStringLiteral("12a"));  // the normalisation on exit cannot read it

  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(&seen, "ButtonContinue"));
  outro->setFocus();
  ASSERT_TRUE(testsupport::WaitFor([&] { return !ScriptedUi().dialogs.empty(); }));
  EXPECT_TRUE(seen.message.contains(QStringLiteral("An error occurred in the application.")));
  EXPECT_TRUE(seen.message.contains(QStringLiteral("'12a'"))) << seen.message.toStdString();

  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  EXPECT_TRUE(testsupport::WaitFor([&] { return fired; }));
  QTest::keyClicks(outro, QStringLiteral("7"));
  EXPECT_EQ(outro->text(), QStringLiteral("7"));
}

TEST_F(ErrorWiring, ADatabaseErrorNoWindowCatchesReachesTheBox) {
  testsupport::EmbeddedDatabase db;
  dataaccess::IniciaRegistroConexoes();
  dataaccess::VetorConexoes[0].ConexaoSQL = &db.Connection();
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("Abrir"), &window);
  auto* cds = dataaccess::CriaClientDataSet(&window, -1);
  QObject::connect(button, &QPushButton::clicked, [cds] {
    cds->Close();
    cds->SetCommandText(QStringLiteral("Select * From TabelaQueNaoExiste"));
    cds->Open();
  });
  window.show();

  BoxSeen seen;
  ScriptedUi().modalHandlers.push_back(crashtest::RecordAndPress(&seen, "ButtonContinue"));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_TRUE(seen.message.contains(QStringLiteral("TABELAQUENAOEXISTE"))) << seen.message.toStdString();
  EXPECT_TRUE(window.isVisible());
  dataaccess::LiberaClientDataSet(cds, -1);
  dataaccess::EncerraRegistroConexoes();
}

TEST_F(ErrorWiring, ClosingTheSystemWhileAReadWaitsEndsQuietly) {
  testsupport::EmbeddedDatabase db;
  dataaccess::IniciaRegistroConexoes();
  dataaccess::VetorConexoes[0].ConexaoSQL = &db.Connection();
  QWidget window;
  auto* button = new QPushButton(QStringLiteral("Abrir"), &window);
  auto* cds = dataaccess::CriaClientDataSet(&window, -1);
  bool afterOpen = false;
  QObject::connect(button, &QPushButton::clicked, [&] {
    cds->Close();
    cds->SetCommandText(QStringLiteral("Select CodRegra From RegraFormulario"));
    cds->Open();
    afterOpen = true;  // never reached: the handler ends with the read
  });
  window.show();
  // The connection dies; the dialog comes up and the user closes the system.
  testsupport::KillAttachment(db.Lines(), testsupport::AttachmentId(db.Connection()));
  ScriptedUi().modalHandlers.push_back([](QDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtnFecharSistema")), Qt::LeftButton);
    return dialog->result();
  });
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);  // the database-error dialog, and no crash box after it
  EXPECT_EQ(ScriptedUi().dialogs[0].className, QStringLiteral("dataaccess::TFormTrataErroConexao"));
  EXPECT_FALSE(afterOpen);
  EXPECT_TRUE(ui::Application().Terminated());
  EXPECT_FALSE(QFile::exists(ReportPath()));
  ui::Application().ResetTerminated();
  dataaccess::RespostaErroConexao = dataaccess::TRespostaErroConexao::Tentar;
  dataaccess::LiberaClientDataSet(cds, -1);
  dataaccess::EncerraRegistroConexoes();
}

}  // namespace
