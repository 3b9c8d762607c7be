// Export files shared with the Windows tool: packets written by an independent writer, as that tool
// saves its rule header and parameter list, are imported and saved as a correct rule; our export is
// read by an independent reader; files of our earlier layout still import.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "EditorTest.h"
#include "dataaccess/UClassDataAccess.h"
#include "interop/DataPacketTool.h"
#include "platform/dataset/packet/PacketFile.h"
#include "platform/driver/SqlExpr.h"

namespace editortest {
namespace {

using EditorPacotes = EditorTest;

// A command over 32 KiB, with accents, in lines.
QString ComandoLongo() {
  // Lines are added until the joined text reaches 40 * 1024 characters, so it stays over 32 KiB
  // even at one byte per character. The number at the end makes each line different, so a lost or
  // repeated piece would show. There is no line break after the last line.
  QStringList linhas;
  for (int i = 0; linhas.join(QLatin1Char('\n')).size() < 40 * 1024; ++i)
    linhas << QStringLiteral("Select Preço, Situação From Pedido Where Código = :Código and Linha = %1").arg(i);
  return linhas.join(QLatin1Char('\n'));
}

// The rule header as the Windows tool saves CDSRegraCab: the columns as the database names and
// types them, the rule row as loaded.
QByteArray CabecalhoDoOutroPrograma(const QString& comando) {
  QJsonArray fields;
  // A width of 0 means the column is written without one, as for the integers and memos.
  auto campo = [&fields](const char* name, const char* type, int width = 0) {
    QJsonObject f{{"name", QString::fromLatin1(name)}, {"type", QString::fromLatin1(type)}};
    if (width > 0) f[QStringLiteral("width")] = width;
    fields.append(f);
  };
  campo("CODREGRA", "int32");
  campo("PROGRAMA", "string", 100);
  campo("NOMEREGRA", "string", 200);
  campo("OBSERVACOES", "string", 4000);
  campo("COMANDOSQL", "memo");
  campo("MENSAGEMVALIDACAO", "string", 200);
  campo("ACAOVALIDACAO", "int32");
  campo("FLAGATIVA", "int32");
  campo("FLAGRESULTADOOBRIGATORIO", "int32");
  campo("DADOSREGRA", "memo");
  campo("STATUSTRANSACAO", "int32");
  campo("FLAGCOMANDOEXECUCAO", "int32");
  campo("MOMENTOVALIDACAO", "int32");
  // Values match the 13 columns above by position only, so a column added or moved there needs the
  // same change here. Observacoes and FlagResultadoObrigatorio are null while DadosRegra is an
  // empty text, two cases the import has to cope with. The code 41 is deliberately not the one the
  // new rule will get.
  const QJsonArray row{41, QStringLiteral("Pedido de Venda – Liberação"), QStringLiteral("Crédito não disponível “ç”"),
                       QJsonValue::Null, comando, QStringLiteral("Cliente sem crédito: verifique a situação"), 10, 1,
                       QJsonValue::Null, QString(), 1, 1, 6};
  return QJsonDocument(QJsonObject{{"fields", fields}, {"records", QJsonArray{row}}}).toJson(QJsonDocument::Compact);
}

// The parameter list as the Windows tool saves CDSParametro after the user worked on it: records
// appended (inserted), one of them changed afterwards, one deleted.
constexpr const char* kParametrosDoOutroPrograma = R"({
  "fields": [{"name": "NomeParametro", "type": "string", "width": 100},
             {"name": "TipoParametro", "type": "string", "width": 100},
             {"name": "NomeObjeto", "type": "string", "width": 150},
             {"name": "FlagRetornaValor", "type": "string", "width": 20}],
  "records": [
    {"status": 5, "values": ["Código", "2 - Integer", "EdtCódigo", "Sim"]},
    {"status": 4, "values": ["Situação", "1 - String", "", null]},
    {"status": 6, "values": ["Apagado", "3 - Float", "EdtApagado", null]},
    {"status": 8, "values": [{"unchanged": true}, {"unchanged": true}, "EdtCódigoCliente", {"unchanged": true}]},
    {"status": 4, "values": ["Preço", "3 - Float", "EdtPreço", null]}
  ],
  "change_log": [[1, 0, 4], [2, 0, 4], [3, 0, 4], [3, 0, 2], [4, 1, 8], [5, 0, 4]]
})";

TEST_F(EditorPacotes, PacotesDoOutroProgramaSaoImportadosEGravados) {
  QTemporaryDir pasta;
  const QString comando = ComandoLongo();
  // A fatal failure inside the helper would only leave the helper; this wrapper makes it end the
  // test too, before an incomplete file is imported.
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(CabecalhoDoOutroPrograma(comando), pasta.filePath(QStringLiteral("regra_RegraCab.ini"))));
  ASSERT_NO_FATAL_FAILURE(interop::WritePacketWithTool(kParametrosDoOutroPrograma, pasta.filePath(QStringLiteral("regra_RegraParam.ini"))));

  Clicar("BitBtnNovo");
  ASSERT_EQ(E().EditCodRegra()->text(), QStringLiteral("1"));
  // Only the header file is chosen. The parameters come from the file beside it, which shares the
  // start "regra" and ends in "_RegraParam.ini".
  ScriptedUi().openFileNames.push_back(pasta.filePath(QStringLiteral("regra_RegraCab.ini")));
  Clicar("BitBtnImportar");
  EsperarCaixa(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"));
  // The rule keeps the code 1 given by "BitBtnNovo"; the 41 in the file is not taken over.
  EXPECT_EQ(E().EditCodRegra()->text(), QStringLiteral("1"));
  EXPECT_EQ(E().EditPrograma()->text(), QStringLiteral("Pedido de Venda – Liberação"));
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Crédito não disponível “ç”"));
  EXPECT_EQ(E().EditMensagemValidacao()->text(), QStringLiteral("Cliente sem crédito: verifique a situação"));
  EXPECT_EQ(E().MemoObservacoes()->toPlainText(), QString());
  // The whole command must survive, line breaks included, so it is compared in full and not by
  // length.
  EXPECT_EQ(E().MemoComandoSQL()->toPlainText(), comando);
  // Action 10 is 8 + 2: 2 checks "Inclusão" and 8 "Exclusão", while the 4 of "Alteração" is
  // absent. Moment 6 checks both moment boxes.
  EXPECT_TRUE(Caixa("CheckBoxInclusao")->isChecked());
  EXPECT_FALSE(Caixa("CheckBoxAlteracao")->isChecked());
  EXPECT_TRUE(Caixa("CheckBoxExclusao")->isChecked());
  EXPECT_TRUE(Caixa("CheckBoxAntesGravar")->isChecked());
  EXPECT_TRUE(Caixa("CheckBoxDepoisGravar")->isChecked());
  EXPECT_TRUE(Caixa("CheckBoxAtivar")->isChecked());
  // The file holds null for this flag, which reads as unchecked.
  EXPECT_FALSE(Caixa("CheckBoxResultadoObrigatorio")->isChecked());
  EXPECT_TRUE(Caixa("CheckBoxComandoExecucao")->isChecked());
  // The deleted "Apagado" is gone. The fourth record changes only the object name of the first, so
  // "Código" appears once, with its type and "Sim" kept and "EdtCódigoCliente" in place of
  // "EdtCódigo". It stands where its changed record does, after "Situação".
  EXPECT_EQ(Lista(), (QStringList{"Situação|1 - String||", "Código|2 - Integer|EdtCódigoCliente|Sim",
                                  "Preço|3 - Float|EdtPreço|"}));
  // Importing leaves the rule a new one, so the save below inserts it.
  EXPECT_EQ(EstadoTela(), kNova);

  Clicar("BitBtnGravar");
  EsperarCaixa(QStringLiteral("A Regra foi Cadastrada com sucesso!"), QStringLiteral("Confirmação"));
  // The null FlagResultadoObrigatorio of the file is stored as 0, because saving writes what the
  // unchecked box says.
  EXPECT_EQ(Rows(QStringLiteral("select CodRegra, Programa, NomeRegra, Observacoes, MensagemValidacao, AcaoValidacao, "
                                "FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, "
                                "MomentoValidacao from RegraFormulario")),
            QStringList{QStringLiteral("1|Pedido de Venda – Liberação|Crédito não disponível “ç”||Cliente sem crédito: "
                                       "verifique a situação|10|1|0||1|1|6")});
  // Queried apart from the other columns, since the command is long and has line breaks of its
  // own.
  EXPECT_EQ(Rows(QStringLiteral("select ComandoSQL from RegraFormulario")), QStringList{comando});
  // The list's texts go back to the stored form: "2 - Integer" becomes TipoParametro=2, and a null
  // FlagRetornaValor becomes an empty value. The rows come in another order than on screen.
  EXPECT_EQ(Parametros(), (QStringList{
                              "1|Código|TipoParametro=2#NomeObjeto=EdtCódigoCliente#FlagRetornaValor=Sim#ValorFixo=#|1",
                              "1|Preço|TipoParametro=3#NomeObjeto=EdtPreço#FlagRetornaValor=#ValorFixo=#|1",
                              "1|Situação|TipoParametro=1#NomeObjeto=#FlagRetornaValor=#ValorFixo=#|1",
                          }));
}

// A value of the independent reader's JSON as text: strings as they are, the rest as JSON.
QString Texto(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // Nulls get a mark of their own, so that a null and an empty text cannot pass for each other in
  // the comparisons.
  if (v.isNull()) return QStringLiteral("<null>");
  // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an array
  // and the brackets are cut off again: 7 is written as "[7]" and comes back as "7".
  return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

TEST_F(EditorPacotes, AExportacaoELidaPorUmLeitorIndependente) {
  const QString comando = ComandoLongo();
  Start().Exec(QStringLiteral(
      "Insert Into RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao, "
      "AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, "
      "MomentoValidacao) Values (7, 'Nota Fiscal – Emissão', 'Série “única”', null, '', 'Não há saldo', 14, 1, "
      "null, '', 1, 0, 4)"));
  // Longer than a statement's literal may be: bound as a memo.
  driver::TSQLQuery longo;
  // The row above was inserted with an empty command, which this update fills in before the rule
  // is loaded.
  longo.SetSQLConnection(&Start().Check());
  longo.SetSQL(QStringLiteral("update RegraFormulario set ComandoSQL = :Comando where CodRegra = 7"));
  longo.Params().ParamByName(QStringLiteral("Comando")).SetAsMemo(comando);
  longo.ExecSQL();
  Start().Exec(InsertParametro(7, QStringLiteral("Preço"), QStringLiteral("TipoParametro=3#NomeObjeto=EdtPreço#FlagRetornaValor=Sim#ValorFixo=#")));
  Start().Exec(InsertParametro(7, QStringLiteral("Série"), QStringLiteral("TipoParametro=#NomeObjeto=#FlagRetornaValor=#ValorFixo=#")));
  CarregarPeloCodigo(7);
  QTemporaryDir pasta;
  // The chosen name is only a base: "nf.ini" yields "nf_RegraCab.ini" and "nf_RegraParam.ini", the
  // two files read below.
  ScriptedUi().saveFileNames.push_back(pasta.filePath(QStringLiteral("nf.ini")));
  Clicar("BitBtnExportar");
  EsperarCaixa(QStringLiteral("A Regra foi exportada com sucesso!"), QStringLiteral("Informação"));

  const QJsonObject cab = interop::ReadPacketWithTool(pasta.filePath(QStringLiteral("nf_RegraCab.ini")));
  const QJsonArray campos = cab[QStringLiteral("fields")].toArray();
  const QJsonArray registros = cab[QStringLiteral("records")].toArray();
  // Fatal, because the first record is read right after.
  ASSERT_EQ(registros.size(), 1);
  QStringList lidos;
  const QJsonArray valores = registros[0].toObject()[QStringLiteral("values")].toArray();
  // Names and values are paired by position, and the names are put in upper case so that their
  // letter case does not matter here.
  for (int f = 0; f < campos.size(); ++f)
    lidos << campos[f].toObject()[QStringLiteral("name")].toString().toUpper() + QLatin1Char('=') + Texto(valores[f]);
  // The row goes out as stored and not as the boxes show it: the null flag stays null instead of
  // turning into 0, and the empty DadosRegra stays an empty text.
  EXPECT_EQ(lidos, (QStringList{"CODREGRA=7", "PROGRAMA=Nota Fiscal – Emissão", "NOMEREGRA=Série “única”",
                                "OBSERVACOES=<null>", "COMANDOSQL=" + comando, "MENSAGEMVALIDACAO=Não há saldo",
                                "ACAOVALIDACAO=14", "FLAGATIVA=1", "FLAGRESULTADOOBRIGATORIO=<null>", "DADOSREGRA=",
                                "STATUSTRANSACAO=1", "FLAGCOMANDOEXECUCAO=0", "MOMENTOVALIDACAO=4"}));
  // Texts in the code page of the Windows tool, the long text as a text memo.
  EXPECT_EQ(campos[1].toObject()[QStringLiteral("code")].toInt(), 0x49);
  // Field 1 is PROGRAMA and field 4 COMANDOSQL, in the order of the list above.
  EXPECT_EQ(campos[1].toObject()[QStringLiteral("WIDTH")].toInt(), 100);
  EXPECT_EQ(campos[4].toObject()[QStringLiteral("SUBTYPE")].toString(), QStringLiteral("Text"));

  const QJsonObject par = interop::ReadPacketWithTool(pasta.filePath(QStringLiteral("nf_RegraParam.ini")));
  QStringList entradas;
  for (const QJsonValue& r : par[QStringLiteral("records")].toArray()) {
    QStringList cells;
    for (const QJsonValue& v : r.toObject()[QStringLiteral("values")].toArray()) cells << Texto(v);
    entradas << cells.join(QLatin1Char('|'));
  }
  QStringList nomes;
  // Here the letter case of the names is kept and therefore checked, together with the widths.
  for (const QJsonValue& f : par[QStringLiteral("fields")].toArray())
    nomes << f.toObject()[QStringLiteral("name")].toString() + QLatin1Char(':') + Texto(f.toObject()[QStringLiteral("WIDTH")]);
  EXPECT_EQ(nomes, (QStringList{"NomeParametro:100", "TipoParametro:100", "NomeObjeto:150", "FlagRetornaValor:20"}));
  // The parameters are exported as the list shows them, with "3 - Float" and not the stored 3.
  // "Série" has empty texts in its last three columns; nulls would read "<null>".
  EXPECT_EQ(entradas, (QStringList{"Preço|3 - Float|EdtPreço|Sim", "Série|||"}));
}

TEST_F(EditorPacotes, ArquivosDoFormatoAnteriorAindaSaoImportados) {
  Start().Exec(InsertRegra(1, QStringLiteral("Pedido"), QStringLiteral("Liberação"), 6, 1, 1, 0, 2));
  // The accents in this name and object check that texts of the earlier layout keep their
  // characters.
  Start().Exec(InsertParametro(1, QStringLiteral("Código"), QStringLiteral("TipoParametro=2#NomeObjeto=EdtCódigo#FlagRetornaValor=Sim#ValorFixo=#")));
  CarregarPeloCodigo(1);
  QTemporaryDir pasta;
  // As this tool wrote its export files before.
  E().CDSRegraCab->SaveToFile(pasta.filePath(QStringLiteral("antiga_RegraCab.ini")), dataset::TPacketLayout::Legacy);
  // Both datasets hold rule 1 since the load above, so they are written directly, without the
  // export button, under the paired names the import looks for.
  E().CDSParametro->SaveToFile(pasta.filePath(QStringLiteral("antiga_RegraParam.ini")), dataset::TPacketLayout::Legacy);
  QFile cab(pasta.filePath(QStringLiteral("antiga_RegraCab.ini")));
  ASSERT_TRUE(cab.open(QIODevice::ReadOnly));
  // Makes sure the file really has the earlier layout; otherwise the import below could succeed
  // without testing it.
  ASSERT_TRUE(cab.read(4) == QByteArray("ZDPK"));

  // Starting a new rule first means that the values checked below have to come from the files and
  // not from the rule loaded before.
  Clicar("BitBtnNovo");
  // This time the parameter file is chosen, and the header is still found: either file of the pair
  // will do.
  ScriptedUi().openFileNames.push_back(pasta.filePath(QStringLiteral("antiga_RegraParam.ini")));
  Clicar("BitBtnImportar");
  EsperarCaixa(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"));
  EXPECT_EQ(E().EditPrograma()->text(), QStringLiteral("Pedido"));
  EXPECT_EQ(E().EditNomeRegra()->text(), QStringLiteral("Liberação"));
  // Action 6 is 4 + 2, which checks "Alteração" and "Inclusão".
  EXPECT_TRUE(Caixa("CheckBoxInclusao")->isChecked());
  EXPECT_TRUE(Caixa("CheckBoxAlteracao")->isChecked());
  EXPECT_EQ(Lista(), QStringList{QStringLiteral("Código|2 - Integer|EdtCódigo|Sim")});
}

}  // namespace
}  // namespace editortest
