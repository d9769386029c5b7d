// ordalo-store-repair PACKAGE [DAMAGED]: the repair of a library's store, started by the library's repair script.
// Arguments are taken as they stand (a package named "-x" is a package), never as options.
#include "model/LibraryStoreRepair.h"

#include "recognition/FoundElementArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    // Read before the application object, which takes some options out of the arguments.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    QCoreApplication app(argc, argv);
    // The classes an info file is read with; the new store's tables come from the model's descriptions alone.
    qv::registerFoundElementArchiveClasses();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() < 2 || arguments.size() > 3) {
        err << "Usage: ordalo-store-repair PACKAGE [DAMAGED]\n";
        return 2;
    }
    return LibraryStoreRepair::run(arguments.at(1), arguments.value(2), out, err);
}
