// The connection manager and the ways to it: the chooser's "C&onexões…" button, whose return lists
// the catalogue again, and the first run, where no catalogue exists and the user is offered to
// make a connection now.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <memory>

#include "ConnectionTestSupport.h"
#include "StartupTestSupport.h"
#include "connection/UFormCadastroConexao.h"
#include "connection/UFormConexoes.h"
#include "connection/UFormConfigConexao.h"
#include "connection/USenhaChaveiro.h"
#include "platform/catalog/AtomicFile.h"
#include "platform/ui/Application.h"
#include "support/EmbeddedDatabase.h"
#include "support/ScriptedUi.h"

namespace {

using connection::TConexaoCatalogo;
using connection::TFormCadastroConexao;
using connection::TFormConexoes;
using startuptest::Caixas;
using startuptest::LinhaEmbutida;
using testsupport::ScriptedUi;

// Takes the rows in display order, so comparing the result with a list checks the sorting as well
// as the names.
QStringList Itens(const QListWidget* lista) {
  QStringList itens;
  for (int i = 0; i < lista->count(); ++i) itens << lista->item(i)->text();
  return itens;
}

// The next modal dialog is the connection form: `preencher` fills it, then "&Gravar" is pressed.
void GravarNoFormulario(const std::function<void(TFormCadastroConexao&)>& preencher) {
  // The handler must be queued before the click that opens the form, because the dialog runs
  // inside that click. `preencher` is captured by value since the handler runs after this function
  // has returned.
  ScriptedUi().modalHandlers.push_back([preencher](QDialog* dialog) {
    auto* form = qobject_cast<TFormCadastroConexao*>(dialog);
    // An ASSERT would not compile here, as it returns nothing from a lambda that must return an
    // int. The test is therefore repeated below, and a wrong dialog is cancelled.
    EXPECT_NE(form, nullptr) << dialog->objectName().toStdString();
    if (!form) return int(ui::mrCancel);
    preencher(*form);
    form->BitBtnGravar()->click();
    // mrNone leaves the outcome to the button just clicked; the chooser's test below gets mrCancel
    // from ShowModal after such a return.
    return int(ui::mrNone);
  });
}

class ConnectionManager : public startuptest::StartupTest {};

TEST_F(ConnectionManager, RemovingAConnectionAsksFirstAndTakesItsKeyringSecretAlong) {
  // Called before a secret is stored, because it is what points the session bus at the private
  // keyring.
  connectiontest::Chaveiro();
  // Written out of order and in mixed case: the window must list alfa, Beta, Gama, whereas a plain
  // comparison of character codes would put alfa last.
  EscreverCatalogo({LinhaEmbutida(QStringLiteral("Gama"), QStringLiteral("/g.fdb")),
                    LinhaEmbutida(QStringLiteral("alfa"), QStringLiteral("/a.fdb")),
                    LinhaEmbutida(QStringLiteral("Beta"), QStringLiteral("/b.fdb"))});
  // This copy is taken while the entry still exists. After the removal it is the only source of
  // the attributes needed to search the keyring.
  const std::optional<TConexaoCatalogo> beta = connection::LerConexao(ArquivoCatalogo(), QStringLiteral("Beta"));
  ASSERT_TRUE(beta);
  connection::GuardarSenhaConexao(*beta, QStringLiteral("segredo da beta"));

  TFormConexoes m;
  EXPECT_EQ(m.objectName(), QStringLiteral("FormConexoes"));
  EXPECT_EQ(m.windowTitle(), QStringLiteral("Conexões"));
  EXPECT_EQ(Itens(m.ListBoxConexoes()),
            (QStringList{QStringLiteral("alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")}));
  // Row 1 is Beta in the sorted list, although it was written third. The row is not selected again
  // before the second click, so answering No must also leave the selection where it was.
  m.ListBoxConexoes()->setCurrentRow(1);

  ScriptedUi().boxAnswers = {ui::mrNo};
  m.BitBtnExcluirClick();
  // The expected text holds the box's kind, title, buttons and message, with the two button flags
  // combined into one number in place of %1.
  const QString pergunta = QStringLiteral("confirmation|Confirmação|%1|Deseja realmente excluir a conexão \"Beta\"?")
                               .arg(ui::mbYes | ui::mbNo);
  EXPECT_EQ(Caixas(), QStringList{pergunta});
  EXPECT_EQ(Itens(m.ListBoxConexoes()).size(), 3);
  EXPECT_EQ(connectiontest::SegredoNoChaveiro(*beta), QStringLiteral("segredo da beta"));

  // Clears the boxes recorded so far, so that the same one-question list can be expected after the
  // second click.
  ScriptedUi().Reset();
  ScriptedUi().boxAnswers = {ui::mrYes};
  m.BitBtnExcluirClick();
  EXPECT_EQ(Caixas(), QStringList{pergunta});
  EXPECT_EQ(Itens(m.ListBoxConexoes()), (QStringList{QStringLiteral("alfa"), QStringLiteral("Gama")}));
  EXPECT_FALSE(connection::LerConexao(ArquivoCatalogo(), QStringLiteral("Beta")));
  // The lookup helper answers an empty string when the search fails, which is how a removed secret
  // shows here.
  EXPECT_EQ(connectiontest::SegredoNoChaveiro(*beta), QString());
}

TEST_F(ConnectionManager, NovaAndAlterarOpenTheFormAndTheListFollowsWhatWasSaved) {
  // Points the session bus at a socket in a directory that does not exist, so that saving is tried
  // without a keyring behind that address.
  testsupport::ScopedVariable semChaveiro("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorv-no-bus");
  // An empty catalogue is not a missing one: the manager simply opens with no rows, and the two
  // buttons that need a selected row are disabled.
  EscreverCatalogo({});
  TFormConexoes m;
  EXPECT_EQ(m.ListBoxConexoes()->count(), 0);
  EXPECT_FALSE(m.BitBtnAlterar()->isEnabled());
  EXPECT_FALSE(m.BitBtnExcluir()->isEnabled());

  GravarNoFormulario([](TFormCadastroConexao& f) {
    EXPECT_EQ(f.EditNome()->text(), QString());
    f.EditNome()->setText(QStringLiteral("Primeira"));
    f.EditBancoDados()->setText(QStringLiteral("/p.fdb"));
  });
  m.BitBtnNovaClick();
  EXPECT_EQ(Itens(m.ListBoxConexoes()), QStringList{QStringLiteral("Primeira")});
  // The connection just saved becomes the current row. The change below relies on this, as it
  // never selects a row itself.
  EXPECT_EQ(m.ListBoxConexoes()->currentItem()->text(), QStringLiteral("Primeira"));
  EXPECT_TRUE(m.BitBtnAlterar()->isEnabled());

  GravarNoFormulario([](TFormCadastroConexao& f) {
    EXPECT_EQ(f.EditNome()->text(), QStringLiteral("Primeira"));
    EXPECT_EQ(f.EditBancoDados()->text(), QStringLiteral("/p.fdb"));
    // Changing the name must replace the entry. If the form added a second one, the list would
    // hold both Primeira and Aquela.
    f.EditNome()->setText(QStringLiteral("Aquela"));
  });
  m.BitBtnAlterarClick();
  EXPECT_EQ(Itens(m.ListBoxConexoes()), QStringList{QStringLiteral("Aquela")});
  EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
  EXPECT_EQ(Caixas(), QStringList());
}

// Three dialogs are nested: the chooser opens the manager, which opens the form. Each handler
// queues the next one just before the click that needs it, and each click returns only when the
// dialog it opened has closed.
TEST_F(ConnectionManager, TheChoosersButtonOpensItAndTheChooserListsTheCatalogueAgain) {
  testsupport::ScopedVariable semChaveiro("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorv-no-bus");
  EscreverCatalogo({LinhaEmbutida(QStringLiteral("Beta"), QStringLiteral("/b.fdb")),
                    LinhaEmbutida(QStringLiteral("Delta"), QStringLiteral("/d.fdb"))});
  connection::TFormConfigConexao chooser;
  ScriptedUi().modalHandlers.push_back([](QDialog* dialog) {
    auto* c = qobject_cast<connection::TFormConfigConexao*>(dialog);
    EXPECT_NE(c, nullptr);
    if (!c) return int(ui::mrCancel);
    // Index 1 is Delta while the catalogue holds Beta and Delta. Adding Alfa moves it to index 2,
    // so keeping the index instead of the name would leave Beta picked.
    c->ComboBoxConexao()->setCurrentIndex(1);
    ScriptedUi().modalHandlers.push_back([](QDialog* manager) {
      auto* m = qobject_cast<TFormConexoes*>(manager);
      EXPECT_NE(m, nullptr);
      if (!m) return int(ui::mrCancel);
      GravarNoFormulario([](TFormCadastroConexao& f) {
        f.EditNome()->setText(QStringLiteral("Alfa"));
        f.EditBancoDados()->setText(QStringLiteral("/a.fdb"));
      });
      m->BitBtnNova()->click();
      // The form has already been saved and closed by the click above, so this ends the manager
      // and gives control back to the chooser.
      m->BitBtnFechar()->click();
      return int(ui::mrNone);
    });
    c->BitBtnConexoes()->click();
    // The two connections written at the start and the new one, read without building the chooser
    // again.
    EXPECT_EQ(c->ComboBoxConexao()->count(), 3);
    EXPECT_EQ(c->ComboBoxConexao()->itemText(0), QStringLiteral("Alfa"));
    // The name picked before stays picked.
    EXPECT_EQ(c->ComboBoxConexao()->currentText(), QStringLiteral("Delta"));
    c->BitBtnFechar()->click();
    return int(ui::mrNone);
  });
  // Closing the chooser without confirming counts as a cancel.
  EXPECT_EQ(chooser.ShowModal(), ui::mrCancel);
  EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
}

// The first run: no catalogue in any of the three places.
struct PrimeiraExecucao {
  // Also the suffix of the test's name, so it must be unique and hold only ASCII letters, digits
  // or underscores.
  const char* nome;
  int resposta;      // to "Deseja cadastrar uma conexão agora?"
  bool gravar;       // the form is saved (else cancelled)
  // True only when the user says yes and saves; in the other cases the application is told to end.
  bool segue;        // the chooser is shown with the new connection
};

// GoogleTest finds this through the type's namespace. Without it, a failure would print the raw
// bytes of the struct.
void PrintTo(const PrimeiraExecucao& p, std::ostream* os) { *os << p.nome; }

// Only the parameter interface is added, because StartupTest already brings in testing::Test and
// TestWithParam would bring it in a second time.
class FirstRun : public startuptest::StartupTest, public testing::WithParamInterface<PrimeiraExecucao> {};

TEST_P(FirstRun, TheMissingCatalogueIsToldAndAConnectionMayBeMadeNow) {
  testsupport::ScopedVariable semChaveiro("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorv-no-bus");
  const PrimeiraExecucao& p = GetParam();
  testsupport::EmbeddedDatabase db;
  // Answers are used in order: the first closes the error box, the second replies to the question.
  // Both must be ready before the chooser is constructed, since its constructor shows the boxes
  // and the form.
  ScriptedUi().boxAnswers = {ui::mrOk, p.resposta};
  if (p.resposta == ui::mrYes) {
    ScriptedUi().modalHandlers.push_back([&](QDialog* dialog) {
      auto* form = qobject_cast<TFormCadastroConexao*>(dialog);
      EXPECT_NE(form, nullptr);
      if (!form) return int(ui::mrCancel);
      // The fields are filled even when the form is then cancelled, so only the button decides
      // whether a catalogue is created.
      form->EditNome()->setText(QStringLiteral("Primeira conexão"));
      form->EditBancoDados()->setText(db.Path());
      (p.gravar ? form->BitBtnGravar() : form->BitBtnCancelar())->click();
      return int(ui::mrNone);
    });
  }
  connection::TFormConfigConexao chooser;
  EXPECT_EQ(Caixas(), (QStringList{startuptest::CaixaErro(
                                       QStringLiteral("O Arquivo Zorv2003.mdb não existe no diretório atual!")),
                                   QStringLiteral("confirmation|Confirmação|%1|Deseja cadastrar uma conexão agora?")
                                       .arg(ui::mbYes | ui::mbNo)}));
  // With a No there is no handler queued and no dialog may open.
  EXPECT_EQ(ScriptedUi().dialogs.size(), p.resposta == ui::mrYes ? 1u : 0u);
  // Without a connection the constructor itself ends the application, and the chooser must report
  // that it did.
  EXPECT_EQ(chooser.CriacaoEncerrouSistema(), !p.segue);
  EXPECT_EQ(ui::Application().Terminated(), !p.segue);
  const QString novo = connection::CaminhoCatalogoNovo();
  EXPECT_EQ(QFileInfo::exists(novo), p.segue);
  if (!p.segue) return;
  // Octal modes: the file is readable and writable by its owner alone, and the folder can be
  // entered by its owner alone.
  EXPECT_EQ(catalog::FileMode(novo), 0600);
  EXPECT_EQ(catalog::FileMode(PastaConfiguracaoUsuario()), 0700);
  EXPECT_EQ(chooser.ListarConexoes(), QStringList{QStringLiteral("Primeira conexão")});

  // And on to the editor's connection, as the chooser confirms it.
  ScriptedUi().modalHandlers.push_back([](QDialog* dialog) {
    qobject_cast<connection::TFormConfigConexao*>(dialog)->BitBtnConfirmar()->click();
    return int(ui::mrNone);
  });
  // The test gives up its own connection first, so that the confirmation does not meet it on the
  // same database file.
  db.Connection().Close();
  // The recorded boxes are added to the failure text, as they may tell why the connection was
  // refused.
  EXPECT_EQ(chooser.ShowModal(), ui::mrOk) << Caixas().join(QLatin1Char('\n')).toStdString();
}

// A No with a saved form is not listed, because the form does not open after a No.
INSTANTIATE_TEST_SUITE_P(Answers, FirstRun,
                         testing::Values(PrimeiraExecucao{"YesAndSaved", ui::mrYes, true, true},
                                         PrimeiraExecucao{"YesButCancelled", ui::mrYes, false, false},
                                         PrimeiraExecucao{"No", ui::mrNo, false, false}),
                         [](const testing::TestParamInfo<PrimeiraExecucao>& info) {
                           return std::string(info.param.nome);
                         });

}  // namespace
