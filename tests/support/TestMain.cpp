// The tests' main: an offscreen QApplication, a temporary settings folder and
// no sound, so every test runs the same on a machine without a display.
// After every test the process must be as it was before it (see
// ProcessState): a test that leaves something behind fails, and what it left
// is put back so that the tests after it run as they would alone.
#include "support/ProcessState.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

class LeftBehindCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override { m_before = md::test::ProcessState::capture(); }
    // Runs before the result is printed, so a failure here is the test's own.
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const QStringList left = md::test::ProcessState::capture().differencesFrom(m_before);
        if (left.isEmpty())
            return;
        ADD_FAILURE() << "the test left the process changed:\n  " << left.join(QStringLiteral("\n  ")).toStdString();
        m_before.restore();
    }

private:
    md::test::ProcessState m_before;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MELODRIFT_AUDIO", "null", 1);
    QTemporaryDir settingsDir;
    setenv("MELODRIFT_SETTINGS_DIR", settingsDir.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    // Appended last, so that its end-of-test check comes before the printer's.
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftBehindCheck);
    return RUN_ALL_TESTS();
}
