// Every window of the program, opened as a user meets it and walked widget by widget
// (WindowCheck.h), at the scale and font size of this run; each is also saved as a picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "connection/UCatalogoConexoes.h"
#include "connection/UFormCadastroConexao.h"
#include "connection/UFormConexoes.h"
#include "controls/TAdvEditP.h"
#include "controls/advVencimento.h"
#include "dataaccess/UFormTrataErroConexao.h"
#include "platform/dataset/DBGrids.h"
#include "platform/crash/CrashDialog.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/DateUtils.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/ConsultaRegraFormulario.h"
#include "support/EditorStartup.h"
#include "support/ScriptedUi.h"
#include "support/SqlScript.h"
#include "windows/WindowCheck.h"
#include "windows/WindowFitRun.h"

namespace {

using testsupport::ScriptedUi;

// Checks the window as it is on screen now and saves its picture as <file>.png.
void Look(QWidget* window, const QString& file) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << file.toStdString();
  QCoreApplication::processEvents();
  const QString label = QStringLiteral("%1 [%2, %3x%4]")
                            .arg(file, windowfit::RunName())
                            .arg(window->width())
                            .arg(window->height());
  for (const QString& line : windowfit::Describe(label, windowfit::CheckWindow(window))) ADD_FAILURE() << line.toStdString();
  const QString path = QDir(windowfit::ScreensDir()).filePath(file + QStringLiteral(".png"));
  EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  std::printf("%s: %dx%d\n", qPrintable(file), window->width(), window->height());
}

QStringList DemoRows() { return testsupport::SplitSqlScript(testsupport::ReadSourceFile(QStringLiteral("db/firebird/demo-data.sql"))); }

// The editor started as the program starts it on the demo rows; `chooser` sees the connection
// chooser before it is confirmed.
void WithEditor(const std::function<void(rules::TFormCadastroRegraFormulario&)>& then,
                const std::function<void(QDialog*)>& chooser = {}) {
  if (chooser) {
    ScriptedUi().modalHandlers.push_back([chooser](QDialog* dialog) {
      chooser(dialog);
      dialog->findChild<QPushButton*>(QStringLiteral("BitBtnConfirmar"))->click();
      return int(ui::mrNone);
    });
  }
  testsupport::EditorStartup start(DemoRows(), QStringLiteral("Demonstração"));
  // The start-up's own confirming handler was not needed.
  ScriptedUi().modalHandlers.clear();
  rules::TFormCadastroRegraFormulario& editor = start.Editor();
  QCoreApplication::processEvents();
  then(editor);
}

void Chooser() {
  bool seen = false;
  WithEditor([](rules::TFormCadastroRegraFormulario&) {},
             [&seen](QDialog* chooser) {
               seen = true;
               Look(chooser, QStringLiteral("chooser"));
             });
  EXPECT_TRUE(seen) << "the connection chooser was not shown";
}

void EditorEmpty() {
  WithEditor([](rules::TFormCadastroRegraFormulario& editor) { Look(&editor, QStringLiteral("editor-empty")); });
}

void EditorRuleLoaded() {
  WithEditor([](rules::TFormCadastroRegraFormulario& editor) {
    editor.EditCodRegra()->advSetInteiro(2);
    editor.EditCodRegraExit();
    Look(&editor, QStringLiteral("editor-rule-loaded"));
  });
}

void EditorNewRule() {
  WithEditor([](rules::TFormCadastroRegraFormulario& editor) {
    editor.BitBtnNovoClick();
    Look(&editor, QStringLiteral("editor-new-rule"));
  });
}

void Browser() {
  WithEditor([](rules::TFormCadastroRegraFormulario& editor) {
    rules::TFormConsultaRegraFormulario browser(&editor);
    browser.show();
    Look(&browser, QStringLiteral("browser"));
    // Narrowed by the filter and ordered by code, the last first.
    browser.EditFiltro()->setText(QStringLiteral("pedido"));
    browser.DBGridConsultaTitleClick(0);
    browser.DBGridConsultaTitleClick(0);
    EXPECT_EQ(browser.DBGridConsulta()->model()->rowCount(), 2);
    Look(&browser, QStringLiteral("browser-filtered"));
    browser.close();
  });
}

const QString kDetalhe = QStringLiteral(
    "Unable to complete network request to host \"servidor\".\r\n"
    "Failed to establish a connection.\r\n\r\nErro: EDatabaseError (0)");

void ErrorDialog(bool tall) {
  // No countdown during the look.
  const int interval = dataaccess::TFormTrataErroConexao::IntervaloTimerMs;
  dataaccess::TFormTrataErroConexao::IntervaloTimerMs = 3600 * 1000;
  {
    dataaccess::TFormTrataErroConexao dialog;
    dialog.MemoErroMsg()->setPlainText(kDetalhe);
    dialog.show();  // shown tall, with the details
    if (!tall) dialog.BitBtnExibirDetalhesClick();
    Look(&dialog, tall ? QStringLiteral("error-dialog-tall") : QStringLiteral("error-dialog-short"));
    dialog.TimerReconectar()->stop();
  }
  dataaccess::TFormTrataErroConexao::IntervaloTimerMs = interval;
}

void DateCalculator() {
  TFormAdvVencimento dialog;
  const sysutils::TDateTime date = sysutils::EncodeDate(2024, 3, 15);
  dialog.EditDataInicial->advSetData(date);
  dialog.EditDataVencimento->advSetData(date);
  dialog.show();
  Look(&dialog, QStringLiteral("date-calculator"));
}

crash::TCrashBoxContent CrashContent() {
  crash::TCrashBoxContent content;
  content.title = QStringLiteral("zorv-regras");
  content.programName = QStringLiteral("zorv-regras");
  content.errorText = QStringLiteral("EConvertError: '31/02/2024' não é uma data válida");
  content.reportPath = QStringLiteral("/home/usuario/.local/share/zorv-regras/bugreport.txt");
  content.reportWritten = true;
  content.reportText = QStringLiteral(
      "date/time          : 2024-03-15, 10:42:07\nexception class    : EConvertError\n"
      "exception message  : '31/02/2024' não é uma data válida\n\nmain thread:\n"
      "#0 sysutils::StrToDate(QString const&) at DateUtils.cpp:212\n"
      "#1 TAdvEdit::advGetData() const at TAdvEditCampo.cpp:88\n");
  return content;
}

void CrashBox() {
  crash::TCrashDialog dialog(CrashContent());
  dialog.show();
  Look(&dialog, QStringLiteral("crash-box"));
}

void ReportViewer() {
  bool seen = false;
  ScriptedUi().modalHandlers.push_back([&seen](QDialog* viewer) {
    seen = true;
    Look(viewer, QStringLiteral("report-viewer"));
    return int(ui::mrCancel);
  });
  crash::ShowReportText(QStringLiteral("zorv-regras"), CrashContent().reportText, nullptr);
  EXPECT_TRUE(seen) << "the report viewer was not shown";
}

// A catalogue with a few connections beside a temporary executable folder, for the windows that
// show it.
class CatalogueOnScreen {
 public:
  CatalogueOnScreen() {
    sysutils::SetExecutableDirOverride(dir_.path());
    connection::TConexaoCatalogo c;
    c.UserName = QStringLiteral("SYSDBA");
    for (const char* nome : {"Demonstração", "Filial Norte", "Matriz — produção"}) {
      c.NomeConexao = QString::fromUtf8(nome);
      c.DataBase = QStringLiteral("/srv/firebird/") + c.NomeConexao.section(QLatin1Char(' '), 0, 0).toLower() +
                   QStringLiteral(".fdb");
      c.ServerName = c.NomeConexao.startsWith(QLatin1Char('M')) ? QStringLiteral("servidor.empresa/3051") : QString();
      connection::GravarMudanca(Path(), Path(), {std::nullopt, c});
    }
  }
  ~CatalogueOnScreen() { sysutils::SetExecutableDirOverride(QString()); }
  QString Path() const { return dir_.filePath(QStringLiteral("Zorv2003.mdb")); }

 private:
  QTemporaryDir dir_;
};

void Connections() {
  CatalogueOnScreen catalogue;
  connection::TFormConexoes manager;
  manager.ListBoxConexoes()->setCurrentRow(2);
  manager.show();
  Look(&manager, QStringLiteral("connections"));
}

void ConnectionForm() {
  CatalogueOnScreen catalogue;
  connection::TFormCadastroConexao form(catalogue.Path(),
                                        connection::LerConexao(catalogue.Path(), QStringLiteral("Matriz — produção")));
  form.EditSenha()->setText(QStringLiteral("senha"));
  // As on a desktop with a keyring (the test's session has none).
  form.CheckBoxGuardarSenha()->setEnabled(true);
  form.CheckBoxGuardarSenha()->setChecked(true);
  form.show();
  Look(&form, QStringLiteral("connection-form"));
}

struct WindowCase {
  const char* name;
  void (*look)();
};

class Window : public testing::TestWithParam<WindowCase> {};

TEST_P(Window, ShowsEveryTextWholeWithoutOverlap) { GetParam().look(); }

INSTANTIATE_TEST_SUITE_P(
    AllWindows, Window,
    testing::Values(WindowCase{"Chooser", Chooser}, WindowCase{"EditorEmpty", EditorEmpty},
                    WindowCase{"EditorRuleLoaded", EditorRuleLoaded}, WindowCase{"EditorNewRule", EditorNewRule},
                    WindowCase{"Browser", Browser}, WindowCase{"ErrorDialogTall", [] { ErrorDialog(true); }},
                    WindowCase{"ErrorDialogShort", [] { ErrorDialog(false); }},
                    WindowCase{"DateCalculator", DateCalculator}, WindowCase{"CrashBox", CrashBox},
                    WindowCase{"ReportViewer", ReportViewer}, WindowCase{"Connections", Connections},
                    WindowCase{"ConnectionForm", ConnectionForm}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
