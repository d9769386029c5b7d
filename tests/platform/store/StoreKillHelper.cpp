// A writer for the kill test: imports documents for ever through child contexts and saveToParent
// until it is killed, printing the title of every document whose save was reported done. With "indexed" after the
// path, the documents' texts have a text index and four threads import at once (their saves end in any key order).

#include "StoreTestModel.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool indexed = argc > 2 && QByteArray(argv[2]) == "indexed";
    auto list = storetest::entities();
    for (auto &entity : list)
        if (indexed && entity.name() == QStringLiteral("Document"))
            entity.setSearchIndex({QStringLiteral("title"), QStringLiteral("content")});
    QVError error;
    auto store =
        QVPersistentStoreCoordinator::open(QString::fromLocal8Bit(argv[1]), QVManagedObjectModel::make(list), &error);
    if (!store)
        return 1;
    QVManagedObjectContext moc(store);
    for (int lane = 0; lane < (indexed ? 4 : 1); ++lane) {
        std::thread importer([&moc, lane] {
            QVManagedObjectContext child(&moc);
            for (int i = 0;; ++i) {
                auto *doc = child.insertObject(QStringLiteral("Document"));
                doc->setValue(QStringLiteral("title"), QStringLiteral("doc %1 %2").arg(lane).arg(i));
                doc->setValue(QStringLiteral("content"), QString(2000, QLatin1Char('x')));
                auto *tax = child.insertObject(QStringLiteral("TaxValue"));
                tax->setValue(QStringLiteral("amount"), QVariant::fromValue(QVDecimal::fromString(u"1.90")));
                tax->setToOne(QStringLiteral("document"), doc);
                if (child.saveToParent()) {
                    std::printf("%s\n", qPrintable(QStringLiteral("doc %1 %2").arg(lane).arg(i)));
                    std::fflush(stdout);
                }
            }
        });
        importer.detach();
    }
    return app.exec();
}
