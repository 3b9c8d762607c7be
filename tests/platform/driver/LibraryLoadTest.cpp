// The Firebird client and the ODBC driver manager are loaded by the first connection of their
// kind; a machine without the library (or with a wrong file in its place) is told which library,
// which package brings it, and why it could not be used.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "platform/driver/firebird/FirebirdClient.h"
#include "platform/driver/odbc/OdbcLibrary.h"

namespace {

bool LoadFirebird(const char* file, QString* problem) {
  driver::fb::TFirebirdClient client{};
  return driver::fb::LoadFirebirdClientFrom(file, &client, problem);
}

bool LoadOdbc(const char* file, QString* problem) {
  driver::odbc::TOdbcFunctions functions{};
  return driver::odbc::LoadOdbcFrom(file, &functions, problem);
}

struct LoadFailureCase {
  const char* name;
  bool (*load)(const char* file, QString* problem);
  const char* file;
  std::vector<const char*> problemMustContain;
};

class LibraryLoadFailure : public testing::TestWithParam<LoadFailureCase> {};

TEST_P(LibraryLoadFailure, NamesTheLibraryAndWhy) {
  QString problem;
  EXPECT_FALSE(GetParam().load(GetParam().file, &problem));
  for (const char* part : GetParam().problemMustContain)
    EXPECT_TRUE(problem.contains(QString::fromUtf8(part))) << part << "\n" << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryLoadFailure,
    testing::Values(
        LoadFailureCase{"FirebirdAusente",
                        LoadFirebird,
                        "libfbclient-inexistente.so.2",
                        {"libfbclient-inexistente.so.2", "não pôde ser carregada", "libfbclient2"}},
        LoadFailureCase{"FirebirdOutraBiblioteca", LoadFirebird, "libz.so.1", {"libz.so.1", "fb_get_master_interface"}},
        LoadFailureCase{"OdbcAusente",
                        LoadOdbc,
                        "libodbc-inexistente.so.2",
                        {"libodbc-inexistente.so.2", "não pôde ser carregada", "libodbc2"}},
        LoadFailureCase{"OdbcOutraBiblioteca", LoadOdbc, "libz.so.1", {"libz.so.1", "SQLAllocHandle"}}),
    [](const testing::TestParamInfo<LoadFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
