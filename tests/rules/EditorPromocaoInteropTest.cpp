// The pairs of the command line's export and import against the editor's: the same bytes for the
// same rule, and each side takes what the other wrote.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "EditorTest.h"
#include "connection/DMConexao.h"
#include "rules/ArquivoRegra.h"
#include "rules/ConjuntoRegras.h"
#include "rules/ExportacaoRegras.h"
#include "rules/ImportacaoRegras.h"

namespace rules {
// Lets GoogleTest print a difference readably when a comparison of two difference lists fails. It
// has to stand in the namespace of TDiferenca, because the printer is found by argument-dependent
// lookup.
void PrintTo(const TDiferenca& d, std::ostream* os) {
  *os << d.campo.toStdString() << " (line " << d.linha << "): \"" << d.valorA.toStdString() << "\" / \""
      << d.valorB.toStdString() << '"';
}
}  // namespace rules

namespace editortest {
namespace {

// A file that cannot be opened reads as empty bytes, so a missing file shows up as a mismatch
// against one with content.
QByteArray Conteudo(const QString& arquivo) {
  QFile f(arquivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both tests start from the same stored rule, code 1 with two parameters, one of them flagged to
// return a value. Accents, a NULL remark and a two-line command give the export and import more
// than plain text to carry.
class EditorPromocao : public EditorTest {
 protected:
  // The command breaks its line with LF alone, as the editor's memo writes it back.
  QStringList Extra() const override {
    return {QStringLiteral("Insert Into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, "
                           "MensagemValidacao, AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, "
                           "StatusTransacao, FlagComandoExecucao, MomentoValidacao) Values (1, 'Pedido', "
                           "'Limite de crédito', NULL, 'Select Limite' || ascii_char(10) || "
                           "'  From Cliente Where Código = :Cliente', 'Crédito excedido', 6, 1, 1, NULL, 1, 0, 4)"),
            InsertParametro(1, QStringLiteral("Cliente"),
                            QStringLiteral("TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#")),
            InsertParametro(1, QStringLiteral("Limite"),
                            QStringLiteral("TipoParametro=3#NomeObjeto=EdtLimite#FlagRetornaValor=Sim#ValorFixo=#"))};
  }
  driver::TSQLConnection& Conexao() { return *connection::DMConexaoRegra->SQLConnection; }
  // Reads the rules afresh from the database and returns a copy, which stays usable after the rows
  // are deleted. A missing code records a failure and yields a default rule, so the caller runs
  // on.
  rules::TRegra Gravada(int codigo) {
    for (rules::TRegra& r : rules::LerRegrasDoBanco(Conexao(), {}))
      if (r.codRegra == codigo) return r;
    ADD_FAILURE() << "no rule " << codigo;
    return {};
  }
  // The file name is queued before the click, since the save dialog is answered from that queue
  // while the click runs. The boxes are cleared at the end so that the export's message does not
  // mix with those of later steps.
  void ExportarPeloEditor(const QString& arquivo) {
    CarregarPeloCodigo(1);
    ScriptedUi().saveFileNames.push_back(arquivo);
    Clicar("BitBtnExportar");
    EsperarCaixa(QStringLiteral("A Regra foi exportada com sucesso!"), QStringLiteral("Informação"));
    ScriptedUi().boxes.clear();
  }
};

TEST_F(EditorPromocao, CommandLinePairIsTheEditorsPairAndTheEditorImportsIt) {
  QTemporaryDir linha, editor;
  QObject dono;
  const rules::TResultadoExportacao r = rules::ExportarRegras(&dono, Conexao(), linha.path(), QString(), {1});
  ASSERT_EQ(r.exportadas.size(), 1u);
  // The command line names the pair from the rule itself, program and rule name joined by an
  // underscore.
  const QString base = linha.filePath(QStringLiteral("Pedido_Limite de crédito"));
  EXPECT_EQ(r.exportadas[0].base, base);
  ExportarPeloEditor(editor.filePath(QStringLiteral("regra.ini")));
  // The editor was given regra.ini, and the suffix takes the place of the extension:
  // regra_RegraCab.ini and regra_RegraParam.ini.
  EXPECT_EQ(Conteudo(base + rules::kSufixoCabecalho), Conteudo(editor.filePath(QStringLiteral("regra_RegraCab.ini"))));
  EXPECT_EQ(Conteudo(base + rules::kSufixoParametros), Conteudo(editor.filePath(QStringLiteral("regra_RegraParam.ini"))));

  // On another installation the editor imports the command line's pair into a new rule and saves it.
  const rules::TRegra original = Gravada(1);
  // With both tables emptied, the imported rule gets code 1 again, the code looked up at the end.
  Start().Exec(QStringLiteral("delete from RegraFormularioParametro"));
  Start().Exec(QStringLiteral("delete from RegraFormulario"));
  Clicar("BitBtnNovo");
  ScriptedUi().openFileNames.push_back(base + rules::kSufixoCabecalho);
  Clicar("BitBtnImportar");
  EsperarCaixa(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"));
  ScriptedUi().boxes.clear();
  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("A Regra foi Cadastrada com sucesso!"), QStringLiteral("Confirmação"));
  EXPECT_EQ(rules::DiferencasEntre(original, Gravada(1)), std::vector<rules::TDiferenca>{});
}

TEST_F(EditorPromocao, EditorPairIsImportedByTheCommandLine) {
  QTemporaryDir editor;
  ExportarPeloEditor(editor.filePath(QStringLiteral("regra.ini")));
  const rules::TRegra original = Gravada(1);
  Start().Exec(QStringLiteral("delete from RegraFormularioParametro"));
  Start().Exec(QStringLiteral("delete from RegraFormulario"));
  // An unrelated rule under code 40 makes 41 the next free code, so the import cannot simply reuse
  // code 1.
  Start().Exec(InsertRegra(40, QStringLiteral("Outro"), QStringLiteral("Qualquer")));

  const QStringList arquivos = rules::ArquivosDeCabecalho(editor.path());
  // Only the header file is listed, although the parameter file lies in the same folder; the pair
  // is read starting from the header.
  ASSERT_EQ(arquivos, QStringList{editor.filePath(QStringLiteral("regra_RegraCab.ini"))});
  const rules::TResultadoImportacao r =
      rules::ImportarRegras(nullptr, &Conexao(), {rules::LerParExportado(arquivos.first())});
  ASSERT_EQ(r.fim, dataaccess::TFimUnidade::Concluida);
  // The exported rule counts as present only on the files' side, as Outro/Qualquer does not match
  // Pedido/Limite de crédito.
  EXPECT_EQ(r.plano.comparacao.soEmA.size(), 1u);
  // Inserted under the next free code, equal to the rule the editor exported.
  EXPECT_EQ(rules::DiferencasEntre(original, Gravada(41)), std::vector<rules::TDiferenca>{});
}

}  // namespace
}  // namespace editortest
