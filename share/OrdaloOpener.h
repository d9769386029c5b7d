#pragma once
// Hands an import package to Ordalo: through the running program's org.freedesktop.Application interface on
// the session bus, else by starting the program with the package's path.

#include <QString>

class OrdaloOpener {
public:
    enum class Outcome { Bus, Started, Failed };

    // `service` is Ordalo's bus name (its object path follows from it); `program` the program started when
    // nobody answers on the bus. The null defaults are Ordalo's bus name and the Ordalo program beside this
    // one, else the one on the PATH.
    static Outcome open(const QString &packagePath, const QString &service = {}, const QString &program = {});

    static QString defaultService();
    static QString defaultProgram();
    // "/com/example/App" for "com.example.App".
    static QString objectPath(const QString &service);
};
