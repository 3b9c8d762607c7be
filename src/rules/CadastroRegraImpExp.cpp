// Export and import of a rule: the loaded rule row and the parameter list are written as a pair of
// data packet files, and read back into a new rule.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <iterator>

#include "controls/TAdvEditP.h"
#include "dataaccess/UClassDataAccess.h"
#include "platform/dataset/DataSource.h"
#include "platform/sysutils/Exception.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Ui.h"
#include "rules/CadastroRegraFormulario.h"
#include "rules/URegra.h"

namespace rules {

namespace {

const QString kSufixoCabecalho = QStringLiteral("_RegraCab.ini");
const QString kSufixoParametros = QStringLiteral("_RegraParam.ini");

// The control of that name, found without regard to letter case as the platform's component lookup
// does (a database may give its column names in capitals).
template <typename T>
T* ControlePorNome(const QObject& janela, const QString& nome) {
  for (T* controle : janela.findChildren<T*>())
    if (controle->objectName().compare(nome, Qt::CaseInsensitive) == 0) return controle;
  return nullptr;
}

// What a header file must hold for the boxes of the rule (the edits and memos take what is there).
const char* const kCamposCabecalho[] = {"AcaoValidacao", "FlagResultadoObrigatorio", "FlagAtiva",
                                        "FlagComandoExecucao", "MomentoValidacao"};
const char* const kCamposParametros[] = {"NomeParametro", "TipoParametro", "NomeObjeto", "FlagRetornaValor"};

// An export file read whole, or why it cannot be imported.
struct ArquivoLido {
  dataset::TDataPacket pacote;
  QString motivo;
};

// Reads a packet file and checks that it holds what the import needs: the named fields and, for a
// header, a rule row whose boxes read as numbers.
ArquivoLido LerArquivo(const QString& fileName, const char* const* campos, size_t quantos, bool cabecalho) {
  dataset::TClientDataSet dados;
  try {
    dados.LoadFromFile(fileName);
  } catch (const sysutils::Exception& e) {
    return {{}, e.Message()};
  }
  const QString oQue = cabecalho ? QStringLiteral("o cabeçalho de uma regra") : QStringLiteral("uma lista de parâmetros");
  const QString nome = QDir::toNativeSeparators(fileName);
  for (size_t i = 0; i < quantos; ++i) {
    if (!dados.FindField(QString::fromLatin1(campos[i])))
      return {{}, QStringLiteral("O arquivo '%1' não é %2: falta o campo %3.").arg(nome, oQue, QString::fromLatin1(campos[i]))};
  }
  if (cabecalho) {
    if (dados.IsEmpty()) return {{}, QStringLiteral("O arquivo '%1' não traz nenhuma regra.").arg(nome)};
    for (size_t i = 0; i < quantos; ++i) {
      try {
        static_cast<void>(dados.FieldByName(QString::fromLatin1(campos[i]))->AsLargeInt());
      } catch (const sysutils::Exception& e) {
        return {{}, QStringLiteral("O arquivo '%1' não é %2: campo %3: %4").arg(nome, oQue, QString::fromLatin1(campos[i]), e.Message())};
      }
    }
  }
  return {dados.Data(), QString()};
}

// The chosen file name without its last extension. A name that is only an extension (".ini") has
// an empty base, so the pair is "_RegraCab.ini" and "_RegraParam.ini", never hidden files.
QString BaseDoArquivo(const QString& fileName) {
  const QFileInfo info(fileName);
  const QString nome = info.fileName();
  const int ponto = static_cast<int>(nome.lastIndexOf(QLatin1Char('.')));
  const QString base = ponto >= 0 ? nome.left(ponto) : nome;
  return info.path() + QLatin1Char('/') + base;
}

}  // namespace

void TFormCadastroRegraFormulario::BitBtnExportarClick() {
  ui::FileDialogRequest pedido;
  pedido.filter = QStringLiteral("Arquivos Ini (*.ini)");
  pedido.defaultExtension = QStringLiteral("ini");
  pedido.confirmOverwrite = true;
  pedido.pathMustExist = true;
  const QString escolhido = ui::Ui().SaveFileName(this, pedido);
  if (escolhido.isEmpty()) return;
  const QString base = BaseDoArquivo(escolhido);
  CDSRegraCab->SaveToFile(base + kSufixoCabecalho);
  CDSParametro->SaveToFile(base + kSufixoParametros);
  ui::MessageDlg(QStringLiteral("A Regra foi exportada com sucesso!"), QStringLiteral("Informação"),
                 ui::TMsgDlgType::mtNone, ui::mbOK, this);
}

void TFormCadastroRegraFormulario::BitBtnImportarClick() { ImportarRegra(); }

void TFormCadastroRegraFormulario::ImportarRegra() {
  ui::FileDialogRequest pedido;
  pedido.filter = QStringLiteral("Extensão.ini (*.ini)");
  const QString escolhido = ui::Ui().OpenFileName(this, pedido);
  if (escolhido.isEmpty()) return;
  const QDir pasta = QFileInfo(escolhido).absoluteDir();
  // Every name that matches, hidden ones (beginning with ".") included: an export may have written
  // them. Of several, the last header and the last parameter list listed are the ones imported.
  const QStringList arquivos = pasta.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
  ArquivoLido cabecalho, parametros;
  for (const QString& nome : arquivos) {
    const bool ehCabecalho = nome.contains(QStringLiteral("_RegraCab"), Qt::CaseSensitive);
    if (!ehCabecalho && !nome.contains(QStringLiteral("_RegraParam"), Qt::CaseSensitive)) continue;
    ArquivoLido lido = ehCabecalho
                           ? LerArquivo(pasta.filePath(nome), kCamposCabecalho, std::size(kCamposCabecalho), true)
                           : LerArquivo(pasta.filePath(nome), kCamposParametros, std::size(kCamposParametros), false);
    if (!lido.motivo.isEmpty()) {
      ui::ShowError(QStringLiteral("Não foi possível importar a regra: ") + lido.motivo, this);
      return;
    }
    (ehCabecalho ? cabecalho : parametros) = std::move(lido);
  }
  if (cabecalho.pacote.IsNull() && parametros.pacote.IsNull()) return;
  if (!cabecalho.pacote.IsNull()) ImportarCabecalho(cabecalho.pacote);
  if (!parametros.pacote.IsNull()) ImportarParametros(parametros.pacote);
  ui::MessageDlg(QStringLiteral("A Regra foi importada com sucesso!"), QStringLiteral("Informação"),
                 ui::TMsgDlgType::mtNone, ui::mbOK, this);
  ConferirObjetosParametros();
}

bool TFormCadastroRegraFormulario::ConferirObjetosParametros() {
  if (!CDSParametro->Active()) return true;
  const dataset::TField* objeto = CDSParametro->FindField(QStringLiteral("NomeObjeto"));
  if (!objeto) return true;
  for (int linha = 0; linha < CDSParametro->RecordCount(); ++linha) {
    if (ObjetoValido(CDSParametro->CellText(linha, objeto->Index()))) continue;
    // The entry goes to the entry fields, where the user corrects it and includes it again.
    CDSParametro->SetRecNo(linha + 1);
    DBGridParametrosDblClick();
    ui::MessageDlg(QStringLiteral("O Nome do Objeto não pode conter espaços nem o caractere #!"),
                   QStringLiteral("Validação"), ui::TMsgDlgType::mtNone, ui::mbOK, this);
    Focar(EditNomeObjeto());
    return false;
  }
  return true;
}

void TFormCadastroRegraFormulario::ImportarCabecalho(const dataset::TDataPacket& cabecalho) {
  CDSRegraCab->SetData(cabecalho);
  for (int i = 0; i < CDSRegraCab->FieldCount(); ++i) {
    dataset::TField* campo = CDSRegraCab->Fields(i);
    if (campo->FieldName().compare(QStringLiteral("CodRegra"), Qt::CaseInsensitive) == 0) continue;
    if (auto* edit = ControlePorNome<TAdvEdit>(*this, QStringLiteral("Edit") + campo->FieldName())) {
      edit->advCarregarCampo(*campo);
    } else if (auto* memo = ControlePorNome<ui::TMemo>(*this, QStringLiteral("Memo") + campo->FieldName())) {
      memo->setPlainText(campo->AsString());
    }
  }
  MostrarMarcacoes(LerRegra(*CDSRegraCab));
}

void TFormCadastroRegraFormulario::ImportarParametros(const dataset::TDataPacket& parametros) {
  CDSParametro->SetData(parametros);
  DSParametro->SetDataSet(CDSParametro);
}

}  // namespace rules
