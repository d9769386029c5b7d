#pragma once
// The one place that makes widgets and view controllers by class name: layouts name their custom classes, and
// the settings and inspector panes are made from their controllers' class names. A library registers its classes
// once at start-up; the kit's own classes are registered on first use.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class QVViewController;
class QVWindowController;

class QVClassRegistry {
public:
    using WidgetMaker = std::function<QWidget *(QWidget *parent)>;
    using ViewControllerMaker = std::function<std::unique_ptr<QVViewController>()>;
    using WindowControllerMaker = std::function<std::unique_ptr<QVWindowController>()>;

    static void registerWidget(const QString &className, WidgetMaker maker);
    template <class T> static void registerWidget()
    {
        registerWidget(QString::fromLatin1(T::staticMetaObject.className()),
                       [](QWidget *parent) -> QWidget * { return new T(parent); });
    }
    // A new widget of the class; null for a class nobody registered.
    static QWidget *makeWidget(const QString &className, QWidget *parent = nullptr);
    static bool hasWidget(const QString &className);

    // Controllers are configured (two-phase creation) before they are handed out.
    static void registerViewController(const QString &className, ViewControllerMaker maker);
    template <class T> static void registerViewController()
    {
        registerViewController(QString::fromLatin1(T::staticMetaObject.className()),
                               [] { return std::unique_ptr<QVViewController>(new T()); });
    }
    static std::unique_ptr<QVViewController> makeViewController(const QString &className);
    // Whether a class of that name was registered; asking does not log, making one that is not does.
    static bool hasViewController(const QString &className);

    static void registerWindowController(const QString &className, WindowControllerMaker maker);
    template <class T> static void registerWindowController()
    {
        registerWindowController(QString::fromLatin1(T::staticMetaObject.className()),
                                 [] { return std::unique_ptr<QVWindowController>(new T()); });
    }
};
