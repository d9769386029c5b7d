// GoogleTest main of a test folder's executable: takes the build's own arguments (the Qt application kind, the
// sources whose cases to run, whether to start the model side), creates that application, runs those cases.

#include "TestSupport.h"

#include "kit/QVLocalize.h"

#include <QCoreApplication>
#if ORDALO_TEST_APP == 2
#include <QApplication>
#elif ORDALO_TEST_APP == 1
#include <QGuiApplication>
#endif

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TestSelection {
    int app = ORDALO_TEST_APP;
    std::vector<std::string> sources;
    bool modelSide = false;
};

// Removes the build's own arguments from argv (GoogleTest and Qt see the rest), answers what they ask.
TestSelection takeSelection(int &argc, char **argv)
{
    TestSelection selection;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--ordalo-app=")) {
            const std::string_view kind = argument.substr(std::strlen("--ordalo-app="));
            selection.app = kind == "widgets" ? 2 : kind == "gui" ? 1 : 0;
        } else if (argument.starts_with("--ordalo-sources=")) {
            std::string_view list = argument.substr(std::strlen("--ordalo-sources="));
            while (!list.empty()) {
                const size_t comma = list.find(',');
                selection.sources.emplace_back(list.substr(0, comma));
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        } else if (argument == "--ordalo-model-side") {
            selection.modelSide = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    argc = kept;
    return selection;
}

bool isFromSource(std::string_view file, const std::vector<std::string> &sources)
{
    for (const std::string &source : sources) {
        if (file == source ||
            (file.ends_with(source) && file.size() > source.size() && file[file.size() - source.size() - 1] == '/'))
            return true;
    }
    return false;
}

// Narrows the filter to the cases defined in the selected sources, keeping a negative filter given from outside
// (GTEST_FILTER=-Case.Name); a positive one given from outside is the developer's own choice and stays. Answers
// false when the sources define no case: a test that runs nothing must not pass.
bool selectCasesOf(const std::vector<std::string> &sources)
{
    std::string cases;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &info = *suite.GetTestInfo(t);
            if (!isFromSource(info.file(), sources))
                continue;
            if (!cases.empty())
                cases += ':';
            cases += std::string(info.test_suite_name()) + '.' + info.name();
        }
    }
    if (cases.empty())
        return false;
    const std::string given = GTEST_FLAG_GET(filter);
    if (given == "*" || given.empty())
        GTEST_FLAG_SET(filter, cases);
    else if (given.front() == '-')
        GTEST_FLAG_SET(filter, cases + given);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const TestSelection selection = takeSelection(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!selection.sources.empty() && !selectCasesOf(selection.sources)) {
        std::fprintf(stderr, "No test case is defined in %s\n", argv[0]);
        for (const std::string &source : selection.sources)
            std::fprintf(stderr, "  %s\n", source.c_str());
        return 1;
    }
    testsupport::setModelSideWanted(selection.modelSide || selection.sources.empty());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build pins every test to C.UTF-8; ORDALO_TEST_LOCALE runs them under another one (CI: German), in which
    // numbers read from or written to files, pasteboards and command lines must not change. Set before the
    // application, which takes the C library's locale from the environment, and inherited by the tools run.
    const QByteArray otherLocale = qgetenv("ORDALO_TEST_LOCALE");
    if (!otherLocale.isEmpty()) {
        qputenv("LANG", otherLocale);
        qputenv("LC_ALL", otherLocale);
        // The program's own texts stay English, here and in the tools the tests run: the tests compare English
        // texts, and the translations have a check of their own. (LANGUAGE would do it for the C library's
        // texts too, but Qt then takes the whole locale from it.)
        qputenv("ORDALO_TOOL_LANGUAGE", "en");
    }
    std::unique_ptr<QCoreApplication> app;
#if ORDALO_TEST_APP == 2
    if (selection.app == 2)
        app = std::make_unique<QApplication>(argc, argv);
#endif
#if ORDALO_TEST_APP >= 1
    if (!app && selection.app >= 1)
        app = std::make_unique<QGuiApplication>(argc, argv);
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(ORDALO_PRODUCT_NAME));
    if (!otherLocale.isEmpty())
        qv::setLocalizationLanguage(QStringLiteral("en"));
    return RUN_ALL_TESTS();
}
