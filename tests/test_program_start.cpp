// The program's start: a command-line run loads none of Qt's widget and GUI
// libraries; the windows are a module of their own that the program loads when
// started without arguments, from beside itself or from the installation's
// <libdir>/velkor, and names the places it looked when the module is in neither.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>

#include "program_runner.h"

namespace {

// The libraries the dynamic loader opened for a run of the program with args.
QString loaded_libraries(const QStringList& args)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const RunResult run = run_program(args, {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + dir.filePath("ld")});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    QString log;
    for (const QString& name : QDir(dir.path()).entryList({"ld*"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        log += QString::fromUtf8(file.readAll());
    }
    return log;
}

} // namespace

TEST(ProgramStart, TheCommandLineLoadsNoWidgetOrGuiLibrary)
{
    const QString log = loaded_libraries({"-h"});
    EXPECT_TRUE(log.contains("calling init: ") && log.contains("libQt6Core.so")) << "no loader log";
    EXPECT_FALSE(log.contains("libQt6Widgets.so"));
    EXPECT_FALSE(log.contains("libQt6Gui.so"));
    EXPECT_FALSE(log.contains("velkor-windows.so"));
}

TEST(ProgramStart, TheWindowsModuleLiesBesideTheProgramWithItsEntry)
{
    void* module = dlopen(VELKOR_BINARY_DIR "/velkor-windows.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_NE(dlsym(module, "velkor_run_windows"), nullptr);
    // Only the entry (and the compiled-in images' own registration) is visible: the
    // stages inside stay the module's own.
    EXPECT_EQ(dlsym(module, "RunSettings"), nullptr);
    EXPECT_EQ(dlsym(module, "_Z11set_defaultsv"), nullptr);
    dlclose(module);
}

TEST(ProgramStart, WithoutTheModuleTheWindowRunNamesWhereItLooked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath("velkor");
    ASSERT_TRUE(QFile::copy(VELKOR_PROGRAM, program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(VELKOR_PROGRAM)));
    const RunResult run = run_program({}, {"QT_QPA_PLATFORM=offscreen"}, VELKOR_BINARY_DIR, program);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string here = QDir(dir.path()).canonicalPath().toStdString();
    EXPECT_EQ(run.output.rfind("Error: cannot load the windows: velkor-windows.so is neither in " + here + " nor in " +
                                   here + "/",
                               0),
              0u)
        << run.output;
    EXPECT_TRUE(run.errors.empty());
}
