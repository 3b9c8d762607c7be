// Where the program's own files are found: beside the executable, in the user's configuration
// folder, in the machine's; and where a new one belongs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "platform/sysutils/AppPaths.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray* value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

class AppPaths : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    for (const char* d : {"exe", "home", "xdg", "etc"}) ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(d)));
    sysutils::SetExecutableDirOverride(Dir("exe"));
    sysutils::SetSystemConfigDirOverride(Dir("etc/zorv-regras"));
  }
  void TearDown() override {
    sysutils::SetExecutableDirOverride(QString());
    sysutils::SetSystemConfigDirOverride(QString());
  }
  QString Dir(const char* sub) const { return root_.filePath(QString::fromLatin1(sub)); }
  static void Write(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  QTemporaryDir root_;
};

// The user's folder follows XDG_CONFIG_HOME only when it holds an absolute path.
struct UserDirCase {
  const char* name;
  const char* xdg;  // nullptr: unset; "@" stands for the test's absolute folder
  const char* expected;  // below the test's root
};
class UserConfigDir : public AppPaths, public testing::WithParamInterface<UserDirCase> {};

TEST_P(UserConfigDir, FollowsXdgConfigHomeOrFallsBackToDotConfig) {
  const UserDirCase& c = GetParam();
  const QByteArray home = QFile::encodeName(Dir("home"));
  const QByteArray xdg = c.xdg ? QByteArray(c.xdg).replace("@", QFile::encodeName(Dir("xdg"))) : QByteArray();
  ScopedEnv homeEnv("HOME", &home);
  ScopedEnv xdgEnv("XDG_CONFIG_HOME", c.xdg ? &xdg : nullptr);
  EXPECT_EQ(sysutils::UserConfigDir(), root_.filePath(QString::fromLatin1(c.expected)));
  EXPECT_EQ(sysutils::ConfigSearchDirs(),
            (QStringList{Dir("exe"), root_.filePath(QString::fromLatin1(c.expected)), Dir("etc/zorv-regras")}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UserConfigDir,
                         testing::Values(UserDirCase{"Absolute", "@", "xdg/zorv-regras"},
                                         UserDirCase{"AbsoluteWithTrailingSlash", "@/", "xdg/zorv-regras"},
                                         UserDirCase{"Unset", nullptr, "home/.config/zorv-regras"},
                                         UserDirCase{"Empty", "", "home/.config/zorv-regras"},
                                         UserDirCase{"Relative", "cfg", "home/.config/zorv-regras"}),
                         [](const testing::TestParamInfo<UserDirCase>& info) { return std::string(info.param.name); });

TEST_F(AppPaths, TheSettingsComeFromTheFirstFolderThatHasTheFileAndNeverMix) {
  const QByteArray xdg = QFile::encodeName(Dir("xdg"));
  ScopedEnv xdgEnv("XDG_CONFIG_HOME", &xdg);
  const QString key = QStringLiteral("ChaveCriptografia");
  EXPECT_EQ(sysutils::ReadSetting(key, QStringLiteral("padrão")), QStringLiteral("padrão"));

  Write(Dir("etc/zorv-regras/zorv-regras.ini"), "ChaveCriptografia=maquina\n[Relatorio]\nEndereco=a@b\n");
  EXPECT_EQ(sysutils::SettingsFilePath(), Dir("etc/zorv-regras/zorv-regras.ini"));
  EXPECT_EQ(sysutils::ReadSetting(key, QString()), QStringLiteral("maquina"));

  Write(Dir("xdg/zorv-regras/zorv-regras.ini"), "ChaveCriptografia=usuario\n");
  EXPECT_EQ(sysutils::SettingsFilePath(), Dir("xdg/zorv-regras/zorv-regras.ini"));
  EXPECT_EQ(sysutils::ReadSetting(key, QString()), QStringLiteral("usuario"));
  // The file that wins is the whole configuration: a key it lacks is not taken from another place.
  EXPECT_EQ(sysutils::ReadSetting(QStringLiteral("Relatorio/Endereco"), QStringLiteral("nenhum")),
            QStringLiteral("nenhum"));

  Write(Dir("exe/zorv-regras.ini"), "");
  EXPECT_EQ(sysutils::SettingsFilePath(), Dir("exe/zorv-regras.ini"));
  EXPECT_EQ(sysutils::ReadSetting(key, QStringLiteral("padrão")), QStringLiteral("padrão"));
}

TEST_F(AppPaths, ANewFileGoesBesideAWritableExecutableElseToTheUsersFolder) {
  const QByteArray xdg = QFile::encodeName(Dir("xdg"));
  ScopedEnv xdgEnv("XDG_CONFIG_HOME", &xdg);
  EXPECT_EQ(sysutils::NewConfigFilePath(QStringLiteral("Zorv2003.mdb")), Dir("exe/Zorv2003.mdb"));
  EXPECT_EQ(sysutils::FindConfigFile(QStringLiteral("Zorv2003.mdb")), Dir("exe/Zorv2003.mdb"));
  // A folder this user cannot write to (one that does not exist: the tests may run as root, who
  // may write to any folder that exists).
  sysutils::SetExecutableDirOverride(Dir("exe/ausente"));
  EXPECT_EQ(sysutils::NewConfigFilePath(QStringLiteral("Zorv2003.mdb")), Dir("xdg/zorv-regras/Zorv2003.mdb"));
  EXPECT_EQ(sysutils::SettingsFilePath(), Dir("xdg/zorv-regras/zorv-regras.ini"));
}

// Folders of installed programs are not places of the program's own files; a folder install
// anywhere else is.
struct SystemDirCase {
  const char* name;
  const char* dir;
  bool system;
};
class SystemProgramDir : public testing::TestWithParam<SystemDirCase> {};

TEST_P(SystemProgramDir, IsToldApartFromAFolderInstall) {
  EXPECT_EQ(sysutils::IsSystemProgramDir(QString::fromLatin1(GetParam().dir)), GetParam().system);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemProgramDir,
    testing::Values(SystemDirCase{"UsrBin", "/usr/bin", true}, SystemDirCase{"UsrLocalBin", "/usr/local/bin", true},
                    SystemDirCase{"UsrLibFolder", "/usr/lib/zorv-regras", true},
                    SystemDirCase{"TrailingSlash", "/usr/bin/", true}, SystemDirCase{"Bin", "/bin", true},
                    SystemDirCase{"Sbin", "/sbin", true}, SystemDirCase{"OptBin", "/opt/zorv/bin", true},
                    SystemDirCase{"OptFolder", "/opt/zorv", false},
                    SystemDirCase{"HomeFolder", "/home/ana/zorv-regras", false},
                    SystemDirCase{"LookalikePrefix", "/usrdata/bin", false},
                    SystemDirCase{"UnpackedPackage", "/tmp/pacote/usr/bin", false},
                    SystemDirCase{"DotsOutOfUsr", "/usr/bin/../../home/ana", false}),
    [](const testing::TestParamInfo<SystemDirCase>& info) { return std::string(info.param.name); });

// Installed into /usr/bin (which root may write to), the program keeps nothing beside itself:
// files are looked up and created in the configuration folders only.
TEST_F(AppPaths, AnInstalledProgramNeverUsesTheSystemsProgramFolder) {
  const QByteArray xdg = QFile::encodeName(Dir("xdg"));
  ScopedEnv xdgEnv("XDG_CONFIG_HOME", &xdg);
  sysutils::SetExecutableDirOverride(QStringLiteral("/usr/bin"));
  EXPECT_FALSE(sysutils::ExecutableDirHoldsFiles());
  EXPECT_EQ(sysutils::ConfigSearchDirs(), (QStringList{Dir("xdg/zorv-regras"), Dir("etc/zorv-regras")}));
  EXPECT_EQ(sysutils::NewConfigFilePath(QStringLiteral("zorv-regras.ini")), Dir("xdg/zorv-regras/zorv-regras.ini"));
  EXPECT_EQ(sysutils::SettingsFilePath(), Dir("xdg/zorv-regras/zorv-regras.ini"));
  ASSERT_NO_FATAL_FAILURE(Write(Dir("etc/zorv-regras/Zorv2003.mdb"), "catálogo"));
  EXPECT_EQ(sysutils::FindConfigFile(QStringLiteral("Zorv2003.mdb")), Dir("etc/zorv-regras/Zorv2003.mdb"));
}

}  // namespace
