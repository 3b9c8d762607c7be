#pragma once
// The database-error dialog: retry, close the system, show the details; retries by itself when
// its countdown ends.
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

#include "dataaccess/UTrataErroBanco.h"
#include "platform/ui/Form.h"

namespace Ui {
class TFormTrataErroConexao;
}

namespace dataaccess {

class TFormTrataErroConexao : public ui::TForm {
  Q_OBJECT
 public:
  explicit TFormTrataErroConexao(QWidget* owner = nullptr);
  ~TFormTrataErroConexao() override;

  QPlainTextEdit* MemoErroMsg() const;
  TRespostaErroConexao Resposta() const { return Resposta_; }
  int SegundosDecorridos() const { return SegundosDecorridos_; }
  QTimer* TimerReconectar() { return &TimerReconectar_; }

  // The height of the window with its title bar and borders, as the details button switches it
  // between 155 (details hidden) and 277 (details shown).
  int AlturaExterna() const;
  void SetAlturaExterna(int height);

  // Interval of the countdown tick (1000 ms); tests may shorten it before the dialog is created.
  static int IntervaloTimerMs;
  // Height of the title bar and borders of the designed window.
  static constexpr int kAlturaDecoracao = 34;

  void AtualizaTempoEspera();
  void TimerReconectarTimer();
  void BitBtnExibirDetalhesClick();
  void BitBtnTentarNovamenteClick();
  void BitBtnFecharSistemaClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void DesenharImagem();

  std::unique_ptr<Ui::TFormTrataErroConexao> ui_;
  QTimer TimerReconectar_;
  int SegundosDecorridos_ = 0;
  TRespostaErroConexao Resposta_ = TRespostaErroConexao::Tentar;
};

}  // namespace dataaccess
