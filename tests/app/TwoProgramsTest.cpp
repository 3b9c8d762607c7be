// Two users, as two real programs: two copies of zorv-regras, each with its own catalogue and its
// own private Xvfb, on one database of the private server, driven with keys. The second program
// changes a rule the first has loaded; the first program's save and delete then show the
// "Conflito" box, and the database holds what the answers say.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <stdexcept>

#include "support/EditorStartup.h"
#include "support/FirebirdSetup.h"
#include "support/PrivateFirebirdServer.h"
#include "support/PrivateXServer.h"
#include "support/RealProgram.h"

namespace {

const QString kEditor = QStringLiteral("Cadastro Regras de Formulários");

QString Insert(int cod, const char* nome) {
  return QStringLiteral("insert into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, MensagemValidacao, "
                        "AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, "
                        "FlagComandoExecucao, MomentoValidacao) values (%1, 'Pedido', '%2', 'antes', 'msg', 2, 1, 0, '', "
                        "1, 0, 2)")
      .arg(cod)
      .arg(QString::fromUtf8(nome));
}

// One user: a program in a folder of its own, on a display of its own.
struct Usuario {
  explicit Usuario(const testsupport::PrivateFirebirdServer& server, const QString& banco)
      : x(std::make_unique<testsupport::PrivateXServer>()) {
    if (!pasta.isValid()) throw std::runtime_error("cannot create a folder for the program");
    testsupport::WriteCatalogue(pasta.path(), QStringLiteral("Servidor"), server.ServerName(), banco, server.User(),
                                server.Password());
    programa = std::make_unique<testsupport::RealProgram>(QStringLiteral(ZORV_REGRAS_EXE), pasta.path());
    programa->SetDisplay(x->Display());
    programa->Start();
  }
  QTemporaryDir pasta;
  std::unique_ptr<testsupport::PrivateXServer> x;
  std::unique_ptr<testsupport::RealProgram> programa;
};

class DoisProgramas : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFirebirdLockFolder();
    banco_ = server_.CreateDatabase(QStringLiteral("regras.fdb"), {Insert(1, "Guardada"), Insert(2, "Outra")});
    testsupport::ConfigureInterbase(check_, server_.ServerName(), banco_, server_.User(), server_.Password());
    for (auto& u : usuarios_) {
      u = std::make_unique<Usuario>(server_, banco_);
      ASSERT_FALSE(u->programa->Focus(QStringLiteral("Configurar Conexão")).isEmpty()) << u->programa->Output().toStdString();
      u->programa->Keys({QStringLiteral("Return"), QStringLiteral("Return")});
      ASSERT_FALSE(u->programa->Focus(kEditor).isEmpty()) << u->programa->Output().toStdString();
    }
  }
  void TearDown() override {
    for (auto& u : usuarios_) {
      if (!u) continue;
      if (HasFailure()) {
        const QString tela = QDir::tempPath() + QStringLiteral("/zorv-dois-programas-%1.png").arg(u->programa->Pid());
        u->x->Screenshot(tela);
        ADD_FAILURE() << "screen: " << tela.toStdString() << "; output: " << u->programa->Output().toStdString();
      }
    }
    check_.Close();
  }

  testsupport::RealProgram& P(int i) { return *usuarios_[i]->programa; }
  // The code typed into the editor's code field and Tab: the rule is loaded and focus goes to the
  // program name.
  void Carregar(int i, int codigo) {
    ASSERT_FALSE(P(i).Focus(kEditor).isEmpty());
    P(i).Keys({QStringLiteral("alt+c")});  // "&Cancelar": an empty screen, the focus on the code
    // A button's mnemonic clicks when Qt's click animation ends, 100 ms after the key: keys typed
    // before that would reach the field that had the focus. Nothing on screen tells when it has
    // acted, so the test gives it that time and more.
    QThread::msleep(400);
    P(i).Keys({QStringLiteral("BackSpace")});
    P(i).Type(QString::number(codigo));
    P(i).Keys({QStringLiteral("Tab")});
  }
  // From the program name, Enter to the remarks (or to the message), where the text is typed.
  void DigitarEm(int i, int enters, const QString& texto) {
    QStringList keys;
    for (int k = 0; k < enters; ++k) keys << QStringLiteral("Return");
    P(i).Keys(keys);
    P(i).Type(texto);
  }
  void Responder(int i, const QString& janela, const QStringList& teclas) {
    ASSERT_FALSE(P(i).Focus(janela).isEmpty()) << janela.toStdString();
    P(i).Keys(teclas);
  }
  QStringList Regra(int codigo) {
    check_.Open();
    return testsupport::Rows(check_, QStringLiteral("select Observacoes, MensagemValidacao from RegraFormulario "
                                                    "where CodRegra = %1").arg(codigo));
  }

  testsupport::PrivateFirebirdServer server_;
  QString banco_;
  driver::TSQLConnection check_;
  std::unique_ptr<Usuario> usuarios_[2];
};

TEST_F(DoisProgramas, GravarEExcluirDepoisDoOutroMostramOConflito) {
  // Both load rule 1; the second user changes its message and saves.
  Carregar(0, 1);
  Carregar(1, 1);
  DigitarEm(1, 3, QStringLiteral("B"));
  P(1).Keys({QStringLiteral("alt+g")});
  Responder(1, QStringLiteral("Confirmação"), {QStringLiteral("Return")});
  const QStringList doOutro = Regra(1);
  ASSERT_EQ(doOutro.size(), 1);
  ASSERT_NE(doOutro[0], QStringLiteral("antes|msg"));

  // The first user changes the remarks and saves: the box comes up; Escape cancels, nothing is
  // written.
  ASSERT_FALSE(P(0).Focus(kEditor).isEmpty());
  DigitarEm(0, 2, QStringLiteral("A"));
  P(0).Keys({QStringLiteral("alt+g")});
  Responder(0, QStringLiteral("Conflito"), {QStringLiteral("Escape")});
  EXPECT_EQ(Regra(1), doOutro);
  // Saving again asks again; "&Sobrescrever" writes the first user's screen over the other's change.
  ASSERT_FALSE(P(0).Focus(kEditor).isEmpty());
  P(0).Keys({QStringLiteral("alt+g")});
  Responder(0, QStringLiteral("Conflito"), {QStringLiteral("alt+s")});
  Responder(0, QStringLiteral("Confirmação"), {QStringLiteral("Return")});
  const QStringList doPrimeiro = Regra(1);
  ASSERT_EQ(doPrimeiro.size(), 1);
  EXPECT_TRUE(doPrimeiro[0].endsWith(QStringLiteral("|msg"))) << doPrimeiro[0].toStdString();
  EXPECT_NE(doPrimeiro[0], QStringLiteral("antes|msg"));

  // Rule 2: loaded by the first user, changed by the second; the first user's delete asks.
  Carregar(0, 2);
  Carregar(1, 2);
  DigitarEm(1, 2, QStringLiteral("B"));
  P(1).Keys({QStringLiteral("alt+g")});
  Responder(1, QStringLiteral("Confirmação"), {QStringLiteral("Return")});
  ASSERT_FALSE(P(0).Focus(kEditor).isEmpty());
  P(0).Keys({QStringLiteral("alt+e")});
  Responder(0, QStringLiteral("Atenção"), {QStringLiteral("Return")});  // Yes
  Responder(0, QStringLiteral("Conflito"), {QStringLiteral("Return")});  // Enter: "&Cancelar", the default
  EXPECT_EQ(Regra(2).size(), 1);
  ASSERT_FALSE(P(0).Focus(kEditor).isEmpty());
  P(0).Keys({QStringLiteral("alt+e")});
  Responder(0, QStringLiteral("Atenção"), {QStringLiteral("Return")});
  Responder(0, QStringLiteral("Conflito"), {QStringLiteral("alt+e")});  // "&Excluir Mesmo Assim"
  ASSERT_FALSE(P(0).Focus(kEditor).isEmpty());
  EXPECT_TRUE(Regra(2).isEmpty());

  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(P(i).Focus(kEditor).isEmpty());
    P(i).Keys({QStringLiteral("alt+f")});
    EXPECT_TRUE(P(i).WaitEnd(30000)) << "the program did not end";
    EXPECT_EQ(P(i).Process().exitCode(), 0) << P(i).Output().toStdString();
  }
}

}  // namespace
