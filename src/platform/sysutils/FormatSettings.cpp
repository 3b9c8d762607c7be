#include "platform/sysutils/FormatSettings.h"

namespace sysutils {

const TFormatSettings& FormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

}  // namespace sysutils
