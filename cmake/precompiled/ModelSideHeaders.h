// The standard, Qt Core and Qt Gui headers that most sources of every layer include, precompiled once for the
// libraries and tests that compile alike (cmake/OrdaloPrecompiled.cmake). Only outside headers go here, none that a
// rule of scripts/check-includes.py keeps to one place; every source still includes what it uses itself, so a build
// with -DORDALO_PCH=OFF compiles the same sources.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
