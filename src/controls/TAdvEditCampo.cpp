// Loading the formatted edit from a dataset field.
#include "controls/TAdvEditP.h"
#include "platform/dataset/Fields.h"
#include "platform/ui/Ui.h"

void TAdvEdit::advCarregarCampo(const dataset::TField& campo) {
  using driver::TFieldType;
  if (campo.IsNull()) {
    setText(advValorPadrao());
  } else {
    switch (campo.DataType()) {
      case TFieldType::ftString:
      case TFieldType::ftMemo:
        setText(campo.AsString());
        break;
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
        advSetValor(campo.AsInteger());
        break;
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
      case TFieldType::ftBCD:
      case TFieldType::ftFMTBcd:
        advSetValor(campo.AsFloat());
        break;
      case TFieldType::ftDate:
      case TFieldType::ftDateTime:
      case TFieldType::ftTimeStamp:
        advSetData(campo.AsDateTime());
        break;
      default:
        ui::ShowMessage(QStringLiteral("ERRO DE CONVERSÃO (advEdit) - Dado ") + driver::FieldTypeName(campo.DataType()) +
                            QStringLiteral(" não Reconhecido por ") + objectName(),
                        this);
        break;
    }
  }
  advFormatar();
}
