#pragma once
// TAdvEdit: the single-line input of every window. Its kind (advTratamento) decides what the user
// may type, how the text is normalised after programmatic writes and on exit, and how it is read
// and written as an integer, a decimal value or a date.
//
// The toolkit behaviour the rules rely on is kept here: writing the text through setText puts the
// caret at 0 with nothing selected (an identical text changes nothing), MaxLength limits only what
// the user types, and every key passes a key-down step and a character step (see keyPressEvent).
#include <QChar>
#include <QLineEdit>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/sysutils/DateUtils.h"

class QMenu;
namespace dataset {
class TField;
}

class TAdvEdit : public QLineEdit {
  Q_OBJECT
  // The base properties are redeclared so that stored forms reach this class's own setters: the
  // text write keeps the caret rule above and the maximum length keeps the "0 = no limit" meaning.
  Q_PROPERTY(QString text READ text WRITE setText USER true)
  Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
  // Applied in this order by stored forms, after the base properties.
  Q_PROPERTY(TipoTratamento advTratamento READ advTratamento WRITE setAdvTratamento)
  Q_PROPERTY(bool advValidaData READ advValidaData WRITE setAdvValidaData)
  Q_PROPERTY(QString advMask READ advMask WRITE setAdvMask)
  Q_PROPERTY(QString advValorPadrao READ advValorPadrao WRITE setAdvValorPadrao)

 public:
  enum TipoTratamento {
    Geral = 0,
    Data = 1,
    Numero = 2,
    Valor = 3,
    ValorSinal = 4,
    CodigoEntidade = 5,
    CodigoGrupo = 6,
    CEP = 7,
    DiaMes = 8,
    MesAno = 9,
    CodigoBanco = 10,
  };
  Q_ENUM(TipoTratamento)
  static constexpr int kQuantidadeTratamentos = 11;

  // Virtual key codes of the key-down step.
  static constexpr int vkBack = 8;
  static constexpr int vkTab = 9;
  static constexpr int vkReturn = 13;
  static constexpr int vkEscape = 27;
  static constexpr int vkPrior = 33;
  static constexpr int vkNext = 34;
  static constexpr int vkEnd = 35;
  static constexpr int vkHome = 36;
  static constexpr int vkLeft = 37;
  static constexpr int vkUp = 38;
  static constexpr int vkRight = 39;
  static constexpr int vkDown = 40;
  static constexpr int vkInsert = 45;
  static constexpr int vkDelete = 46;
  static constexpr int vkF2 = 113;
  // A key without a code of its own (it is never one the rules look at).
  static constexpr int vkOutra = 255;

  explicit TAdvEdit(QWidget* parent = nullptr);
  ~TAdvEdit() override;

  // --- The base control as the rules see it.
  // Replaces the text: caret at 0 and nothing selected when the text differs; an identical text
  // changes nothing. A text set through QLineEdit::setText gets the same caret (its caret would go
  // to the end); only there an identical text still moves the caret, which Qt does not report.
  void setText(const QString& text);
  // 0 or less: no limit. Limits typing only, never text that the control or its window assigns.
  // A limit set through QLineEdit::setMaxLength is taken as this one.
  int maxLength() const;
  void setMaxLength(int length);
  // Selection start (the caret when nothing is selected) and selection length.
  int SelStart() const;
  int SelLength() const;
  // Moves the caret to the position, nothing selected.
  void SetSelStart(int position);
  // Selects this many characters from the selection start (0: nothing selected).
  void SetSelLength(int length);
  // Replaces the selection (or inserts at the caret) as the user's typing does.
  void SetSelText(const QString& text);
  bool TemCaractereSenha() const { return echoMode() != QLineEdit::Normal; }

  // --- Properties.
  TipoTratamento advTratamento() const { return tratamento_; }
  void setAdvTratamento(TipoTratamento tratamento);
  bool advValidaData() const { return validaData_; }
  void setAdvValidaData(bool valida) { validaData_ = valida; }
  QString advMask() const { return mask_; }
  void setAdvMask(const QString& mask);
  QString advValorPadrao() const { return valorPadrao_; }
  void setAdvValorPadrao(const QString& valor) { valorPadrao_ = valor; }

  // --- Operations. Conversion failures raise sysutils::EConvertError to the caller.
  void advFormatar();
  QString advAplicarMascara(const QString& texto);
  void advLimpar();
  bool advDataValida() const;
  sysutils::TDateTime advGetData() const;
  void advSetData(sysutils::TDateTime data);
  void advSetInteiro(int32_t valor);
  int32_t advGetInteiro();
  void advSetValor(double valor);
  double advGetValor();
  static QString advRemoveCaractere(QChar caractere, const QString& texto);
  // Fills the control from a dataset field by the field's data type (a NULL gives advValorPadrao);
  // an unsupported type is reported in a box and leaves the text as it was.
  void advCarregarCampo(const dataset::TField& campo);

  // The paste handler: every paste reaches the control through here.
  void WMPaste();
  // The paste slot under this class's name (QLineEdit::paste reached through the base class is
  // brought to WMPaste too, when its text arrives).
  Q_SLOT void paste() { WMPaste(); }

  // The mask with each "#" replaced by the fill character: what a blank fixed pattern shows.
  QString PadraoEmBranco() const;
  // The date calculator exchange that F2 starts in a Data control.
  void AbrirCalculadoraData();

  static bool EhTratamentoData(TipoTratamento t) { return t == Data || t == DiaMes || t == MesAno; }
  static bool EhTratamentoValor(TipoTratamento t) { return t == Valor || t == ValorSinal; }
  static bool EhPadraoFixo(TipoTratamento t) {
    return t == Data || t == CodigoGrupo || t == CEP || t == DiaMes || t == MesAno;
  }
  // The virtual key code of a Qt key event (vkOutra when it has none of its own).
  static int CodigoTecla(const class QKeyEvent& event);
  // The characters a key event types, as the character step receives them.
  static QString CaracteresTecla(const class QKeyEvent& event);

 Q_SIGNALS:
  // The toolkit's notifications, raised after the control's own handling.
  void OnChange();
  void OnEnter();
  void OnExit();
  void OnClick();
  void OnKeyDown(int& key, Qt::KeyboardModifiers shift);
  void OnKeyPress(QChar& key);

 protected:
  // Key-down rule: may cancel (0) or replace the key code.
  virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
  // Character rule: may cancel (0) or replace the character.
  virtual void KeyPress(QChar& key);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void Click();

  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 public:
  // The edit's context menu, with its paste action going through WMPaste.
  QMenu* CriarMenuContexto();

 private:
  // The edit's own processing of what the rules left of a key or a character.
  // Answers true when the key belongs to QLineEdit's own handling (navigation, Enter, Escape).
  bool ProcessarTeclaPadrao(int key, Qt::KeyboardModifiers shift);
  void ProcessarCaracterePadrao(QChar key);
  void CopiarSelecao();
  void RecortarSelecao();
  void ExcluirAdiante(Qt::KeyboardModifiers shift);
  void ColocarNaAreaTransferencia(const QString& texto);
  // Puts the clipboard text into the control by kind; false when the kind refuses it.
  bool ColarTexto(const QString& colado);
  // Runs a write of the control itself; its change notification follows once Qt is done with it.
  void EscreverComo(const std::function<void()>& escrita);
  void TextoAlterado();
  // Writes that reach QLineEdit past this class: connected at creation, answered as they arrive.
  void VigiarEscritas();
  void LembrarSelecao();
  void AtenderEscritaDeFora(const QString& novo, bool editado);
  // A limit set on QLineEdit becomes this control's own, and QLineEdit is left without one.
  void AdotarLimiteDaBase();
  // Puts back a text and selection without a change notification.
  void Restaurar(const QString& texto, int inicio, int tamanho);
  // Types the characters through the character rule, as keys or an input method deliver them.
  void DigitarTexto(const QString& texto);

  // Parts of the character rule, one per group of kinds. Answer true when the rule is done.
  bool RegraCaractereValor(QChar& key);
  bool RegraCaractereValorSinal(QChar& key);
  void RegraCaractereCodigoEntidade(QChar& key);
  void RegraLimiteDigitos(QChar& key);
  bool RegraCaracterePadraoFixo(QChar& key);
  // Parts of the key-down rule. Answer true when the rule is done.
  bool RegraTeclaValor(int& key);
  bool RegraTeclaPadraoFixo(int& key);
  void TeclaAtalho(int& key);

  TipoTratamento tratamento_ = Geral;
  bool validaData_ = false;
  QString mask_;
  QString valorPadrao_;
  int maxLength_ = 0;
  // FPreenchimento: marks an unfilled position of a fixed pattern; none until a kind sets it.
  QChar FPreenchimento;
  // FTamanhoPorTratamento: the maximum length each kind had when it was left.
  std::array<int, kQuantidadeTratamentos> FTamanhoPorTratamento{-1, 0, -1, -1, -1, 7, 0, 0, 0, 0, 0};
  // True between the enter and the exit behaviour (focus moves to another window or a popup in
  // between are no exit).
  bool dentro_ = false;
  // Writes of the control itself in progress, and whether they changed the text.
  int escrevendo_ = 0;
  bool mudou_ = false;
  // The text and selection as last seen, and whether QLineEdit reported an edit of its own.
  QString textoVisto_;
  int selInicioVista_ = 0;
  int selTamanhoVista_ = 0;
  bool editadoPorFora_ = false;
};

using TipoTratamento = TAdvEdit::TipoTratamento;
