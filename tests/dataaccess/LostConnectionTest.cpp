// Lost connections on real faults: the relay cuts the network, the server is killed and
// restarted, an attachment is killed through MON$ATTACHMENTS. Outside a transaction the
// database-error dialog comes up and a retry reconnects and completes the operation; inside one
// the first error reaches the caller unchanged.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "RelayedSlot.h"
#include "dataaccess/UFormTrataErroConexao.h"
#include "dataaccess/UTrataErroBanco.h"
#include "dataaccess/UUnidadeTrabalho.h"
#include "platform/sysutils/Exception.h"
#include "support/CaughtError.h"
#include "platform/ui/Application.h"
#include "support/DatabaseTroubles.h"
#include "support/ScriptedUi.h"

namespace dataaccess {
inline void PrintTo(TRespostaErroConexao r, std::ostream* os) {
  *os << (r == TRespostaErroConexao::Tentar ? "Tentar" : "FecharSistema");
}
inline void PrintTo(TFimUnidade f, std::ostream* os) {
  *os << (f == TFimUnidade::Concluida ? "Concluida" : f == TFimUnidade::Desistiu ? "Desistiu" : "Encerrada");
}
}  // namespace dataaccess

namespace {

using testsupport::Caught;
using testsupport::ErrorOf;

using dataaccess::TClientDataSetZorv;
using testsupport::AnswerErrorDialog;
using testsupport::ScriptedUi;

const QString kInsert =
    QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (:CodRegra, :Programa)");

// A lost connection as the client words it: the network line, then the cause.
bool LostText(const QString& message) {
  static const QRegularExpression text(
      QStringLiteral("^Unable to complete network request to host \"127\\.0\\.0\\.1\"\\.\\n[^\\n]+$"));
  return text.match(message).hasMatch();
}

// The dialog's detail text: the database's message, an empty line and the class line.
const QString kClassLine = QStringLiteral("\n\nErro: EDatabaseError (0)");
bool LostDetail(const QString& detail) {
  return detail.endsWith(kClassLine) && LostText(detail.chopped(kClassLine.size()));
}

// The back ends mark every lost connection they raise: these rows pass with the marks alone, the
// fragments of the text being read only in texts from elsewhere.
class LostConnection : public testing::Test {
 protected:
  void SetUp() override { dataaccess::TextoDeErroClassificado = false; }
  void TearDown() override {
    dataaccess::TextoDeErroClassificado = true;
    dataaccess::TFormTrataErroConexao::IntervaloTimerMs = 1000;
    ui::Application().ResetTerminated();
    EXPECT_EQ(ScriptedUi().unexpectedModals, 0);
  }

  // Inserts a rule through a client dataset, as the editor's statements run.
  void InsertRule(TClientDataSetZorv* cds, int code, const QString& program) {
    cds->SetCommandText(kInsert);
    cds->Params().ParamByName(QStringLiteral("CodRegra")).SetAsInteger(code);
    cds->Params().ParamByName(QStringLiteral("Programa")).SetAsString(program);
    cds->Execute();
  }
  static void OpenRules(TClientDataSetZorv* cds) {
    cds->Close();
    cds->SetCommandText(QStringLiteral("select CodRegra from RegraFormulario"));
    cds->Open();
  }
  int64_t Rules(int code) {
    return slot_.Integer(QStringLiteral("select count(*) from RegraFormulario where CodRegra = %1").arg(code));
  }
  // Cuts the network under the slot's open connection.
  void Cut() {
    ASSERT_TRUE(slot_.Connection().Connected());
    ASSERT_GE(slot_.Relay().Connections(), 1);
    slot_.Relay().Cut();
  }

  testsupport::RelayedSlot slot_;
};

TEST_F(LostConnection, CutStatementShowsTheDialogAndRetryCompletesIt) {
  slot_.Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (100, 'lido')"));
  for (int code : {101, 102, 103})
    slot_.Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (%1, 'contado')").arg(code));
  TClientDataSetZorv* cds = slot_.NewClientDataSet();

  struct Case {
    const char* what;
    std::function<void()> run;
    std::function<void()> beforeRetry;
    std::function<void()> check;
  };
  int counted = -1;
  const Case cases[] = {
      {"execute through the client dataset (query and client dataset layers)",
       [&] { InsertRule(cds, 1, QStringLiteral("gravada")); }, nullptr, [&] { EXPECT_EQ(Rules(1), 1); }},
      {"open through the provider",
       [&] {
         cds->Close();
         cds->SetCommandText(QStringLiteral("select Programa from RegraFormulario where CodRegra = 100"));
         cds->Open();
       },
       nullptr,
       [&] {
         ASSERT_TRUE(cds->Active());
         ASSERT_EQ(cds->RecordCount(), 1);
         EXPECT_EQ(cds->FieldByName(QStringLiteral("Programa"))->AsString(), QStringLiteral("lido"));
       }},
      {"ExecSQL of the layer's query answers the rows of the repeat",
       [&] {
         dataaccess::TSQLQueryZorv* query = slot_.QueryOf(cds);
         query->SetSQL(QStringLiteral("update RegraFormulario set Observacoes = 'visto' where Programa = 'contado'"));
         counted = query->ExecSQL();
       },
       // A fourth row joins before the repeat: the count is the repeat's own.
       [&] { slot_.Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (104, 'contado')")); },
       [&] {
         EXPECT_EQ(counted, 4);
         EXPECT_EQ(slot_.Integer(QStringLiteral("select count(*) from RegraFormulario where Observacoes = 'visto'")),
                   4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi().dialogs.clear();
    Cut();
    QStringList details;
    AnswerErrorDialog(&details, [&] {
      if (c.beforeRetry) c.beforeRetry();
      slot_.Relay().Restore();
    });
    EXPECT_EQ(ErrorOf(c.run).className, QString());
    ASSERT_EQ(ScriptedUi().dialogs.size(), 1u);
    EXPECT_EQ(ScriptedUi().dialogs[0].className, QStringLiteral("dataaccess::TFormTrataErroConexao"));
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(LostDetail(details[0])) << details[0].toStdString();
    EXPECT_EQ(dataaccess::RespostaErroConexao, dataaccess::TRespostaErroConexao::Tentar);
    EXPECT_FALSE(dataaccess::FalhaPendente);
    EXPECT_FALSE(ui::Application().Terminated());
    c.check();
  }
}

TEST_F(LostConnection, CutDuringTheRetryShowsTheDialogAgainWithTheNewText) {
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  // The first failure: the attachment is shut down by the server.
  testsupport::KillAttachment(slot_.DirectLines(), testsupport::AttachmentId(slot_.Connection()));
  QStringList details;
  // The network is still down when the user retries: the reconnect fails with a text of its own.
  AnswerErrorDialog(&details, [&] { slot_.Relay().Cut(); });
  AnswerErrorDialog(&details, [&] { slot_.Relay().Restore(); });
  EXPECT_EQ(ErrorOf([&] { InsertRule(cds, 2, QStringLiteral("segunda")); }).className, QString());
  ASSERT_EQ(details.size(), 2);
  EXPECT_EQ(details[0], QStringLiteral("Unable to complete network request to host \"127.0.0.1\".\nconnection shutdown"
                                       "\n\nErro: EDatabaseError (0)"));
  EXPECT_TRUE(LostDetail(details[1])) << details[1].toStdString();
  EXPECT_NE(details[1], details[0]);
  EXPECT_EQ(Rules(2), 1);
}

TEST_F(LostConnection, RefusedLoginOnReconnectEndsTheRecoveryWithAPlainError) {
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  Cut();
  // While the network is down the password is changed on the server: the reconnect is refused.
  AnswerErrorDialog(nullptr, [&] {
    slot_.Exec(QStringLiteral("alter user SYSDBA password 'Trocada9'"));
    slot_.Relay().Restore();
  });
  const Caught caught = ErrorOf([&] { InsertRule(cds, 11, QStringLiteral("recusada")); });
  EXPECT_EQ(caught.className, QStringLiteral("Exception"));
  EXPECT_EQ(caught.message, QStringLiteral("Your user name and password are not defined. Ask your database "
                                           "administrator to set up a Firebird login."));
  EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_EQ(Rules(11), 0);
  slot_.Exec(QStringLiteral("alter user SYSDBA password '%1'").arg(slot_.Server().Password()));
}

TEST_F(LostConnection, CloseTheSystemReturnsWithoutRunningTheStatementAndEndsTheApplication) {
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  struct Case {
    const char* what;
    int code;
    std::function<void()> run;
    const char* raised;  // the class of what the caller sees; empty: nothing
  };
  int rows = -1;
  const Case cases[] = {
      {"execute through the client dataset", 3, [&] { InsertRule(cds, 3, QStringLiteral("fechada")); }, ""},
      {"ExecSQL of the layer's query", 4,
       [&] {
         dataaccess::TSQLQueryZorv* query = slot_.QueryOf(cds);
         query->SetSQL(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (4, 'fechada')"));
         rows = query->ExecSQL();
         EXPECT_EQ(rows, 0);
       },
       ""},
      // Opening the layer's query returns without a cursor.
      {"open of the layer's query", 0,
       [&] {
         dataaccess::TSQLQueryZorv* query = slot_.QueryOf(cds);
         query->SetSQL(QStringLiteral("select CodRegra from RegraFormulario"));
         query->Open();
         EXPECT_FALSE(query->Active());
       },
       ""},
      // A client dataset has no rows to show then: its open ends the window's operation quietly,
      // with the silent end that the application's error display passes over.
      {"open through the client dataset", 0,
       [&] { OpenRules(cds); },
       "EAbort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi().dialogs.clear();
    slot_.Connection().Open();
    Cut();
    AnswerErrorDialog(nullptr, nullptr, QStringLiteral("BitBtnFecharSistema"));
    EXPECT_EQ(ErrorOf(c.run).className, QString::fromLatin1(c.raised));
    EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);  // the client dataset's layer shows none of its own
    EXPECT_EQ(dataaccess::RespostaErroConexao, dataaccess::TRespostaErroConexao::FecharSistema);
    EXPECT_FALSE(dataaccess::FalhaPendente);
    EXPECT_TRUE(ui::Application().Terminated());
    ui::Application().ResetTerminated();
    slot_.Relay().Restore();
    EXPECT_EQ(Rules(c.code), 0);
    slot_.Connection().Close();
  }
}

TEST_F(LostConnection, AfterTheEndWasAskedForALostConnectionShowsNoDialogAndEndsQuietly) {
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  ui::Application().Terminate();
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* raised;
  };
  const Case cases[] = {
      {"execute through the client dataset", [&] { InsertRule(cds, 12, QStringLiteral("depois do fim")); }, ""},
      {"open through the client dataset",
       [&] { OpenRules(cds); },
       "EAbort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot_.Connection().Open();
    Cut();
    // No dialog can be answered any more, and nobody retries: the call comes back at once.
    EXPECT_EQ(ErrorOf(c.run).className, QString::fromLatin1(c.raised));
    EXPECT_TRUE(ScriptedUi().dialogs.empty());
    EXPECT_EQ(dataaccess::RespostaErroConexao, dataaccess::TRespostaErroConexao::FecharSistema);
    EXPECT_FALSE(dataaccess::FalhaPendente);
    slot_.Relay().Restore();
    slot_.Connection().Close();
  }
  EXPECT_EQ(Rules(12), 0);
}

// The end of the program comes while the failed call is blocked (a signal): the dialog that the
// lost connection then opens is never answered, since the program is ending. Nothing reconnects
// and nothing is run again, although the network is back by then.
TEST_F(LostConnection, AnEndThatComesAsTheDialogOpensClosesTheSystemWithoutRetrying) {
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  int runs = 0;
  dataaccess::TUnidadeTrabalho unidade;
  unidade.Executar = [&] {
    ++runs;
    InsertRule(cds, 14, QStringLiteral("unidade"));
    return true;
  };
  struct Case {
    const char* what;
    int code;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a statement through the client dataset", 13, [&] { InsertRule(cds, 13, QStringLiteral("comando")); }},
      {"a unit of work", 14,
       [&] {
         EXPECT_EQ(dataaccess::ExecutaUnidade(&slot_.Window(), &slot_.Connection(), unidade),
                   dataaccess::TFimUnidade::Encerrada);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi().dialogs.clear();
    slot_.Connection().Open();
    Cut();
    ScriptedUi().modalHandlers.push_back([&](QDialog*) {
      ui::Application().Terminate();
      slot_.Relay().Restore();
      return ui::mrCancel;
    });
    EXPECT_EQ(ErrorOf(c.run).className, QString());
    EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);
    EXPECT_EQ(dataaccess::RespostaErroConexao, dataaccess::TRespostaErroConexao::FecharSistema);
    EXPECT_FALSE(dataaccess::FalhaPendente);
    EXPECT_EQ(slot_.Relay().Connections(), 0);  // never reconnected
    EXPECT_EQ(Rules(c.code), 0);
    ui::Application().ResetTerminated();
    slot_.Connection().Close();
  }
  EXPECT_LE(runs, 1);
}

TEST_F(LostConnection, LostWhileAReadEndsIsRecoveredForTheWholeRead) {
  for (int code = 20; code < 25; ++code)
    slot_.Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (%1, 'lida')").arg(code));
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  struct Case {
    const char* what;
    QString select;
    int write;  // the client write of the read that the cut falls on, counted from its prepare
    int rows;
  };
  const Case cases[] = {
      // Prepared, then run and fetched, then its own transaction committed: the commit is lost.
      {"the commit of the read's own transaction",
       QStringLiteral("select CodRegra from RegraFormulario where Programa = 'lida' order by 1"), 3, 5},
      // Rows far larger than one fetch brings: the second fetch is lost.
      {"a later fetch of its rows", QStringLiteral("select lpad('', 30000, 'x') as Longo from rdb$types"), 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi().dialogs.clear();
    QStringList details;
    AnswerErrorDialog(&details, [&] { slot_.Relay().Restore(); });
    slot_.Relay().CutAtClientWrite(c.write, testsupport::TcpRelay::CutPoint::BeforeRequest, "select ");
    cds->Close();
    cds->SetCommandText(c.select);
    EXPECT_EQ(ErrorOf([&] { cds->Open(); }).className, QString());
    EXPECT_TRUE(slot_.Relay().ArmedCutFell());
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(LostDetail(details[0])) << details[0].toStdString();
    ASSERT_TRUE(cds->Active());
    if (c.rows >= 0) {
      EXPECT_EQ(cds->RecordCount(), c.rows);
    } else {
      EXPECT_EQ(cds->RecordCount(),
                slot_.Integer(QStringLiteral("select count(*) from rdb$types")));
    }
  }
}

TEST_F(LostConnection, KilledServerOrAttachmentRecoversOnTheNextStatement) {
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  struct Case {
    const char* what;
    int code;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"server killed and restarted", 5,
       [&] {
         slot_.Server().Kill();
         slot_.Server().Start();
       }},
      {"attachment killed through MON$ATTACHMENTS", 6,
       [&] { testsupport::KillAttachment(slot_.DirectLines(), testsupport::AttachmentId(slot_.Connection())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi().dialogs.clear();
    InsertRule(cds, c.code * 10, QStringLiteral("antes"));  // the connection is open and working
    c.fault();
    QStringList details;
    AnswerErrorDialog(&details, nullptr);
    EXPECT_EQ(ErrorOf([&] { InsertRule(cds, c.code, QStringLiteral("depois")); }).className, QString());
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(LostDetail(details[0])) << details[0].toStdString();
    EXPECT_EQ(Rules(c.code), 1);
  }
}

TEST_F(LostConnection, InsideATransactionTheFirstErrorReachesTheCallerUnchanged) {
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  TClientDataSetZorv* reader = slot_.NewClientDataSet();
  struct Case {
    const char* what;
    int secondRule;  // written by the failing step, 0 when it only reads
    std::function<void()> run;
  };
  const Case cases[] = {
      {"execute through the client dataset", 8, [&] { InsertRule(cds, 8, QStringLiteral("segunda")); }},
      {"open through the provider", 0,
       [&] {
         reader->Close();
         reader->SetCommandText(QStringLiteral("select count(*) from RegraFormulario"));
         reader->Open();
       }},
  };
  driver::TSQLConnection& connection = slot_.Connection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUi().dialogs.clear();
    {
      dataaccess::TTransacao transacao(&connection);
      InsertRule(cds, 7, QStringLiteral("primeira"));
      Cut();
      const Caught caught = ErrorOf(c.run);
      EXPECT_EQ(caught.className, QStringLiteral("EDatabaseError"));
      EXPECT_TRUE(LostText(caught.message)) << caught.message.toStdString();
      EXPECT_EQ(ScriptedUi().dialogs.size(), 0u);
      EXPECT_TRUE(dataaccess::ConexaoEmTransacao);
      // Whoever runs the transaction met the lost connection: the dead attachment goes.
      transacao.Abandonar();
    }
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(Rules(7), 0);

    // The whole work again once the network is back, on a new attachment.
    slot_.Relay().Restore();
    {
      dataaccess::TTransacao transacao(&connection);
      InsertRule(cds, 7, QStringLiteral("primeira"));
      c.run();
      transacao.Confirmar();
    }
    EXPECT_EQ(ScriptedUi().dialogs.size(), 0u);
    EXPECT_EQ(Rules(7), 1);
    if (c.secondRule) {
      EXPECT_EQ(Rules(c.secondRule), 1);
    }
    slot_.Exec(QStringLiteral("delete from RegraFormulario"));
  }
}

TEST_F(LostConnection, CountdownRetriesByItselfOnceTheNetworkIsBack) {
  dataaccess::TFormTrataErroConexao::IntervaloTimerMs = 5;
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  Cut();
  int ticks = 0;
  ScriptedUi().modalHandlers.push_back([&](QDialog* dialog) {
    auto* form = qobject_cast<dataaccess::TFormTrataErroConexao*>(dialog);
    slot_.Relay().Restore();
    // Nobody presses anything: the countdown closes the dialog.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !dialog->isVisible(); }, 10000));
    ticks = form->SegundosDecorridos();
    return dialog->result();
  });
  const Caught caught = ErrorOf([&] { InsertRule(cds, 9, QStringLiteral("contagem")); });
  EXPECT_EQ(caught.className, QString()) << caught.message.toStdString();
  EXPECT_EQ(ticks, dataaccess::SegundosReconexao);
  EXPECT_EQ(ScriptedUi().dialogs.size(), 1u);
  EXPECT_EQ(Rules(9), 1);
}

TEST_F(LostConnection, OtherErrorsArePlainErrorsAtOnce) {
  slot_.Exec(QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (10, 'existe')"));
  TClientDataSetZorv* cds = slot_.NewClientDataSet();
  const QString duplicate = QStringLiteral("insert into RegraFormulario (CodRegra, Programa) values (10, 'outra')");
  const QString unknown = QStringLiteral("select Inexistente from RegraFormulario");
  // The database's own message for each statement, as the bare driver reports it.
  auto rawMessage = [&](const QString& sql, bool open) {
    driver::TSQLQuery q;
    q.SetSQLConnection(&slot_.Connection());
    q.SetSQL(sql);
    return ErrorOf([&] { open ? q.Open() : static_cast<void>(q.ExecSQL()); }).message;
  };
  struct Case {
    const char* what;
    QString sql;
    bool open;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"primary key violation through the client dataset", duplicate, false,
       [&] {
         cds->SetCommandText(duplicate);
         cds->Execute();
       }},
      {"primary key violation through the layer's query", duplicate, false,
       [&] {
         dataaccess::TSQLQueryZorv* query = slot_.QueryOf(cds);
         query->SetSQL(duplicate);
         query->ExecSQL();
       }},
      {"unknown column on open", unknown, true,
       [&] {
         cds->Close();
         cds->SetCommandText(unknown);
         cds->Open();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString expected = rawMessage(c.sql, c.open);
    ASSERT_FALSE(expected.isEmpty());
    const Caught caught = ErrorOf(c.run);
    EXPECT_EQ(caught.className, QStringLiteral("Exception"));
    EXPECT_EQ(caught.message, expected);
    EXPECT_EQ(ScriptedUi().dialogs.size(), 0u);
  }
  EXPECT_EQ(slot_.Column(QStringLiteral("select Programa from RegraFormulario")),
            QStringList{QStringLiteral("existe")});
}

}  // namespace
