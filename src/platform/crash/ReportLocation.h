#pragma once
// Where bugreport.txt goes: beside the executable, or in the user's data folder when the
// executable's folder cannot be written or is a folder of the system's programs (/usr/bin).
#include <QString>

namespace crash {

struct TReportLocation {
  QString path;               // full path of bugreport.txt; empty when no folder can be written
  bool inDataFolder = false;  // the executable's folder was tried first and could not be written
  QString error;              // why neither folder can be written
};

TReportLocation ChooseReportLocation();
// Whether a file can be appended to (or created) at `path`, without leaving anything behind.
bool CanWriteFile(const QString& path);

}  // namespace crash
