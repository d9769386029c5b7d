// GoogleTest main that first creates the Qt application the test binary asked for.

#include <QCoreApplication>
#if ORDALO_TEST_APP == 2
#include <QApplication>
#elif ORDALO_TEST_APP == 1
#include <QGuiApplication>
#endif

#include <gtest/gtest.h>
#include <memory>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
#if ORDALO_TEST_APP == 2
    app = std::make_unique<QApplication>(argc, argv);
#elif ORDALO_TEST_APP == 1
    app = std::make_unique<QGuiApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral(ORDALO_PRODUCT_NAME));
    return RUN_ALL_TESTS();
}
